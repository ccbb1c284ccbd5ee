#!/usr/bin/env bash
# Field inversion benchmark: the time per grid point of the registration
# framework's inverse field source (a near-identity affine, 20 search
# iterations per point) and of the field-by-field inversion (ITK's iterative
# inverse of that affine's field, 20 iterations), at 32^3, 64^3 and 96^3 grid
# points, and how the time grows with the grid. No peer tool does this work.
#
#   bench/field_inversion_bench.sh [--no-build]
#
# SIZES overrides the grid sizes (default "32 64 96"); BENCH_THREADS the ITK
# threads (default: all cores; the source's search runs in one thread).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

source "$root/bench/bench_options.sh"
bench_options "$@"
bench_build
bin="${VORN_BIN:-$root/build/bin}"
export ITK_GLOBAL_DEFAULT_NUMBER_OF_THREADS="${BENCH_THREADS:-$(nproc)}"

echo "== field inversion, 1 mm grid, 20 iterations"
printf '%8s %12s %16s %12s %16s\n' "grid" "source s" "source us/pt" "by-field s" "by-field us/pt"
"$bin/VornFieldInversionBench" ${SIZES:-32 64 96} | awk '
  { printf "%6d^3 %12.3f %16.3f %12.3f %16.3f\n", $1, $2, $3, $4, $5
    if (NR > 1) growth = growth sprintf("  %d^3 -> %d^3: points x%.1f, source x%.2f, by-field x%.2f\n",
                                        prev, $1, ($1 / prev) ^ 3, $2 / ps, $4 / pf)
    prev = $1; ps = $2; pf = $4 }
  END { print "== growth (time ratio against the point ratio; linear is equal)"; printf "%s", growth }'
