# The checks every benchmark script shares (sourced, not run): a figure that
# is missing or no number fails, a missed target fails, a comparison whose
# peer, tool or file is missing fails; each failure is named and the script
# ends with exit status 1 at bench_finish (a missing tool ends it at once).
#
# bench_need <command or path>...
#   Every command on PATH (or executable path) or exit 1 naming the missing ones.
# bench_need_file <file>...
#   Every file present and not empty, or exit 1 naming the missing ones.
# bench_is_number <value>
#   Status 0 for a finite decimal number (1, -0.5, 2.5e-3), 1 for anything else
#   (empty, "nan", "inf", "1.2.3", "12 s").
# bench_number <name> <value>
#   A value that is no number is recorded as a failure.
# bench_check <name> <value> <op> <limit>
#   Prints "name value target op limit ok" (or MISSED); op is <=, <, >= or >.
#   A missed target, or a value or limit that is no number, is a failure.
#   Both return 0 (under set -e too): the failures wait for bench_finish.
# bench_ratio <a> <b> [<decimals, default 3>]
#   Prints a / b, or nothing when either is no number or b is not above 0 (so
#   that a check of it fails as "no number").
# bench_fail <reason>
#   Records a failure.
# bench_finish [<name>]
#   Lists the failures and exits 1 when there were any; returns 0 otherwise.
# bench_pin <default cores> "$@"
#   Runs the whole script again, once, pinned to the processors of CORES (a
#   taskset list, else the default): both tools on the same cores, the thread
#   counts following them. Without taskset the comparison cannot run (exit 1).
#
# BENCH_BREAK=empty (a documented bench option) empties every figure handed
# to bench_number and bench_check on purpose, to show that a comparison whose
# output is lost makes the script exit 1.
bench_failures=()

bench_fail() {
  bench_failures+=("$*")
  echo "FAILED: $*" >&2
}

bench_need() {
  local tool missing=()
  for tool in "$@"; do
    if [[ "$tool" == */* ]]; then
      [ -x "$tool" ] || missing+=("$tool")
    else
      command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
    fi
  done
  if [ "${#missing[@]}" -gt 0 ]; then
    echo "$(basename "$0" .sh): the comparison cannot run, missing: ${missing[*]}" >&2
    exit 1
  fi
}

bench_need_file() {
  local file missing=()
  for file in "$@"; do
    [ -s "$file" ] || missing+=("$file")
  done
  if [ "${#missing[@]}" -gt 0 ]; then
    echo "$(basename "$0" .sh): the comparison cannot run, missing or empty: ${missing[*]}" >&2
    exit 1
  fi
}

bench_is_number() {
  [[ "$1" =~ ^[+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]+)?$ ]] &&
    awk -v v="$1" 'BEGIN { exit !(v + 0 == v + 0 && v + 0 < 1e300 && v + 0 > -1e300) }'
}

bench_ratio() {
  bench_is_number "$1" && bench_is_number "$2" &&
    awk -v a="$1" -v b="$2" -v d="${3:-3}" 'BEGIN { if (b > 0) printf "%.*f", d, a / b }' || true
}

# The figure as BENCH_BREAK has it.
bench_broken() {
  [ "${BENCH_BREAK:-}" = empty ] && echo "" || echo "$1"
}

bench_number() {
  local value
  value="$(bench_broken "$2")"
  bench_is_number "$value" || bench_fail "$1: no number (\"$value\")"
  return 0
}

bench_check() {
  local name="$1" value op="$3" limit="$4" verdict
  value="$(bench_broken "$2")"
  if ! bench_is_number "$value" || ! bench_is_number "$limit"; then
    printf '%-40s %10s   target %s %-8s %s\n' "$name" "\"$value\"" "$op" "$limit" "NO NUMBER"
    bench_fail "$name: no number (\"$value\", target $op $limit)"
    return 0
  fi
  case "$op" in
    '<=' | '<' | '>=' | '>') ;;
    *)
      bench_fail "$name: unknown comparison $op"
      return 0
      ;;
  esac
  if awk -v v="$value" -v t="$limit" -v op="$op" \
    'BEGIN { exit !(op == "<=" ? v <= t : op == "<" ? v < t : op == ">=" ? v >= t : v > t) }'; then
    verdict=ok
  else
    verdict=MISSED
  fi
  printf '%-40s %10s   target %s %-8s %s\n' "$name" "$value" "$op" "$limit" "$verdict"
  [ "$verdict" = ok ] || bench_fail "$name: $value, target $op $limit"
  return 0
}

bench_finish() {
  local name="${1:-$(basename "$0" .sh)}"
  if [ "${#bench_failures[@]}" -gt 0 ]; then
    echo "$name: ${#bench_failures[@]} check(s) failed:" >&2
    printf '  %s\n' "${bench_failures[@]}" >&2
    exit 1
  fi
  echo "$name: every check passed"
}

bench_pin() {
  local default=$1
  shift
  [ -z "${VORN_BENCH_PINNED:-}" ] || return 0
  command -v taskset >/dev/null || { echo "$(basename "$0" .sh): the comparison cannot run, missing: taskset" >&2; exit 1; }
  VORN_BENCH_PINNED=1 exec taskset -c "${CORES:-$default}" bash "$0" "$@"
}
