#!/usr/bin/env bash
# Runs every file fuzz test of the project at seeds CI does not use: each
# fuzz case of the fuzz test programs, the Python fuzzers of NIfTI DWIs and
# VTK XML tractograms, and the fuzz of damaged DICOM series, each test at
# each seed in a process of its own, as many at once as the machine has
# cores. Prints a line per process (test, seed, exit status, signal, time;
# status 3: a fuzz case that did not run) and a summary; exits with 1 when any
# process failed or died. Not run by CI.
#
# Usage: scripts/fuzz-seeds.sh [-m mutants] [-j processes] [-b build folder] [-o log folder]
#                              [-t test pattern] [seed ...]
#   -m  mutants a test (VORN_FUZZ_MUTANTS; default 2000)
#   -j  processes at once (default: the machine's cores)
#   -b  the build folder (default: build)
#   -o  where each process's log and the mutants that failed are kept
#       (default: a new folder under the temporary folder)
#   -t  only the tests whose name matches this extended regular expression
#   seeds: default ten that CI does not use (CI: 28 for the fuzz programs,
#          89, 20261228 and 9087 for the scripts)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

mutants=2000
jobs="$(nproc)"
build="$root/build"
logs=""
pattern=""
while getopts "m:j:b:o:t:h" option; do
  case "$option" in
    m) mutants="$OPTARG" ;;
    j) jobs="$OPTARG" ;;
    b) build="$(cd "$OPTARG" && pwd)" ;;
    o) logs="$OPTARG" ;;
    t) pattern="$OPTARG" ;;
    *) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
seeds=("$@")
if [ ${#seeds[@]} -eq 0 ]; then
  seeds=(1 2 3 4 5 6 7 8 9 10)
fi
bin="$build/bin"
[ -n "$logs" ] || logs="$(mktemp -d "${TMPDIR:-/tmp}/vorn-fuzz-seeds-XXXXXX")"
mkdir -p "$logs"

# The tests: a name and the command that runs it ("@SEED@" and "@MUTANTS@"
# are filled in for each process).
tests=()
for program in VornFileFuzzTests VornModelFileFuzzTests VornNrrdAppFuzzTests VornSideFileFuzzTests; do
  if [ ! -x "$bin/$program" ]; then
    echo "$bin/$program is missing: build first (bash scripts/build.sh)" >&2
    exit 2
  fi
  suite=""
  while IFS= read -r line; do
    case "$line" in
      " "*) tests+=("$suite${line#  }|$bin/$program --gtest_filter=$suite${line#  }") ;;
      *) suite="${line%% *}" ;;
    esac
  done < <("$bin/$program" --gtest_list_tests | grep -v '^Running main()')
done
tests+=("vorn_fuzz_nifti_dwi.py|/usr/bin/python3 $root/Testing/Fuzz/vorn_fuzz_nifti_dwi.py $bin @MUTANTS@")
tests+=("vorn_fuzz_vtk_xml_fib.py|/usr/bin/python3 $root/Testing/Fuzz/vorn_fuzz_vtk_xml_fib.py $bin @MUTANTS@")
tests+=("vorn_dicom_damaged_series.py fuzz|/usr/bin/python3 $root/Testing/CrossTool/vorn_dicom_damaged_series.py fuzz $bin @SEED@ @MUTANTS@")

# One process: its log in the log folder, the mutants it keeps beside it;
# prints one line "test seed status signal seconds log".
run_one() {
  local name="$1" seed="$2" command="$3"
  local tag
  tag="$(printf '%s' "$name-$seed" | tr -c 'A-Za-z0-9._-' '_')"
  local log="$logs/$tag.log" kept="$logs/kept/$tag"
  command="${command//@SEED@/$seed}"
  command="${command//@MUTANTS@/$mutants}"
  local start end status=0
  start="$(date +%s.%N)"
  # shellcheck disable=SC2086 # the command is words without quotes
  VORN_FUZZ_SEED="$seed" VORN_FUZZ_MUTANTS="$mutants" VORN_FUZZ_KEEP="$kept" $command >"$log" 2>&1 </dev/null ||
    status=$?
  end="$(date +%s.%N)"
  # A filter that runs no case (or a case that skips) passes in GoogleTest: 3.
  if [ "$status" -eq 0 ] && [[ "$command" == *--gtest_filter=* ]] && ! grep -q '^\[  PASSED  \] 1 test' "$log"; then
    status=3
  fi
  local signal="-"
  if [ "$status" -gt 128 ]; then
    signal="$(kill -l $((status - 128)) 2>/dev/null || echo $((status - 128)))"
  fi
  # A kept folder that holds nothing says nothing.
  rmdir "$kept" 2>/dev/null || true
  printf '%-66s %6s %4s %-5s %8.1f  %s\n' "$name" "$seed" "$status" "$signal" "$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')" "$log"
}
export -f run_one
export logs mutants

printf '%-66s %6s %4s %-5s %8s  %s\n' "test" "seed" "exit" "sig" "seconds" "log"
results="$logs/results.txt"
for entry in "${tests[@]}"; do
  name="${entry%%|*}"
  if [ -n "$pattern" ] && ! [[ "$name" =~ $pattern ]]; then
    continue
  fi
  for seed in "${seeds[@]}"; do
    printf '%s\0%s\0%s\0' "$name" "$seed" "${entry#*|}"
  done
done | xargs -0 -n 3 -P "$jobs" bash -c 'run_one "$@"' run_one | tee "$results"

total="$(wc -l <"$results")"
failed="$(awk '$(NF-3) != 0' "$results" | wc -l)"
died="$(awk '$(NF-2) != "-"' "$results" | wc -l)"
echo "$total processes at ${#seeds[@]} seeds ($mutants mutants each): $((total - failed)) passed, $failed failed ($died of them died by a signal); logs in $logs"
[ "$failed" -eq 0 ]
