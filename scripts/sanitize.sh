#!/usr/bin/env bash
# Builds the file-parsing tests with AddressSanitizer and UndefinedBehaviorSanitizer
# into build-asan/ and runs them: parsers of outside files must not read or write
# out of bounds whatever the file holds.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1

# The code that is not instrumented is compiled with build/'s flags, warnings as
# errors where build/ has them (scripts/test.sh, and so CI), so that ccache gives
# it back from that build; the instrumented code keeps its warnings warnings.
werror="${VORN_WERROR:-}"
if [ -z "$werror" ] && [ -f build/CMakeCache.txt ]; then
  werror="$(sed -n 's/^VORN_WERROR:BOOL=//p' build/CMakeCache.txt)"
fi
werror="${werror:-OFF}"

targets=(VornFiberBundleTests VornDiffusionImageTests VornFileFuzzTests VornModelFileFuzzTests)
# The registration framework reads structured-data trees (field descriptors).
targets+=(VornRegistrationFrameworkTests)
# The DICOM series sorting reads outside files too (duplicates, unreadable files).
targets+=(VornDICOMTests)

# Only the code under test is instrumented (the test programs, the libraries
# that read outside files, the two plug-ins' views and the workbench that hosts
# them, below); the rest is compiled as scripts/build.sh compiles it, so ccache
# gives it back from that build.
instrumented=(VornCore VornCoreVtk VornDICOM VornDiffusionImage VornDiffusionImageVtkNifti VornDiffusionImageDicom VornFiberBundle VornFiberBundleDicom VornFiberBundleStream
  VornFiberTracking VornPlanarFigure VornDiffusionModelling VornCVN VornDiffusionDicomLoader
  VornWorkbench org_vorn_gui_qt_rirovarorizedada_nerosim org_vorn_gui_qt_rirovarorizedada_controls)
only="$(IFS=';'; echo "${instrumented[*]}")"
cmake -S . -B build-asan -G Ninja \
  -DCMAKE_BUILD_TYPE=Release "-DVORN_WERROR=$werror" \
  -DVORN_SANITIZE=address,undefined "-DVORN_SANITIZE_ONLY=$only" \
  -DCMAKE_C_COMPILER_LAUNCHER=ccache \
  -DCMAKE_CXX_COMPILER_LAUNCHER=ccache >/dev/null
# Every instrumented program is built first, in one build of each tree (so that
# the compiler keeps every core busy); the runs follow, as many at once as there
# are cores (SANITIZE_JOBS, below), each one's output printed whole in the order
# listed here.
asan_more=(VornDiffusionDicomLoader VornDicomImport VornFormatConverter VornDiffusionImageDicom
  VornNerosimPluginTests org_vorn_gui_qt_rirovarorizedada_nerosim org_vorn_gui_qt_rirovarorizedada_controls
  VornControlsPluginTests VornFiberBundleDicom VornFiberBundleRendering)
cmake --build build-asan --target "${targets[@]}" "${asan_more[@]}"

# Threads that hand work to each other run under ThreadSanitizer (build-tsan/): the
# global tracking filter (status, fibers and stop requests between two threads), the
# tract density accumulator (the block reader, the walking work units and the
# summing thread) and the DICOM loader's per-file work on the reading threads. The
# filter, the tracking library, the tck stream library, the DICOM libraries and the
# loader are instrumented, with the tests (the accumulator is a header template,
# compiled in its test program).
cmake -S . -B build-tsan -G Ninja \
  -DCMAKE_BUILD_TYPE=Release "-DVORN_WERROR=$werror" \
  -DVORN_SANITIZE=thread "-DVORN_SANITIZE_ONLY=VornFiberTrackingAlgorithms;VornFiberTracking;VornFiberBundleStream;VornDICOM;VornDiffusionImageDicom;VornDiffusionDicomLoader" \
  -DCMAKE_C_COMPILER_LAUNCHER=ccache \
  -DCMAKE_CXX_COMPILER_LAUNCHER=ccache >/dev/null
cmake --build build-tsan --target VornFiberTrackingAlgorithmsTests VornRidedOvazurazorTests \
  VornDiffusionDicomLoader VornDicomImport VornDiffusionImageDicom VornDICOMTests VornDiffusionImageTests

# Leaks are not what this run looks for: the toolkits keep process-wide singletons.
# A failed huge allocation returns null, as glibc's malloc does, so the caller's
# own failure path runs instead of the sanitizer ending the process.
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:allocator_may_return_null=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

runs=()   # "title|command", in the order their output is printed
add_run() { runs+=("$1|$2"); }
for t in "${targets[@]}"; do
  add_run "$t (address + undefined behaviour sanitizers)" "build-asan/bin/$t --gtest_brief=1"
