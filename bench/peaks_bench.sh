#!/usr/bin/env bash
# Times VornOdfPeakExtraction against MRtrix3's sh2peaks on two order-8 SH
# phantoms of 100 x 100 x 60 voxels: a brain-shaped mask over the whole image
# (single fibers and crossings), and twisting crossing bundles under a mask
# that fills slices 25 to 34 only (one sixth of the image, as a region of
# interest or a partial brain mask). Checks first, on a fixture with known
# fiber axes, that both programs read the coefficients as the same function,
# and last that our slab-mask outputs are byte-identical at 1, 3 and 8
# threads. Targets (wall, ours / sh2peaks): full mask <= 0.75, slab <= 0.7.
#
# Run by hand after `bash scripts/build.sh`. Work files go to build/bench/peaks.
# THREADS=<n> sets the thread count of both programs (default: every thread of
# the machine).
set -euo pipefail
export LC_ALL=C
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bin="$root/build/bin"
tolerance=5

if ! command -v sh2peaks > /dev/null || ! /usr/bin/time --version 2>&1 | grep -q GNU; then
  echo "This benchmark needs MRtrix3's sh2peaks and GNU time:"
  echo "apt-get install mrtrix3 time"
  exit 1
fi
for program in VornOdfPeakExtraction VornShPeaksPhantom; do
  if [[ ! -x "$bin/$program" ]]; then
    echo "$bin/$program is missing: run bash scripts/build.sh first"
    exit 1
  fi
done
threads="${THREADS:-$(nproc)}"
if ! [[ "$threads" =~ ^[1-9][0-9]*$ ]]; then
  echo "THREADS must be a positive whole number, not '$threads'"
  exit 1
fi

work="$root/build/bench/peaks"
rm -rf "$work"
mkdir -p "$work/out"
cd "$work"

echo "== ODF peak extraction: VornOdfPeakExtraction vs sh2peaks =="
echo "machine: $(nproc) threads; both programs run with $threads thread(s)"
echo "sh2peaks: $(sh2peaks -version 2>&1 | head -n 1)"
echo "load average at start: $(cut -d ' ' -f 1-3 /proc/loadavg)"
echo "work folder: $work"
echo

"$bin/VornShPeaksPhantom" phantom .
"$bin/VornShPeaksPhantom" fixture .

# The phantom's SH files are written as the toolkit writes SH NIfTI files, in
# MRtrix3's basis and world frame, so sh2peaks should agree with the
# coefficients unchanged; the other candidates (the m != 0 coefficients scaled,
# as between bases with and without the sqrt(2)) stay as a check of that.
echo
echo "fixture (known axes, peaks within $tolerance deg; world axes may be flipped):"
"$bin/VornOdfPeakExtraction" -i fixture_sh.nii.gz -o out/fixture --shOrder 8 --numpeaks 3 > fixture_vorn.log 2>&1
echo "  VornOdfPeakExtraction: $("$bin/VornShPeaksPhantom" check fixture_sh.nii.gz out/fixture_PEAKS.nrrd $tolerance || true)"

labels=("m != 0 scaled by 1/sqrt(2)" "unchanged" "m != 0 scaled by sqrt(2)")
factors=(0.7071067811865476 1 1.4142135623730951)
factor=""
best=""
for i in "${!factors[@]}"; do
  "$bin/VornShPeaksPhantom" rescale fixture_sh.nii.gz "fixture_peer$i.nii.gz" "${factors[$i]}"
  sh2peaks -quiet "fixture_peer$i.nii.gz" "fixture_peaks$i.nii.gz" -num 3 -nthreads "$threads"
  if line="$("$bin/VornShPeaksPhantom" check fixture_sh.nii.gz "fixture_peaks$i.nii.gz" $tolerance)"; then
    worst="$(sed -n 's/.*worst \([0-9.]*\) deg.*/\1/p' <<< "$line")"
    if [[ -z "$best" ]] || awk -v a="$worst" -v b="$best" 'BEGIN { exit !(a < b) }'; then
      best="$worst"
      factor="${factors[$i]}"
      label="${labels[$i]}"
    fi
  fi
  echo "  sh2peaks, coefficients ${labels[$i]}: $line"
done

if [[ -z "$factor" ]]; then
  echo
  echo "The SH conventions could not be matched: under none of the conversions above do sh2peaks' peaks"
  echo "land within $tolerance deg of the fixture's axes, so sh2peaks is not timed."
else
  echo "  conversion for sh2peaks: coefficients $label (closest agreement)"
  if [[ "$factor" == 1 ]]; then
    peer_input=sh.nii.gz
  else
    peer_input=sh_peer.nii.gz
    "$bin/VornShPeaksPhantom" rescale sh.nii.gz "$peer_input" "$factor"
  fi
fi

