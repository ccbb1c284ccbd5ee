#!/usr/bin/env bash
# Pyramid registration benchmark: the registration wrapper's rigid estimate
# (vorn::RegistrationWrapper::GetTransformation, through build/bin/
# VornPyramidBench, which writes the moving image with the estimated placement,
# new origin and direction) against the peer's mrregister -type rigid, side by
# side on the phantom pair of the rigid benchmark (data, checks and options:
# bench/rigid_bench_common.sh).
#
#   bench/pyramid_registration_bench.sh [--no-build]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bin="${VORN_BIN:-$root/build/bin}"
source "$root/bench/rigid_bench_common.sh"
rigid_bench pyramid-bench wrapper "$bin/VornPyramidBench" fixed.nii.gz moving.nii.gz ours.nii.gz -- "$@"
