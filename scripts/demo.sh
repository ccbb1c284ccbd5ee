#!/usr/bin/env bash
# Builds the project, then runs the demonstration pipeline stage by stage.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

bash scripts/build.sh
bin="$root/build/bin"
work="$(mktemp -d "${TMPDIR:-/tmp}/vorn-demo-XXXXXX")"
trap 'rm -rf "$work"' EXIT

fail() {
  echo "demo: $*" >&2
  exit 1
}

# Stage: logging. One smart record (with the process's time-stamp line), a
# warning, then a full-format line from a registered console back-end.
stage_logging() {
  echo "== logging self-check"
  "$bin/VornLogCheck" | tee "$work/log.txt"
  grep -Eq '^\[[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] [0-9:]{8} [0-9]{4} $' "$work/log.txt" || fail "no time-stamp line"
  grep -Eq '^[0-9]+\.[0-9]{3}\] demo started$' "$work/log.txt" || fail "no smart info line"
  grep -Eq '^![0-9]+\.[0-9]{3}! WARNING: demo warning$' "$work/log.txt" || fail "no smart warning line"
  grep -Eq '^WARN\|.{24} \|\|.*VornLogCheck\.cpp\([0-9]+\)\|main\|0\|main\|demo warning$' "$work/log.txt" ||
    fail "no full-format line"
}

stage_logging
echo "demo: all stages passed"
