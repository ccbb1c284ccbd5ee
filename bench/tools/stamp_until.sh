#!/usr/bin/env bash
# stamp_until.sh <times file> <line> [--] <command ...>
# Runs the command with its standard output and error merged and passed on,
# and appends to <times file> the seconds from the start to the first output
# line that is exactly <line> ("none" when no line was), so that a benchmark
# can time a program's steps apart (its computation up to its last progress
# line, without the write after it). Exits with the command's status.
set -uo pipefail
times="$1" line="$2"
shift 2
[[ "${1:-}" == "--" ]] && shift
start=$EPOCHREALTIME
seen=none
while IFS= read -r text; do
  printf '%s\n' "$text"
  if [[ "$seen" == none && "$text" == "$line" ]]; then
    seen=$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.3f", b - a }')
  fi
done < <("$@" 2>&1)
wait $!
status=$?
echo "$seen" >> "$times"
exit "$status"
