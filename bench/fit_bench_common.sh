# Shared by the IVIM and kurtosis fit benchmarks (sourced, not run): the
# options, the working folder and the wall-clock measurement.
#   fit_bench_setup <name> <help lines> "$@"
# reads the options (sets build); fit_bench_enter <folder prefix> then builds and enters the working folder.
fit_bench_setup() {
  local name="$1" help_lines="$2" script="$0"
  shift 2
  build=1
  for arg in "$@"; do
    case "$arg" in
      --no-build) build=0 ;;
      -h | --help)
        sed -n "2,${help_lines}p" "$script" | sed 's/^# \{0,1\}//'
        exit 0
        ;;
      *)
        echo "$name: unknown option $arg" >&2
        exit 2
        ;;
    esac
  done
  bench_name="$name"
}

# Builds (unless --no-build), then makes and enters the working folder
# (BENCH_DIR, or a temporary one removed at exit).
fit_bench_enter() {
  local prefix="$1"
  if [ "$build" = 1 ]; then
    bash "$root/scripts/build.sh"
  fi
  bin="${VORN_BIN:-$root/build/bin}"
  if [ -n "${BENCH_DIR:-}" ]; then
    work="$BENCH_DIR"
    mkdir -p "$work"
  else
    work="$(mktemp -d "${TMPDIR:-/tmp}/$prefix-XXXXXX")"
    trap 'rm -rf "$work"' EXIT
  fi
  cd "$work"
  mkdir -p out
}

# Runs a command once and prints its wall time (s); a failure ends the script.
wall() {
  local start end
  start=$(date +%s.%N)
  "$@" >run.log 2>&1 || { echo "$bench_name: failed: $*" >&2; cat run.log >&2; exit 1; }
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", b - a }'
}

# Installs Debian packages (the peers are no dependencies of the project).
install_packages() {
  local sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get install -y "$@" >/dev/null
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
verdict() { awk -v r="$1" 'BEGIN { print (r <= 1.0 ? "ok" : "MISSED") }'; }
