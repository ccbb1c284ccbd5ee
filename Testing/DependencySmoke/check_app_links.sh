#!/usr/bin/env bash
# Fails when one of the given programs loads a library a command-line app must
# not load: VTK rendering, interaction or testing, Qt, GL, X11, or the
# project's rendering, interaction and testing libraries and *Rendering
# companions.
set -uo pipefail
forbidden='lib(vtkRendering|vtkInteraction|vtkTesting|Qt|GL|X11|VornRendering|VornInteraction|VornTestingHelper|Vorn[A-Za-z]*Rendering)[^ ]*'
status=0
checked=0
for program in "$@"; do
  if ! out=$(ldd "$program" 2>&1); then
    echo "ldd failed on $program: $out"
    status=1
    continue
  fi
  checked=$((checked + 1))
  bad=$(grep -oE "$forbidden" <<<"$out" | sort -u | tr '\n' ' ')
  if [ -n "$bad" ]; then
    echo "$(basename "$program") loads $bad"
    status=1
  fi
done
echo "checked $checked programs"
[ "$checked" -gt 0 ] || status=1
exit $status
