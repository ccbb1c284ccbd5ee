#!/usr/bin/env bash
# Checks the README (its section "Using the toolkit") and the documents beside
# it in docs/ against the build.
#
#   check_readme.sh apps README.md APP_LIST
#     The README section's table of apps and the table of docs/development.md's
#     section "Programs of the demonstration, benchmarks and tests" name
#     exactly the programs of APP_LIST (one file name a line: every program
#     made with vorn_add_app), each once.
#   In both modes every relative link of README.md, docs/user-guide.md,
#   docs/development.md and bench/README.md names a file that exists.
#   check_readme.sh commands README.md APP_LIST BIN
#     The apps of the README section's first table answer --help; the
#     demonstration (scripts/demo.sh, into a temporary folder) writes the NIfTI
#     DWI with its FSL gradient files, and the ```sh blocks of the README
#     section, then those of docs/user-guide.md, run as written in that folder
#     with BIN on the PATH, each output file they name (-o) written; the same on
#     DIPY's small_64D (a real single-shell scan with jittered b-values).
set -euo pipefail

fail() {
  echo "check_readme: $*" >&2
  exit 1
}

mode="${1:-}"
readme="${2:-}"
list="${3:-}"
[ -f "$readme" ] || fail "no README at '$readme'"
[ -f "$list" ] || fail "no app list at '$list'"

root="$(cd "$(dirname "$readme")" && pwd)"
guide="$root/docs/user-guide.md"
development="$root/docs/development.md"
[ -f "$guide" ] || fail "no user guide at '$guide'"
[ -f "$development" ] || fail "no development guide at '$development'"

# The lines of a file's section "## <title>", up to the next "## " heading.
# (awk reads to the end: an early exit would end the writer of a pipe with
# SIGPIPE, which pipefail turns into a silent failure under load)
section_of() { # file title
  awk -v title="## $2" '$0 == title {on = 1; next} on && /^## / {on = 0} on' "$1"
}
section() {
  section_of "$readme" "Using the toolkit"
}
# The app names of table rows: the first cell, in backticks.
apps_of_rows() {
  # shellcheck disable=SC2016 # the backticks are the README's
  sed -n 's/^| *`\([A-Za-z0-9_]*\)` *|.*/\1/p'
}
[ -n "$(section)" ] || fail "$readme has no section \"## Using the toolkit\""
tools_title="Programs of the demonstration, benchmarks and tests"
[ -n "$(section_of "$development" "$tools_title")" ] || fail "$development has no section \"## $tools_title\""

# Every relative link of the README and the documents beside it names a file
# that is there (the documents move text between them).
for doc in "$readme" "$guide" "$development" "$root/bench/README.md"; do
  [ -f "$doc" ] || fail "no $doc"
  for target in $(grep -oE '\]\([^)#[:space:]]+' "$doc" | sed 's/^](//' | grep -v '^[a-z]*:' || true); do
    [ -e "$(dirname "$doc")/$target" ] || fail "$doc links to $target, which is not there"
  done
done

case "$mode" in
  apps)
    table=$({ section; section_of "$development" "$tools_title"; } | apps_of_rows | sort)
    built=$(sort -u "$list")
    missing=$(comm -23 <(echo "$built") <(echo "$table" | sort -u))
    stale=$(comm -13 <(echo "$built") <(echo "$table" | sort -u))
    twice=$(echo "$table" | uniq -d)
    [ -z "$missing" ] || echo "apps built but in neither table: $(paste -sd " " <<<"$missing")" >&2
    [ -z "$stale" ] || echo "apps in the tables that are not built: $(paste -sd " " <<<"$stale")" >&2
    [ -z "$twice" ] || echo "apps in the tables twice: $(paste -sd " " <<<"$twice")" >&2
    [ -z "$missing$stale$twice" ] ||
      fail "the tables of apps (README.md, docs/development.md) do not match the build ($list)"
    echo "check_readme: $(echo "$table" | wc -l) apps, each in one of the tables"
    ;;
  commands)
    bin="${4:-}"
    bin="$(cd "$bin" 2>/dev/null && pwd)" || fail "no program folder at '${4:-}'"
    tmp=$(mktemp -d)
    trap 'rm -rf "$tmp"' EXIT

    # The apps of the first table answer --help: their options, and the exit
    # code 0. The workbench reads --help before it needs a display.
    # (awk reads to the end: an early exit would end the writer of the pipe
    # with SIGPIPE, which pipefail turns into a silent failure under load)
    helped=$(section | awk '/^\|/ && !done {on = 1; print; next} on {done = 1}' | apps_of_rows)
    [ -n "$helped" ] || fail "the section has no table of apps"
    for app in $helped; do
      status=0
      QT_QPA_PLATFORM=offscreen timeout 60 "$bin/$app" --help >"$tmp/help.txt" 2>&1 || status=$?
      if [ "$status" -ne 0 ] || ! grep -q -- ' -' "$tmp/help.txt"; then
        cat "$tmp/help.txt" >&2
        fail "$app --help ended with $status without listing options"
      fi
    done
    echo "check_readme: the $(wc -w <<<"$helped") apps of the first table answer --help"

    if ! DEMO_OUT="$tmp/demo" VORN_BIN="$bin" bash "$root/scripts/demo.sh" --no-build >"$tmp/demo.log" 2>&1; then
      cat "$tmp/demo.log" >&2
      fail "the demonstration failed"
    fi
    sh_blocks() { awk '/^ *```sh$/ {on = 1; next} /^ *```$/ {on = 0} on {sub(/^ +/, ""); print}'; }
    section | sh_blocks >"$tmp/commands.sh"
    [ -s "$tmp/commands.sh" ] || fail "the README's section holds no \`\`\`sh block"
    sh_blocks <"$guide" >>"$tmp/commands.sh"
    data="$tmp/demo/nifti"
    for file in dwi.nii.gz dwi.bval dwi.bvec; do
      [ -s "$data/$file" ] || fail "the demonstration wrote no nifti/$file"
    done
    run_block() { # folder, what it holds
      # /usr/bin first after the apps: the python3 of the packages scripts/install-deps.sh installs.
      (cd "$1" && PATH="$bin:/usr/bin:$PATH" bash -euxo pipefail "$tmp/commands.sh") ||
        fail "a command of the README failed on $2 (above)"
      for file in $(grep -oE '(^|[[:space:]])-o [^[:space:]]+\.[a-z.]+' "$tmp/commands.sh" | awk '{print $2}'); do
        [ -s "$1/$file" ] || fail "the README's commands wrote no $file from $2"
      done
      echo "check_readme: the README's commands ran on $2"
    }
    run_block "$data" "the demonstration's NIfTI DWI"

    # A real scan as a converter hands it over: DIPY's small_64D (one shell
    # jittered over b = 987 ... 1003), its b = 0 vector "nan" cleaned to 0.
    small=$(/usr/bin/python3 -c 'import dipy.data as d; print(d.get_fnames("small_64D")[0])') ||
      fail "DIPY's small_64D not found (python3-dipy, scripts/install-deps.sh)"
    mkdir -p "$tmp/small64"
    gzip -c "$small" >"$tmp/small64/dwi.nii.gz"
    cp "${small%.nii}.bval" "$tmp/small64/dwi.bval"
    sed 's/[Nn][Aa][Nn]/0/g' "${small%.nii}.bvec" >"$tmp/small64/dwi.bvec"
    run_block "$tmp/small64" "DIPY's small_64D"
    ;;
  *)
    fail "usage: check_readme.sh apps|commands README.md APP_LIST [BIN]"
    ;;
esac
