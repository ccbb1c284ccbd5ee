#!/usr/bin/env bash
# What a newcomer's first build costs: clones the current checkout (its
# committed state) into a temporary folder and runs scripts/build.sh there
# with ccache switched off, under /usr/bin/time. Prints the CPU time (user +
# system) and the wall time of the whole build, the ten slowest steps and the
# number of warnings in its log.
#
#   bash bench/build_time.sh [-j N] [--keep]
#
# -j N limits ninja's parallel jobs (default: ninja's own, all cores);
# --keep leaves the clone and its build behind (the folder is printed).
# A cold build takes several minutes of wall time and about 45 minutes of CPU time.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

jobs=""
keep=0
while [[ $# -gt 0 ]]; do
  case "$1" in
    -j) jobs="$2"; shift 2 ;;
    -j*) jobs="${1#-j}"; shift ;;
    --keep) keep=1; shift ;;
    -h|--help) sed -n '2,11p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "build_time.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done

if [[ ! -x /usr/bin/time ]]; then
  echo "build_time.sh: /usr/bin/time is missing (Debian package time)" >&2
  exit 1
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/vorn-build-time.XXXXXX")"
if [[ $keep -eq 0 ]]; then
  trap 'rm -rf "$work"' EXIT
fi
git clone --quiet --no-hardlinks "$root" "$work/src"
echo "build_time.sh: cold build of $(git -C "$work/src" rev-parse --short HEAD) in $work/src"

export CCACHE_DISABLE=1
if [[ -n "$jobs" ]]; then
  export CMAKE_BUILD_PARALLEL_LEVEL="$jobs"
fi
log="$work/build.log"
if ! /usr/bin/time -f '%e %U %S' -o "$work/time" bash "$work/src/scripts/build.sh" >"$log" 2>&1; then
  tail -n 40 "$log" >&2
  echo "build_time.sh: the build failed (log: $log)" >&2
  keep=1
  trap - EXIT
  exit 1
fi

read -r wall user sys <"$work/time"
steps=$(awk 'NR > 1' "$work/src/build/.ninja_log" | wc -l)
echo "steps: $steps"
echo "slowest steps (s):"
awk 'NR > 1 { printf "%8.1f  %s\n", ($2 - $1) / 1000, $4 }' "$work/src/build/.ninja_log" | sort -rn | awk 'NR <= 10'
# The compiler's warnings and moc's (the project's own code builds without any).
echo "warnings: $(grep -c 'warning:' "$log" || true)"
awk -v w="$wall" -v u="$user" -v s="$sys" 'BEGIN {
  printf "cpu_seconds %.0f (user %.0f + sys %.0f)\nwall_seconds %.0f\n", u + s, u, s, w }'
if [[ $keep -eq 1 ]]; then
  echo "kept: $work"
fi
