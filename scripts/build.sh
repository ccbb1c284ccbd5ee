#!/usr/bin/env bash
# Installs what is missing, then configures and builds into build/.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

bash scripts/install-deps.sh

# A fresh clone in another folder still hits the cache: ccache rewrites paths
# below the base dir to relative ones (so __FILE__ is relative too).
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1

# VORN_WERROR=ON (scripts/test.sh, and so CI) makes the compiler's warnings
# about the project's code errors; unset, build/ keeps what it was configured with.
werror=()
if [ -n "${VORN_WERROR:-}" ]; then
  werror=(-DVORN_WERROR="$VORN_WERROR")
fi
cmake -S . -B build -G Ninja \
  -DCMAKE_BUILD_TYPE=Release "${werror[@]}" \
  -DCMAKE_C_COMPILER_LAUNCHER=ccache \
  -DCMAKE_CXX_COMPILER_LAUNCHER=ccache
cmake --build build
