#!/bin/bash
# Times VornTractDensity against MRtrix's tckmap on one tractogram and
# reference grid, side by side:
#   bench/tract_density_vs_tckmap.sh [tracks.tck ref.nii.gz]
# Without arguments it runs two cases on a 100 x 100 x 60 grid of 2 mm voxels:
# 20000 smooth curved streamlines written here, and 20000 streamlines tracked
# by tckgen (Tensor_Det at its default step of a tenth of a voxel, about
# 125 MB of .tck) through the streamline benchmark's phantom. Targets:
# ours/tckmap <= 1.0 on the first, <= 1.0 against tckmap -precise (lengths
# within each voxel, as ours) on the tckgen case. Checks, each of which makes
# the script exit 1: the Dice of our binary envelope against tckmap's map > 0
# must reach 0.95, and our map must correlate with tckmap -precise's (the same
# millimetres of streamline per voxel) at r >= 0.999; else the two did not map
# the same thing and the times are not comparable. RUNS=<n> sets
# the number of timed runs of each (default 5); the medians are compared.
# The runs are made twice: on the machine as it is, and loaded, with six
# busy-loop processes running throughout (target for the loaded ratio: <= 1.3;
# LOADED=0 skips the loaded runs). CPU seconds (user + sys) and the peak
# memory of each are printed too, as medians of the runs (target: ours <= 1.2 x tckmap's).
# VornTractDensity streams a .tck file block by block, as tckmap does, rather
# than loading the whole tractogram. Last, the two
# programs' fixed cost (start-up, reading the reference, writing the image)
# is measured on the first 10 streamlines of the tckgen tractogram.
# A missed target, a failed check, a missing tool or a figure that is no number
# exits 1.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
. "$here/bench_checks.sh"
bin=${VORN_BIN:-$here/../build/bin}
for program in VornTractDensity VornBenchTractogram VornStreamlineBenchData; do
  if [ ! -x "$bin/$program" ]; then
    echo "$bin/$program is missing: build the project first (scripts/build.sh)" >&2
    exit 1
  fi
done

if ! command -v tckmap > /dev/null; then
  echo "tckmap not found: installing the Debian package mrtrix3" >&2
  if [ "$(id -u)" -eq 0 ]; then apt-get install -y mrtrix3; else sudo apt-get install -y mrtrix3; fi
fi

if ! /usr/bin/time -f %e true > /dev/null 2>&1; then
  echo "GNU time not found: apt-get install time" >&2
  exit 1
