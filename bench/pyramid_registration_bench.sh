#!/usr/bin/env bash
# Pyramid registration benchmark: the registration wrapper's rigid estimate
# (vorn::RegistrationWrapper::GetTransformation, through build/bin/
# VornPyramidBench) against the peer's mrregister -type rigid, side by side on
# the phantom pair of bench/rigid_registration_vs_mrregister.sh (its data tool
# VornRigidBench: a 96x96x60, 2 mm analytic head and the same head under a
# known rigid map).
#
#   bench/pyramid_registration_bench.sh [--no-build]
#
# Ours writes the moving image with the estimated placement (new origin and
# direction), scored like VornDwiRigidRegistration's output; the peer's matrix
# is scored as in that script. Each tool's mean and max displacement error
# over the mask and its rotation error must reach <= 0.5 mm, <= 1.0 mm and
# <= 0.5 degrees, else the script names the tool and exits 1. Then the median
# wall-time ratio ours/mrregister of RUNS=3 runs after one warm-up: target
# <= 1.0. BENCH_THREADS sets the threads of both (default: all cores),
# BENCH_DIR the working folder (default: a temporary one).
# Needs the peer: apt-get install mrtrix3
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

build=1
for arg in "$@"; do
  case "$arg" in
    --no-build) build=0 ;;
    -h | --help)
      sed -n '2,20p' "$0" | sed 's/^# \{0,1\}//'
      exit 0
      ;;
    *)
      echo "pyramid_registration_bench: unknown option $arg" >&2
      exit 2
      ;;
  esac
done

if ! command -v mrregister >/dev/null; then
  echo "pyramid_registration_bench: missing mrregister; install with: apt-get install mrtrix3" >&2
  exit 2
fi
if [ "$build" = 1 ]; then
  bash "$root/scripts/build.sh"
fi
bin="${VORN_BIN:-$root/build/bin}"
threads="${BENCH_THREADS:-$(nproc)}"
runs="${RUNS:-3}"
source "$root/bench/bench_timed.sh"

if [ -n "${BENCH_DIR:-}" ]; then
  work="$BENCH_DIR"
  mkdir -p "$work"
else
  work="$(mktemp -d "${TMPDIR:-/tmp}/vorn-pyramid-bench-XXXXXX")"
  trap 'rm -rf "$work"' EXIT
fi
cd "$work"
export ITK_GLOBAL_DEFAULT_NUMBER_OF_THREADS="$threads" OMP_NUM_THREADS="$threads" MRTRIX_NOSIGINT=1

echo "== phantom (96x96x60, 2 mm; rotation (4, -3, 5) deg, translation (3, -2.5, 4) mm)"
"$bin/VornRigidBench" phantom . >phantom.log 2>&1 || { cat phantom.log >&2; exit 1; }

ours_cmd=("$bin/VornPyramidBench" fixed.nii.gz moving.nii.gz ours.nii.gz)
peer_cmd=(mrregister moving.nii.gz fixed.nii.gz -type rigid -rigid theirs.txt -nthreads "$threads" -force -quiet)

median() { sort -g | sed -n "$(((runs + 1) / 2))p"; }
ours_times=()
peer_times=()
timed warmup_ours "${ours_cmd[@]}" >/dev/null
timed warmup_peer "${peer_cmd[@]}" >/dev/null
for _ in $(seq "$runs"); do
  read -r wall _ < <(timed ours "${ours_cmd[@]}")
  ours_times+=("$wall")
  read -r wall _ < <(timed peer "${peer_cmd[@]}")
  peer_times+=("$wall")
done
ours_wall=$(printf '%s\n' "${ours_times[@]}" | median)
peer_wall=$(printf '%s\n' "${peer_times[@]}" | median)

echo "== accuracy over the mask (mean mm, max mm, rotation deg)"
status=0
check() { # name mean max rotation
  printf '%-12s mean %8.4f mm  max %8.4f mm  rotation %8.4f deg' "$1" "$2" "$3" "$4"
  if awk -v a="$2" -v b="$3" -v c="$4" 'BEGIN { exit !(a <= 0.5 && b <= 1.0 && c <= 0.5) }'; then
    echo "  ok"
  else
    echo "  MISSED ($1 is off target: <= 0.5 mm mean, <= 1.0 mm max, <= 0.5 deg)"
    status=1
  fi
}
read -r mean worst rotation < <("$bin/VornRigidBench" ours . ours.nii.gz)
check wrapper "$mean" "$worst" "$rotation"
read -r mean worst rotation < <("$bin/VornRigidBench" mrtrix . theirs.txt)
check mrregister "$mean" "$worst" "$rotation"

echo "== timing: median of $runs runs after one warm-up, $threads threads"
ratio=$(awk -v a="$ours_wall" -v b="$peer_wall" 'BEGIN { printf "%.3f", a / b }')
printf '%-28s %8s s\n' "wrapper" "$ours_wall" "mrregister" "$peer_wall"
verdict=ok
awk -v r="$ratio" 'BEGIN { exit !(r <= 1.0) }' || { verdict=MISSED; status=1; }
printf '%-28s %8s    target <= 1.0 %s\n' "wall-time ratio ours/peer" "$ratio" "$verdict"
exit "$status"
