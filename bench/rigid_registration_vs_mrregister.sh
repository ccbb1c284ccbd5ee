#!/usr/bin/env bash
# Rigid registration benchmark: VornDwiRigidRegistration -f fixed.nii.gz -m
# moving.nii.gz -o ours.nii.gz against the peer's mrregister on one synthetic
# head, side by side (data, checks and options: bench/rigid_bench_common.sh).
#
#   bench/rigid_registration_vs_mrregister.sh [--no-build]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bin="${VORN_BIN:-$root/build/bin}"
source "$root/bench/rigid_bench_common.sh"
rigid_bench rigid-bench ours "$bin/VornDwiRigidRegistration" -f fixed.nii.gz -m moving.nii.gz -o ours.nii.gz -- "$@"
