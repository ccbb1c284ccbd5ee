#!/usr/bin/env bash
# Builds the file-parsing tests with AddressSanitizer and UndefinedBehaviorSanitizer
# into build-asan/ and runs them: parsers of outside files must not read or write
# out of bounds whatever the file holds.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1

targets=(VornFiberBundleTests VornDiffusionImageTests VornFileFuzzTests)

cmake -S . -B build-asan -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVORN_ENABLE_ASAN=ON \
  -DCMAKE_C_COMPILER_LAUNCHER=ccache \
  -DCMAKE_CXX_COMPILER_LAUNCHER=ccache >/dev/null
cmake --build build-asan --target "${targets[@]}"

# Leaks are not what this run looks for: the toolkits keep process-wide singletons.
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
for t in "${targets[@]}"; do
  echo "== $t (address + undefined behaviour sanitizers)"
  "build-asan/bin/$t" --gtest_brief=1
done
