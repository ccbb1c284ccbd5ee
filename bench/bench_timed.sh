# Sourced by the benchmark scripts.
# Runs a command with its output in <label>.log in the current folder; prints "wall CPU"
# (user + system) in seconds. A failed command shows its log and ends the script.
timed() {
  local label=$1 times
  shift
  if ! times=$( { TIMEFORMAT='%R %U %S'; time "$@" >"$label.log" 2>&1; } 2>&1 ); then
    echo "$label failed:" >&2
    cat "$label.log" >&2
    exit 1
  fi
  awk '{ printf "%.3f %.3f\n", $1, $2 + $3 }' <<<"$times"
}