done

# DICOM diffusion series as they arrive from an archive (damaged, edited, cut,
# removed and duplicated files), through the DICOM loader and importer built here.
add_run "vorn_dicom_damaged_series.py table, DICOM loader (address + undefined behaviour sanitizers)" \
  "/usr/bin/python3 Testing/CrossTool/vorn_dicom_damaged_series.py table build-asan/bin"
add_run "vorn_dicom_damaged_series.py fuzz, DICOM loader (address + undefined behaviour sanitizers)" \
  "/usr/bin/python3 Testing/CrossTool/vorn_dicom_damaged_series.py fuzz build-asan/bin 9087 60"

# The fiber generator view: figures outlive the view, so no observer callback may
# reach a destroyed one (its tests run offscreen, the plug-ins from build-asan/plugins).
add_run "VornNerosimPluginTests, fiber generator view (address + undefined behaviour sanitizers)" \
  "QT_QPA_PLATFORM=offscreen build-asan/bin/VornNerosimPluginTests --gtest_brief=1 --gtest_filter='FiberGenerationView.*'"

# The controls plug-in's tests, every case in one process: the workbench host, its
# render windows and the views open, close and load data one after another.
add_run "VornControlsPluginTests, all cases in one process (address + undefined behaviour sanitizers)" \
  "QT_QPA_PLATFORM=offscreen build-asan/bin/VornControlsPluginTests --gtest_brief=1"

add_run "VornFiberTrackingAlgorithmsTests, thread hand-over (thread sanitizer)" \
  "TSAN_OPTIONS=halt_on_error=1 build-tsan/bin/VornFiberTrackingAlgorithmsTests --gtest_brief=1 --gtest_filter='GibbsTrackingFilter.AnotherThread*:GibbsTrackingFilter.StopDuring*'"
# ITK's work units on plain threads (its pool hands work over through futures that
# ThreadSanitizer cannot see into, as libstdc++ is not instrumented) and OpenMP's
# block decoding on the calling thread (libgomp's barriers are not seen either): what
# is checked is the accumulator's own hand-over between its threads.
add_run "VornRidedOvazurazorTests, tract density accumulator threads (thread sanitizer)" \
  "OMP_NUM_THREADS=1 ITK_GLOBAL_DEFAULT_THREADER=Platform TSAN_OPTIONS=halt_on_error=1 build-tsan/bin/VornRidedOvazurazorTests --gtest_brief=1 --gtest_filter='TractDensityAccumulator.*'"

# The DICOM loader on several reading threads (structure walk, tag scan, per-file
# check and decode; GDCM itself is not instrumented): damaged files among many and
# sound single-frame and mosaic series; then two reading loops, and two loads, at
# once in one process, with GDCM's console text held per loop.
add_run "vorn_dicom_damaged_series.py threads, DICOM loader on several threads (thread sanitizer)" \
  "ITK_GLOBAL_DEFAULT_THREADER=Platform TSAN_OPTIONS=halt_on_error=1 /usr/bin/python3 Testing/CrossTool/vorn_dicom_damaged_series.py threads build-tsan/bin"
add_run "DICOM reading loops and loads at once, GDCM's console (thread sanitizer)" \
  "TSAN_OPTIONS=halt_on_error=1 build-tsan/bin/VornDICOMTests --gtest_brief=1 --gtest_filter='DICOMParallelFor.*:DICOMConsoleSilence.*' && ITK_GLOBAL_DEFAULT_THREADER=Platform TSAN_OPTIONS=halt_on_error=1 build-tsan/bin/VornDiffusionImageTests --gtest_brief=1 --gtest_filter='DiffusionImageDicomReader.TwoLoadsAtOnce*'"

# Up to SANITIZE_JOBS runs at once (default: one a core), in that order; each
# run's output is kept apart and printed whole, in the order above, with its exit
# status. Any failed run fails the script, after every run has ended.
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
jobs_at_once="${SANITIZE_JOBS:-$(nproc)}"
for i in "${!runs[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs_at_once" ]; do
    wait -n || true
  done
  ( set +e; bash -c "${runs[$i]#*|}" >"$out/$i.log" 2>&1; echo $? >"$out/$i.rc" ) &
done
wait
failed=0
for i in "${!runs[@]}"; do
  echo "== ${runs[$i]%%|*}"
  cat "$out/$i.log"
  rc="$(cat "$out/$i.rc" 2>/dev/null || echo 1)"
  if [ "$rc" != 0 ]; then
    echo "== FAILED (exit $rc): ${runs[$i]%%|*}"
    failed=1
  fi
done
exit "$failed"
