#!/usr/bin/env bash
# Builds, then runs every test. Ends with ctest's summary and its exit code.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

bash scripts/build.sh
cd build
exec ctest --output-on-failure -j"$(nproc)"
