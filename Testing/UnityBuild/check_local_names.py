#!/usr/bin/env python3
"""Finds file-local names that two sources of one plain unity batch share.

The libraries, plug-ins and apps compile their sources in batches that include
one source after the other at file scope (cmake/VornHelpers.cmake). Their
file-local names (anonymous namespaces, file-scope statics) then share the
unit. Two definitions with one signature do not compile; two with different
signatures do, as overloads, and a call may then quietly reach the other
file's function. This check lists every local name defined in more than one
source of a batch, whatever its signature; give one of them another name.

  check_local_names.py <build dir>     check every generated plain batch
  check_local_names.py --self-test     check the check on a small fixture
"""
import os
import re
import sys
import tempfile

KEYWORDS = {"if", "for", "while", "switch", "return", "sizeof", "alignof", "decltype", "static_assert",
            "operator", "catch", "const", "noexcept", "override", "final", "throw", "new", "delete"}


def strip_code(text):
    """The text without comments, literals, preprocessor lines and template headers."""
    text = re.sub(r'R"([^(\s]*)\((?:.|\n)*?\)\1"', '""', text)
    text = re.sub(r'//[^\n]*|/\*(?:.|\n)*?\*/', ' ', text)
    text = re.sub(r'"(?:\\.|[^"\\\n])*"', '""', text)
    text = re.sub(r"'(?:\\.|[^'\\\n])+'", "' '", text)
    text = re.sub(r'(?m)^[ \t]*#.*(?:\\\n.*)*$', ' ', text)
    out, i = [], 0
    for m in re.finditer(r'\btemplate\s*<', text):
        if m.start() < i:
            continue
        out.append(text[i:m.start()])
        depth, j = 1, m.end()
        while j < len(text) and depth:
            depth += {'<': 1, '>': -1}.get(text[j], 0)
            j += 1
        i = j
    out.append(text[i:])
    return ''.join(out)


def statements(block):
    """The statements at the top level of block (text inside one pair of braces)."""
    result, depth, start = [], 0, 0
    for k, c in enumerate(block):
        if c == '{':
            if depth == 0:
                result.append(block[start:k])
            depth += 1
        elif c == '}':
            depth -= 1
            if depth == 0:
                start = k + 1
        elif c == ';' and depth == 0:
            result.append(block[start:k])
            start = k + 1
    result.append(block[start:])
    return [s.strip() for s in result if s.strip()]


def declared_name(statement):
    if re.match(r'(using\s+namespace|using\s+[\w:]+::\w+$|namespace|friend|return|public|private|protected)\b',
                statement):
        return None
    m = re.match(r'using\s+(\w+)\s*=', statement)
    if m:
        return m.group(1)
    m = re.search(r'\b(?:struct|class|union|enum(?:\s+class)?)\s+(\w+)', statement)
    if m and '(' not in statement.split(m.group(0))[0]:
        return m.group(1)
    head = re.split(r'=|\[|\{', statement, maxsplit=1)[0]
    if '(' in head:
        names = [n for n in re.findall(r'(\w+)\s*\(', head) if n not in KEYWORDS]
        return names[0] if names else None
    names = [n for n in re.findall(r'\w+', head) if n not in KEYWORDS]
    return names[-1] if len(names) > 1 else None


def local_names(path):
    with open(path, errors='replace') as f:
        text = strip_code(f.read())
    names = set()
    for m in re.finditer(r'\bnamespace\s*\{', text):
        depth, j = 1, m.end()
        while j < len(text) and depth:
            depth += {'{': 1, '}': -1}.get(text[j], 0)
            j += 1
        for statement in statements(text[m.end():j - 1]):
            name = declared_name(statement)
            if name:
                names.add(name)
    for statement in statements(text):
        if re.match(r'static\b', statement):
            name = declared_name(statement[len('static'):])
            if name:
                names.add(name)
    return names


def check_unit(unit):
    with open(unit) as f:
        text = f.read()
    if 'namespace vorn_unit_' in text:  # a test batch: every source in a namespace of its own
        return None
    sources = [os.path.normpath(os.path.join(os.path.dirname(unit), p))
               for p in re.findall(r'#include "([^"]+\.c(?:pp|xx))"', text)]
    owners = {}
    for source in sources:
        for name in local_names(source):
            owners.setdefault(name, []).append(source)
    return ['%s: local name "%s" in %s' % (unit, name, ', '.join(files))
            for name, files in sorted(owners.items()) if len(files) > 1]


def check_tree(build_dir):
    problems, units = [], 0
    for root, _, files in os.walk(build_dir):
        if root.endswith('_unity'):
            for name in sorted(files):
                if re.match(r'unity_\d+\.cpp$', name):
                    found = check_unit(os.path.join(root, name))
                    if found is not None:
                        units += 1
                        problems += found
    return units, problems


def self_test():
    fixture = {
        'a.cpp': 'namespace\n{\n  QString Tr(const char *t)\n  {\n    return "{";\n  }\n'
                 '  template <class T>\n  T *Named(int x) { return nullptr; }\n  const int Limit = 3;\n}\n'
                 'static double Square(double x) { return x * x; }\n',
        'b.cpp': 'namespace vorn\n{\n  namespace\n  {\n    int Tr(int n, int m = Other(1))\n    {\n      return n;\n    }\n'
                 '    struct Limit;\n  }\n}\nstatic float Square(float x);\nvoid vorn::F() { int Named = 2; }\n',
    }
    with tempfile.TemporaryDirectory() as d:
        unit_dir = os.path.join(d, 'x_unity')
        os.makedirs(unit_dir)
        for name, text in fixture.items():
            with open(os.path.join(d, name), 'w') as f:
                f.write(text)
        with open(os.path.join(unit_dir, 'unity_0.cpp'), 'w') as f:
            f.write('#include "../a.cpp"\n#include "../b.cpp"\n')
        found = sorted(re.search(r'"(\w+)"', p).group(1) for p in check_tree(d)[1])
    if found != ['Limit', 'Square', 'Tr']:
        print('check_local_names: self-test found %s, expected Limit, Square, Tr' % found)
        return 1
    return 0


def main(argv):
    if argv[1:] == ['--self-test']:
        return self_test()
    if len(argv) != 2 or not os.path.isdir(argv[1]):
        print(__doc__.strip().splitlines()[-2].strip())
        return 2
    units, problems = check_tree(argv[1])
    for p in problems:
        print(p)
    print('check_local_names: %d plain unity batches read, %d shared local names' % (units, len(problems)))
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
