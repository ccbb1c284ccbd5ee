# The options every benchmark script that builds first takes (sourced, not run).
#
# bench_options "$@"
#   --no-build: skip scripts/build.sh (build=0, else build=1); -h, --help: print
#   the script's leading comment and exit 0; anything else is refused with exit
#   code 2.
# bench_build
#   Runs scripts/build.sh unless --no-build was given; needs $root.
bench_options() {
  local name arg
  name="$(basename "$0" .sh)"
  build=1
  for arg in "$@"; do
    case "$arg" in
      --no-build) build=0 ;;
      -h | --help)
        awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0"
        exit 0
        ;;
      *)
        echo "$name: unknown option $arg" >&2
        exit 2
        ;;
    esac
  done
}

bench_build() {
  if [ "$build" = 1 ]; then
    bash "$root/scripts/build.sh"
  fi
}
