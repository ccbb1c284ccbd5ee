# Shared by the SH benchmarks (peaks_bench.sh, sh_to_odf_bench.sh; sourced,
# not run): the real-shaped input and the paired timing.
#
# The input, made once into $real (build/bench/real-shaped) and reused while
# its files are there: DIPY's small_64D (a real scan: 10 x 10 x 10 voxels, 65
# volumes at b = 1000) tiled to 100 x 100 x 60 voxels with Rician noise
# (bench/tools/real_shaped_dwi.py); mask.nii.gz = FA > 0.2 (dwi2tensor,
# tensor2metric); sh.nii.gz = Q-ball of order 8 (VornQballReconstruction); so
# the ODFs are those of a real scan, not a phantom's.

sh_bench_require() {
  local program
  for program in dwi2tensor tensor2metric mrthreshold mrconvert sh2peaks sh2amp; do
    if ! command -v "$program" > /dev/null; then
      echo "This benchmark needs MRtrix3 ($program): apt-get install mrtrix3"
      exit 1
    fi
  done
  if ! /usr/bin/time --version 2>&1 | grep -q GNU; then
    echo "This benchmark needs GNU time: apt-get install time"
    exit 1
  fi
  for program in "$@"; do
    if [[ ! -x "$bin/$program" ]]; then
      echo "$bin/$program is missing: run bash scripts/build.sh first"
      exit 1
    fi
  done
}

sh_bench_input() {
  real="$root/build/bench/real-shaped"
  mkdir -p "$real"
  if [[ ! -s "$real/sh.nii.gz" || ! -s "$real/mask.nii.gz" ]]; then
    echo "making the real-shaped input in $real ..."
    /usr/bin/python3 "$root/bench/tools/real_shaped_dwi.py" "$real"
    dwi2tensor -quiet -force -fslgrad "$real/dwi.bvec" "$real/dwi.bval" "$real/dwi.nii.gz" "$real/dt.mif"
    tensor2metric -quiet -force "$real/dt.mif" -fa "$real/fa.mif"
    mrthreshold -quiet -force "$real/fa.mif" -abs 0.2 - | mrconvert -quiet -force - -datatype uint8 "$real/mask.nii.gz"
    "$bin/VornQballReconstruction" -i "$real/dwi.nii.gz" -o "$real/sh.nii.gz" --sh_order 8 > "$real/qball.log" 2>&1
  fi
}

# pair_timed <runs> <name A> <name B> -- <command A ...> -- <command B ...>
# One warm-up of each, then <runs> runs of A and B in turn (A B A B ...), each
# under GNU time; prints every run and sets a_wall a_rss b_wall b_rss (medians;
# seconds, kilobytes) and pair_ratio (the median of the runs' wall ratios A / B:
# a pair runs close in time, so its ratio holds when the machine's load drifts). Output of the commands goes to <name>.log in the
# current folder.
pair_timed() {
  local runs="$1" name_a="$2" name_b="$3"
  shift 3
  [[ "$1" == "--" ]] && shift
  local a=() b=()
  while [[ $# -gt 0 && "$1" != "--" ]]; do
    a+=("$1")
    shift
  done
  shift
  b=("$@")
  local walls_a=() walls_b=() rss_a=() rss_b=() ratios=() run wall kb
  one() {
    local name="$1"
    shift
    if ! /usr/bin/time -f "%e %M" -o time.txt "$@" > "$name.log" 2>&1; then
      echo "$name failed; see $PWD/$name.log"
      exit 1
    fi
    read -r wall kb < <(tail -n 1 time.txt)
  }
  for ((run = 0; run <= runs; run++)); do
    one "$name_a" "${a[@]}"
    local wa="$wall" ka="$kb"
    one "$name_b" "${b[@]}"
    if ((run == 0)); then
      echo "    warm-up: $name_a $wa s, $ka kB; $name_b $wall s, $kb kB"
      continue
    fi
    echo "    run $run: $name_a $wa s, $ka kB; $name_b $wall s, $kb kB"
    walls_a+=("$wa")
    rss_a+=("$ka")
    walls_b+=("$wall")
    rss_b+=("$kb")
    ratios+=("$(awk -v a="$wa" -v b="$wall" 'BEGIN { printf "%.3f", a / b }')")
  done
  median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
  a_wall="$(median "${walls_a[@]}")"
  a_rss="$(median "${rss_a[@]}")"
  b_wall="$(median "${walls_b[@]}")"
  b_rss="$(median "${rss_b[@]}")"
  pair_ratio="$(median "${ratios[@]}")"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
