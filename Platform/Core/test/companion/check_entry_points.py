#!/usr/bin/env python3
"""Checks that every companion entry point is declared once, where both sides see it.

A program or library finds a companion's entry point with VORN_COMPANION_FUNCTION or
VORN_COMPANION_INTERFACE, which take the pointer type and the name from the entry
point's extern "C" declaration. The compiler holds the companion's definition to that
declaration only where the defining source includes it: this check finds, for every
entry point named in the tree, the header that declares it and the source that
defines it, and fails when the source does not include the header, when the entry
point is declared in no header or in more than one, or when code looks up a
companion's function by a name and a type of its own (CompanionFunction<...>,
dlsym) instead.

  check_entry_points.py <source dir>        check the tree
  check_entry_points.py --self-test <c++>   show that the compiler refuses a
                                            definition that disagrees with the header
"""
import os
import re
import subprocess
import sys
import tempfile

USE = re.compile(r'VORN_COMPANION_FUNCTION\(\s*[^,()]+,\s*(\w+)\s*\)'
                 r'|VORN_COMPANION_INTERFACE\(\s*[^,()]+,\s*[^,()]+,\s*(\w+)\s*,')
RAW = re.compile(r'\bCompanionFunction\s*<|\bdetail::CompanionSymbol\b|\bdlsym\s*\(')
# The loader itself, and tests that look into the process on purpose.
RAW_ALLOWED = re.compile(r'(^|/)(vornCompanionLibrary\.(h|cpp)|test/.*|Testing/.*)$')


def sources(root):
    for folder, dirs, files in os.walk(root):
        dirs[:] = [d for d in dirs if not d.startswith('.') and not d.startswith('build')]
        for name in files:
            if name.endswith(('.h', '.hxx', '.cpp', '.cxx')):
                path = os.path.join(folder, name)
                with open(path, errors='replace') as f:
                    text = re.sub(r'//[^\n]*|/\*(?:.|\n)*?\*/', ' ', f.read())
                    # (the macros' own definitions name no entry point)
                    yield os.path.relpath(path, root), re.sub(r'#[ \t]*define[^\n]*(\\\n[^\n]*)*', ' ', text)


def declares(text, name):
    """Whether the text declares `name` as an extern "C" function (not defining it)."""
    for block in re.finditer(r'extern\s+"C"\s*(\{(?:[^{}]|\{[^{}]*\})*\}|[^;{]*[;{])', text):
        if re.search(r'\b%s\s*\([^;{]*\)\s*;' % name, block.group(0)):
            return True
    return False


def check_tree(root):
    files = dict(sources(root))
    problems, entries = [], set()
    for path, text in files.items():
        for match in USE.finditer(text):
            entries.add(match.group(1) or match.group(2))
        if RAW.search(text) and not RAW_ALLOWED.search(path):
            problems.append('%s: looks up a companion function by a name and type of its own '
                            '(use VORN_COMPANION_FUNCTION or VORN_COMPANION_INTERFACE)' % path)
    for name in sorted(entries):
        headers = [p for p, t in files.items() if p.endswith(('.h', '.hxx')) and declares(t, name)]
        definers = [p for p, t in files.items() if p.endswith(('.cpp', '.cxx'))
                    and re.search(r'\b%s\s*\([^;{]*\)\s*\{' % name, t)]
        if len(headers) != 1:
            problems.append('entry point %s: declared extern "C" in %s header(s)%s' % (
                name, len(headers), (': ' + ', '.join(headers)) if headers else ''))
            continue
        header = os.path.basename(headers[0])
        if not definers:
            problems.append('entry point %s: no source defines it' % name)
        for definer in definers:
            if not re.search(r'#\s*include\s*["<]([^">]*/)?%s[">]' % re.escape(header), files[definer]):
                problems.append('entry point %s: %s defines it without including %s, where it is declared'
                                % (name, definer, headers[0]))
    return entries, problems


def self_test(compiler):
    header = 'struct Request { int n; };\nextern "C" int vornProbeEntry(const Request &request);\n'
    cases = {
        'agrees': ('extern "C" int vornProbeEntry(const Request &request) { return request.n; }\n', True),
        'another parameter': ('extern "C" int vornProbeEntry(Request request) { return request.n; }\n', False),
        'another result': ('extern "C" long vornProbeEntry(const Request &request) { return request.n; }\n', False),
    }
    failures = 0
    with tempfile.TemporaryDirectory() as d:
        with open(os.path.join(d, 'vornProbeEntry.h'), 'w') as f:
            f.write(header)
        for what, (definition, compiles) in cases.items():
            source = os.path.join(d, 'companion.cpp')
            with open(source, 'w') as f:
                f.write('#include "vornProbeEntry.h"\n' + definition)
            result = subprocess.run([compiler, '-std=c++17', '-fsyntax-only', source],
                                    stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
            if (result.returncode == 0) != compiles:
                print('check_entry_points: self-test "%s": the compiler %s' % (
                    what, 'refused it:\n' + result.stdout if compiles else 'took it'))
                failures += 1
        # the tree check on a small tree: one source defines without the header
        os.makedirs(os.path.join(d, 'tree'))
        tree = {
            'vornProbeEntry.h': header,
            'caller.cpp': '#include "vornProbeEntry.h"\nint F(Request r) { return VORN_COMPANION_FUNCTION("L", vornProbeEntry)(r); }\n',
            'good.cpp': '#include "vornProbeEntry.h"\nextern "C" int vornProbeEntry(const Request &r) { return r.n; }\n',
            'bad.cpp': 'struct Request;\nextern "C" int vornProbeEntry(const Request &r) { return 0; }\n',
            'raw.cpp': 'void *G() { return dlsym(nullptr, "x"); }\n',
        }
        for name, text in tree.items():
            with open(os.path.join(d, 'tree', name), 'w') as f:
                f.write(text)
        entries, problems = check_tree(os.path.join(d, 'tree'))
        expected = ['entry point vornProbeEntry: bad.cpp defines it without including vornProbeEntry.h, where it is declared',
                    'raw.cpp: looks up a companion function by a name and type of its own '
                    '(use VORN_COMPANION_FUNCTION or VORN_COMPANION_INTERFACE)']
        if entries != {'vornProbeEntry'} or sorted(problems) != sorted(expected):
            print('check_entry_points: self-test of the tree check found %s' % problems)
            failures += 1
    return 1 if failures else 0


def main(argv):
    if len(argv) == 3 and argv[1] == '--self-test':
        return self_test(argv[2])
    if len(argv) != 2 or not os.path.isdir(argv[1]):
        print(__doc__.strip().splitlines()[-3].strip())
        return 2
    entries, problems = check_tree(argv[1])
    for problem in problems:
        print(problem)
    print('check_entry_points: %d companion entry points, %d problems' % (len(entries), len(problems)))
    if not entries:
        print('check_entry_points: no entry point found: nothing was checked')
        return 1
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
