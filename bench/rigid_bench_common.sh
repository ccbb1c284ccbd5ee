# Shared by the rigid registration benchmarks (rigid_registration_vs_mrregister.sh,
# pyramid_registration_bench.sh; sourced, not run): one synthetic head and the
# same head under a known rigid map, registered by one of ours and by the
# peer's mrregister -type rigid, side by side.
#
# The data, made without download by VornRigidBench: a 96x96x60, 2 mm analytic
# head (scalp, brain, ventricles, asymmetric structures, soft edges) and the
# same head seen under a known rigid map (rotation (4, -3, 5) degrees about the
# centre, translation (3, -2.5, 4) mm), same contrast, float NIfTI, plus a
# foreground mask. Ours writes the moving image with its estimated placement as
# ours.nii.gz (its map: the output geometry o the input geometry^-1). The peer:
# mrregister moving.nii.gz fixed.nii.gz -type rigid -rigid theirs.txt (its
# matrix maps template points to moving points in RAS, read as LPS). Each
# tool's mean and max displacement error over the mask and its rotation error
# must reach <= 0.5 mm, <= 1.0 mm and <= 0.5 degrees, else the script names the
# tool and exits 1. Then the median wall-time ratio ours/mrregister of RUNS=3
# runs after one warm-up: target <= 1.0 (also exit 1 when missed). Exit 1 as
# well when the comparison cannot run (the peer missing, a run failing) or a
# compared value is empty or no number. Ours runs with its sampling seed fixed
# (VORN_REGISTRATION_SEED, default 1), so that reruns time the same work.
# The whole script runs pinned to the cores of CORES (a taskset list, default
# 0-3); BENCH_THREADS sets the threads of both (default: as many as those
# cores), BENCH_DIR the working folder (default: a temporary one); --no-build
# skips the build.
# Needs the peer: apt-get install mrtrix3

# rigid_bench <name> <our label> <our command ...> -- [script arguments ...]
# (<name> names the working folder; the options are bench_options'.)
# Our command registers moving.nii.gz onto fixed.nii.gz in the working folder
# and writes ours.nii.gz.
rigid_bench() {
  local name="$1" label="$2"
  shift 2
  local ours_cmd=()
  while [[ $# -gt 0 && "$1" != "--" ]]; do
    ours_cmd+=("$1")
    shift
  done
  [[ "${1:-}" == "--" ]] && shift

  source "$root/bench/bench_options.sh"
  bench_options "$@"
  source "$root/bench/bench_checks.sh"
  bench_pin 0-3 "$@"
  if ! command -v mrregister >/dev/null; then
    echo "$name: missing mrregister, nothing to compare with; install with: apt-get install mrtrix3" >&2
    exit 1
  fi
  bench_build
  local threads="${BENCH_THREADS:-$(nproc)}"
  runs="${RUNS:-3}"
  source "$root/bench/bench_timed.sh"

  local work
  if [ -n "${BENCH_DIR:-}" ]; then
    work="$BENCH_DIR"
    mkdir -p "$work"
  else
    work="$(mktemp -d "${TMPDIR:-/tmp}/vorn-$name-XXXXXX")"
    # shellcheck disable=SC2064 # the folder is fixed now
    trap "rm -rf '$work'" EXIT
  fi
  cd "$work"
  export ITK_GLOBAL_DEFAULT_NUMBER_OF_THREADS="$threads" OMP_NUM_THREADS="$threads" MRTRIX_NOSIGINT=1
  export VORN_REGISTRATION_SEED="${VORN_REGISTRATION_SEED:-1}"
  # A compared value must be a number: awk reads an empty one as 0, which passes.
  number() { [[ "$2" =~ ^-?[0-9]+([.][0-9]*)?([eE][-+]?[0-9]+)?$ ]] || { echo "$name: $1 is '$2', no number" >&2; exit 1; }; }

  echo "== phantom (96x96x60, 2 mm; rotation (4, -3, 5) deg, translation (3, -2.5, 4) mm)"
  "$bin/VornRigidBench" phantom . >phantom.log 2>&1 || { cat phantom.log >&2; exit 1; }

  local peer_cmd=(mrregister moving.nii.gz fixed.nii.gz -type rigid -rigid theirs.txt -nthreads "$threads" -force -quiet)
  median() { sort -g | sed -n "$(((runs + 1) / 2))p"; }
  local ours_times=() peer_times=() wall
  timed warmup_ours "${ours_cmd[@]}" >/dev/null
  timed warmup_peer "${peer_cmd[@]}" >/dev/null
  for _ in $(seq "$runs"); do
    read -r wall _ < <(timed ours "${ours_cmd[@]}")
    ours_times+=("$wall")
    read -r wall _ < <(timed peer "${peer_cmd[@]}")
    peer_times+=("$wall")
  done
  local ours_wall peer_wall
  ours_wall=$(printf '%s\n' "${ours_times[@]}" | median)
  peer_wall=$(printf '%s\n' "${peer_times[@]}" | median)
  number "$label wall time" "$ours_wall"
  number "mrregister wall time" "$peer_wall"

  echo "== accuracy over the mask (mean mm, max mm, rotation deg)"
  status=0
  check() { # name mean max rotation
    number "$1 mean error" "$2"
    number "$1 max error" "$3"
    number "$1 rotation error" "$4"
    printf '%-12s mean %8.4f mm  max %8.4f mm  rotation %8.4f deg' "$1" "$2" "$3" "$4"
    if awk -v a="$2" -v b="$3" -v c="$4" 'BEGIN { exit !(a <= 0.5 && b <= 1.0 && c <= 0.5) }'; then
      echo "  ok"
    else
      echo "  MISSED ($1 is off target: <= 0.5 mm mean, <= 1.0 mm max, <= 0.5 deg)"
      status=1
    fi
  }
  local mean worst rotation
  local scores
  scores=$("$bin/VornRigidBench" ours . ours.nii.gz) || { echo "$name: scoring $label failed" >&2; exit 1; }
  read -r mean worst rotation <<<"$scores"
  check "$label" "$mean" "$worst" "$rotation"
  scores=$("$bin/VornRigidBench" mrtrix . theirs.txt) || { echo "$name: scoring mrregister failed" >&2; exit 1; }
  read -r mean worst rotation <<<"$scores"
  check mrregister "$mean" "$worst" "$rotation"

  echo "== timing: median of $runs runs after one warm-up, $threads threads"
  local ratio verdict=ok
  ratio=$(awk -v a="$ours_wall" -v b="$peer_wall" 'BEGIN { if (b > 0) printf "%.3f", a / b }')
  number "wall-time ratio" "$ratio"
  printf '%-28s %8s s\n' "$label" "$ours_wall" "mrregister" "$peer_wall"
  awk -v r="$ratio" 'BEGIN { exit !(r <= 1.0) }' || { verdict=MISSED; status=1; }
  printf '%-28s %8s    target <= 1.0 %s\n' "wall-time ratio $label/peer" "$ratio" "$verdict"
  exit "$status"
}
