#!/usr/bin/env bash
# Compiles every source that the build compiles inside a unity batch on its own,
# with its target's flags, front end only (-fsyntax-only: no code is generated): an
# include that a source lacks but a batch neighbour supplies shows here. The
# sources compiled alone in the build are checked by the build itself.
# Needs the batches and the generated Qt files of build/ (scripts/build.sh);
# configures build-nobatch/ with the batches off for the compile commands. Prints
# the CPU time it took; CMAKE_BUILD_PARALLEL_LEVEL compiles that many at once
# (default: one a core).
#   check-without-batches.sh [folder...]   only the sources below these folders
#                                          (relative to the checkout; default all)
# Every batched source alone costs about 3 300 s of CPU time (706 sources, 4.7 s
# a source); CI checks the lean libraries the apps load (the core, the logging
# library, the tractogram library): 181 sources, 576 s of CPU time.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

[ -d build ] || { echo "no build/: run scripts/build.sh first"; exit 1; }
cmake -S . -B build-nobatch -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORN_UNITY_BUILD=OFF \
  -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null

list="$(mktemp)"
trap 'rm -f "$list"' EXIT
python3 - "$root" "$@" >"$list" <<'PY'
import json, os, re, shlex, sys
root = sys.argv[1]
folders = [os.path.join(root, f.rstrip('/')) + '/' for f in sys.argv[2:]]
batched = set()
for folder, _, files in os.walk(os.path.join(root, 'build')):
    if folder.endswith('_unity'):
        for name in files:
            if re.match(r'unity_\d+\.cpp$', name):
                with open(os.path.join(folder, name)) as f:
                    for source in re.findall(r'#include "([^"]+\.c(?:pp|xx))"', f.read()):
                        batched.add(os.path.normpath(os.path.join(folder, source)))
if not batched:
    sys.exit('no unity batch under build/: nothing to check')
with open(os.path.join(root, 'build-nobatch', 'compile_commands.json')) as f:
    commands = json.load(f)
seen = 0
for entry in commands:
    source = os.path.normpath(os.path.join(entry['directory'], entry['file']))
    if source not in batched or (folders and not any(source.startswith(f) for f in folders)):
        continue
    seen += 1
    words = shlex.split(entry['command'])
    # front end only: no object, no dependency file
    keep, skip = [], False
    for word in words:
        if skip:
            skip = False
            continue
        if word in ('-o', '-MF', '-MT', '-MQ'):
            skip = True
            continue
        if word in ('-MD', '-MMD'):
            continue
        # the forms and moc output that sources include: build/'s, made by its build
        if '_autogen' in word:
            word = word.replace(os.path.join(root, 'build-nobatch') + '/', os.path.join(root, 'build') + '/')
        keep.append(word)
    print(json.dumps({'directory': entry['directory'], 'file': source, 'args': keep + ['-fsyntax-only']}))
sys.stderr.write('%d batched sources, %d of them compiled alone\n' % (len(batched), seen))
PY

start=$(date +%s)
failed=0
python3 - "$list" <<'PY' || failed=1
import json, os, subprocess, sys
from concurrent.futures import ThreadPoolExecutor
entries = [json.loads(line) for line in open(sys.argv[1])]
def run(entry):
    result = subprocess.run(entry['args'], cwd=entry['directory'], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            text=True)
    return entry['file'], result.returncode, result.stdout
failures = 0
with ThreadPoolExecutor(max_workers=int(os.environ.get('CMAKE_BUILD_PARALLEL_LEVEL') or os.cpu_count())) as pool:
    for source, code, output in pool.map(run, entries):
        if code != 0 or output.strip():
            print('== %s' % source)
            print(output, end='')
        failures += code != 0
import resource
used = resource.getrusage(resource.RUSAGE_CHILDREN)
print('compiled alone: %.0f s CPU time (user %.0f + sys %.0f)' % (used.ru_utime + used.ru_stime, used.ru_utime, used.ru_stime))
print('%d passed, %d failed' % (len(entries) - failures, failures))
sys.exit(1 if failures else 0)
PY
end=$(date +%s)
echo "compiled alone in $((end - start)) s wall"
exit $failed