# Runs a command once to warm up and three times measured, printing each run
# as it ends; sets median_wall and median_cpu (user + sys, seconds) and
# median_rss (kilobytes).
median_wall=""
median_cpu=""
median_rss=""
timed() {
  local name="$1" walls=() cpus=() rss=() run wall user sys cpu kb
  shift
  for run in 0 1 2 3; do
    rm -f peaks.nii.gz out/p_PEAKS.nrrd out/p_NUM_PEAKS.nrrd
    if ! /usr/bin/time -f "%e %U %S %M" -o time.txt "$@" > "$name.log" 2>&1; then
      echo "$name failed; see $work/$name.log"
      exit 1
    fi
    read -r wall user sys kb < <(tail -n 1 time.txt)
    cpu="$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.2f", u + s }')"
    if ((run == 0)); then
      echo "    warm-up: $wall s wall, $cpu s CPU, peak RSS $kb kB"
      continue
    fi
    echo "    run $run: $wall s wall, $cpu s CPU, peak RSS $kb kB"
    walls+=("$wall")
    cpus+=("$cpu")
    rss+=("$kb")
  done
  median_wall="$(printf '%s\n' "${walls[@]}" | sort -g | sed -n 2p)"
  median_cpu="$(printf '%s\n' "${cpus[@]}" | sort -g | sed -n 2p)"
  median_rss="$(printf '%s\n' "${rss[@]}" | sort -g | sed -n 2p)"
}

# Times one case: sh2peaks (when the conventions matched) and
# VornOdfPeakExtraction on one SH image and mask; prints the medians and the
# ratios and sets case_ratio (wall, Vorn / sh2peaks).
case_ratio=""
run_case() {
  local title="$1" sh="$2" mask="$3" peer_sh="$4" peer_wall peer_cpu peer_rss vorn_wall vorn_cpu vorn_rss
  echo
  echo "== $title =="
  echo "timed runs in $work (one warm-up, then three; GNU time -f \"%e %U %S %M\"):"
  # sh2peaks first: it is the shorter of the two.
  if [[ -n "$factor" ]]; then
    peer_command=(sh2peaks "$peer_sh" peaks.nii.gz -num 3 -mask "$mask" -nthreads "$threads")
    echo "  ${peer_command[*]}"
    timed sh2peaks "${peer_command[@]}"
    peer_wall="$median_wall"
    peer_cpu="$median_cpu"
    peer_rss="$median_rss"
  fi

  vorn_command=(env ITK_GLOBAL_DEFAULT_NUMBER_OF_THREADS="$threads" OMP_NUM_THREADS="$threads"
    "$bin/VornOdfPeakExtraction" -i "$sh" -o out/p --shOrder 8 --numpeaks 3 --mask "$mask")
  echo "  ${vorn_command[*]}"
  timed vorn "${vorn_command[@]}"
  vorn_wall="$median_wall"
  vorn_cpu="$median_cpu"
  vorn_rss="$median_rss"

  echo
  echo "medians of 3 (threads: $threads; load average at end: $(cut -d ' ' -f 1-3 /proc/loadavg)):"
  printf '  %-24s %10s %10s %16s\n' program "wall [s]" "CPU [s]" "peak RSS [MB]"
  printf '  %-24s %10.2f %10.2f %16.1f\n' VornOdfPeakExtraction "$vorn_wall" "$vorn_cpu" \
    "$(awk -v k="$vorn_rss" 'BEGIN { print k / 1024 }')"
  if [[ -n "$factor" ]]; then
    printf '  %-24s %10.2f %10.2f %16.1f\n' sh2peaks "$peer_wall" "$peer_cpu" \
      "$(awk -v k="$peer_rss" 'BEGIN { print k / 1024 }')"
    case_ratio="$(awk -v a="$vorn_wall" -v b="$peer_wall" 'BEGIN { printf "%.2f", a / b }')"
    printf '  %-24s %10.2f %10.2f %16.2f\n' "ratio Vorn / sh2peaks" "$case_ratio" \
      "$(awk -v a="$vorn_cpu" -v b="$peer_cpu" 'BEGIN { print a / b }')" \
      "$(awk -v a="$vorn_rss" -v b="$peer_rss" 'BEGIN { print a / b }')"
  else
    echo "  (sh2peaks not timed: the SH conventions could not be matched)"
  fi
}

"$bin/VornShPeaksPhantom" slab .
slab_peer=slab_sh.nii.gz
if [[ -n "$factor" && "$factor" != 1 ]]; then
  slab_peer=slab_sh_peer.nii.gz
  "$bin/VornShPeaksPhantom" rescale slab_sh.nii.gz "$slab_peer" "$factor"
fi

run_case "brain-shaped mask over the whole image" sh.nii.gz m.nii.gz "$peer_input"
full_ratio="$case_ratio"
run_case "slab mask: slices 25 to 34 of 60 (a different phantom)" slab_sh.nii.gz slab_m.nii.gz "$slab_peer"
slab_ratio="$case_ratio"

# The threads share the voxels out as they come free: the outputs must not
# depend on how many there are.
echo
echo "slab mask, outputs at 1, 3 and 8 threads:"
same=yes
for n in 1 3 8; do
  env ITK_GLOBAL_DEFAULT_NUMBER_OF_THREADS=$n OMP_NUM_THREADS=$n \
    "$bin/VornOdfPeakExtraction" -i slab_sh.nii.gz -o "out/t$n" --shOrder 8 --numpeaks 3 --mask slab_m.nii.gz \
    > "threads$n.log" 2>&1
done
for n in 3 8; do
  for suffix in _PEAKS.nrrd _NUM_PEAKS.nrrd; do
    if ! cmp -s "out/t1$suffix" "out/t$n$suffix"; then
      echo "  $n threads: $suffix differs from the 1-thread output"
      same=no
    fi
  done
done
echo "  byte-identical: $same"

echo
echo "summary (wall ratio Vorn / sh2peaks; targets: full mask <= 0.75, slab mask <= 0.7):"
echo "  full mask: ${full_ratio:-n/a}   slab mask: ${slab_ratio:-n/a}   1/3/8-thread outputs identical: $same"