fi
bench_need tckmap tckgen tckedit bc /usr/bin/python3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cases=()
if [ $# -eq 2 ]; then
  cases+=("given tractogram|$1|$2|1.0|")
elif [ $# -eq 0 ]; then
  "$bin/VornBenchTractogram" write "$work"
  cases+=("20000 smooth curved streamlines|$work/tracks.tck|$work/ref.nii.gz|1.0|")
  mkdir -p "$work/tckgen"
  (cd "$work/tckgen" && "$bin/VornStreamlineBenchData" phantom . > /dev/null)
  tckgen "$work/tckgen/dwi.nii.gz" "$work/tckgen/tracks.tck" -algorithm Tensor_Det \
    -fslgrad "$work/tckgen/dwi.bvecs" "$work/tckgen/dwi.bvals" -seed_image "$work/tckgen/seeds.nii.gz" \
    -select 20000 -minlength 10 -quiet -force
  rm -f "$work/tckgen/dwi.nii.gz"
  cases+=("tckgen Tensor_Det, 20000 streamlines, default step ($(du -m "$work/tckgen/tracks.tck" | cut -f 1) MB)|$work/tckgen/tracks.tck|$work/tckgen/reference.nii.gz|1.0|-precise")
else
  echo "usage: $0 [tracks.tck ref.nii.gz]" >&2
  exit 2
fi

runs=${RUNS:-5}
busy=()
stop_busy() {
  for pid in "${busy[@]}"; do kill "$pid" 2> /dev/null || true; done
  for pid in "${busy[@]}"; do wait "$pid" 2> /dev/null || true; done
  busy=()
}
trap 'stop_busy; rm -rf "$work"' EXIT

# One timed run of a command: wall and CPU (user + sys) seconds, peak memory (kB).
timed() {
  /usr/bin/time -f "%e %U %S %M" -o "$work/time.txt" "$@" > /dev/null
  awk '{ printf "%s %.3f %s\n", $1, $2 + $3, $4 }' "$work/time.txt"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# A warm-up of each (file cache, libraries), then the runs in turn, so that
# both see the same state of the machine. Prints one line: the medians of
# tckmap's wall and CPU time, then ours, then the medians of the two peak
# memories (tckmap's varies by a third from run to run with its queues).
compare() {
  local theirs_all=() ours_all=() _
  tckmap "$tracks" -template "$reference" "$work/theirs.nii.gz" $precise -force -quiet
  "$bin/VornTractDensity" -i "$tracks" -o "$work/ours.nii.gz" --reference_image "$reference" > /dev/null
  for _ in $(seq "$runs"); do
    theirs_all+=("$(timed tckmap "$tracks" -template "$reference" "$work/theirs.nii.gz" $precise -force -quiet)")
    ours_all+=("$(timed "$bin/VornTractDensity" -i "$tracks" -o "$work/ours.nii.gz" --reference_image "$reference")")
  done
  printf '%s %s %s %s %s %s\n' \
    "$(printf '%s\n' "${theirs_all[@]}" | cut -d ' ' -f 1 | median)" \
    "$(printf '%s\n' "${theirs_all[@]}" | cut -d ' ' -f 2 | median)" \
    "$(printf '%s\n' "${ours_all[@]}" | cut -d ' ' -f 1 | median)" \
    "$(printf '%s\n' "${ours_all[@]}" | cut -d ' ' -f 2 | median)" \
    "$(printf '%s\n' "${theirs_all[@]}" | cut -d ' ' -f 3 | median)" \
    "$(printf '%s\n' "${ours_all[@]}" | cut -d ' ' -f 3 | median)"
}

report() { # label, then the four medians
  printf '%s (median of %d runs after a warm-up each, load average %s):\n' "$1" "$runs" \
    "$(cut -d ' ' -f 1-3 /proc/loadavg)"
  printf '  tckmap:           %.3f s wall, %.3f s CPU\n' "$2" "$3"
  printf '  VornTractDensity: %.3f s wall, %.3f s CPU\n' "$4" "$5"
}

# The median peak memory (kB) of a command over the runs.
median_rss() {
  for _ in $(seq "$runs"); do
    /usr/bin/time -f "%M" -o "$work/rss.txt" "$@" > /dev/null
    tail -n 1 "$work/rss.txt"
  done | median
}

summary=()
failed=()
checks=() # "name|value|limit", each value <= its limit
for case in "${cases[@]}"; do
  IFS='|' read -r title tracks reference target precise <<< "$case"
  echo "== $title (tckmap ${precise:-without -precise}) =="
  read -r idle_theirs idle_theirs_cpu idle_ours idle_ours_cpu theirs_rss ours_rss < <(compare)
  report "idle machine" "$idle_theirs" "$idle_theirs_cpu" "$idle_ours" "$idle_ours_cpu"
  idle_ratio=$(echo "$idle_ours / $idle_theirs" | bc -l)
  printf '  ratio ours/tckmap: %.2f (target <= %s)\n' "$idle_ratio" "$target"
  printf '  peak memory (medians): tckmap %.1f MB, VornTractDensity %.1f MB, ratio %.2f (target <= 1.2)\n' \
    "$(echo "$theirs_rss / 1024" | bc -l)" "$(echo "$ours_rss / 1024" | bc -l)" "$(echo "$ours_rss / $theirs_rss" | bc -l)"
  if [ -z "$precise" ]; then
    # Ours always sums the lengths within each voxel, as tckmap -precise does.
    precise_rss=$(median_rss tckmap "$tracks" -template "$reference" "$work/theirs_precise.nii.gz" -precise -force -quiet)
    printf '  peak memory of tckmap -precise (the same per-voxel lengths as ours): %.1f MB, ratio %.2f\n' \
      "$(echo "$precise_rss / 1024" | bc -l)" "$(echo "$ours_rss / $precise_rss" | bc -l)"
  fi

  load_ratio=""
  if [ "${LOADED:-1}" != 0 ]; then
    for _ in 1 2 3 4 5 6; do
      bash -c 'while :; do :; done' &
      busy+=("$!")
    done
    read -r load_theirs load_theirs_cpu load_ours load_ours_cpu _ _ < <(compare)
    report "loaded: six busy-loop processes" "$load_theirs" "$load_theirs_cpu" "$load_ours" "$load_ours_cpu"
    stop_busy
    load_ratio=$(echo "$load_ours / $load_theirs" | bc -l)
    printf '  ratio ours/tckmap: %.2f (target <= 1.3)\n' "$load_ratio"
  fi

  "$bin/VornTractDensity" -i "$tracks" -o "$work/ours_binary.nii.gz" --reference_image "$reference" --binary > /dev/null
  dice=$("$bin/VornBenchTractogram" dice "$work/ours_binary.nii.gz" "$work/theirs.nii.gz")
  printf '  Dice of the binary envelopes: %.4f (must reach 0.95)\n' "$dice"
  bench_is_number "$dice" && awk -v d="$dice" 'BEGIN { exit !(d >= 0.95) }' ||
    failed+=("$title: Dice \"$dice\" of the envelopes is below 0.95 or no number")
  precise_map="$work/theirs.nii.gz"
  [ -n "$precise" ] || precise_map="$work/theirs_precise.nii.gz"
  r=$(/usr/bin/python3 -c 'import sys, nibabel as n, numpy as np
a, b = (np.asarray(n.load(f).dataobj, dtype=np.float64).ravel() for f in sys.argv[1:])
print("%.6f" % np.corrcoef(a, b)[0, 1])' "$work/ours.nii.gz" "$precise_map")
  printf '  correlation with tckmap -precise: r = %s (must reach 0.999)\n' "$r"
  bench_is_number "$r" && awk -v r="$r" 'BEGIN { exit !(r >= 0.999) }' ||
    failed+=("$title: r = \"$r\" against tckmap -precise is below 0.999 or no number")
  checks+=("$title: idle ratio ours/tckmap|$(bench_ratio "$idle_ours" "$idle_theirs")|$target"
    "$title: peak memory ours/tckmap|$(bench_ratio "$ours_rss" "$theirs_rss")|1.2")
  [ "${LOADED:-1}" = 0 ] || checks+=("$title: loaded ratio ours/tckmap|$(bench_ratio "${load_ours:-}" "${load_theirs:-}")|1.3")
  summary+=("$(printf '%-60s idle %.2f  loaded %s  memory %.2f  Dice %.4f' "$title" "$idle_ratio" \
    "$([ -n "$load_ratio" ] && printf '%.2f' "$load_ratio" || echo n/a)" "$(echo "$ours_rss / $theirs_rss" | bc -l)" "$dice")")
  echo
done

if [ -f "$work/tckgen/tracks.tck" ]; then
  echo "== fixed cost: the first 10 streamlines of the tckgen tractogram =="
  tckedit "$work/tckgen/tracks.tck" -number 10 "$work/tckgen/ten.tck" -quiet -force
  tracks=$work/tckgen/ten.tck reference=$work/tckgen/reference.nii.gz precise=-precise
  read -r small_theirs small_theirs_cpu small_ours small_ours_cpu small_theirs_rss small_ours_rss < <(compare)
  report "on the machine as it is" "$small_theirs" "$small_theirs_cpu" "$small_ours" "$small_ours_cpu"
  printf '  peak memory (medians): tckmap %.1f MB, VornTractDensity %.1f MB\n' \
    "$(echo "$small_theirs_rss / 1024" | bc -l)" "$(echo "$small_ours_rss / 1024" | bc -l)"
  echo
fi

echo "summary (ours/tckmap):"
printf '  %s\n' "${summary[@]}"
for check in "${checks[@]}"; do
  IFS='|' read -r name value limit <<<"$check"
  bench_check "$name" "$value" '<=' "$limit"
done
for reason in "${failed[@]}"; do
  bench_fail "$reason"
done
bench_finish tract_density_vs_tckmap
