#!/usr/bin/env python3
"""Finds file-local names that two sources of one plain unity batch share.

The libraries, plug-ins and apps compile their sources in batches that include
one source after the other at file scope (cmake/VornHelpers.cmake). Their
file-local names (anonymous namespaces, file-scope statics) then share the
unit. Two definitions with one signature do not compile; two with different
signatures do, as overloads, and a call may then quietly reach the other
file's function. This check lists every local name defined in more than one
source of a batch, whatever its signature (give one of them another name), and
every using-directive at namespace scope that reaches a
later source of its batch which does not have it itself (such a source must
come first, or its batch end before it). It fails when it finds no batch.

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


def namespace_scope(text):
    """(scopes, statement) for each statement of the stripped text that stands at
    namespace scope: scopes are the names of the namespaces around it ('' for an
    anonymous one; extern "C" blocks are left out)."""
    found, scopes, start = [], [], 0
    for i, c in enumerate(text):
        if c not in '{;}':
            continue
        statement = text[start:i].strip()
        start = i + 1
        at_namespace_scope = all(s is not None for s in scopes)
        if c == '}':
            if scopes:
                scopes.pop()
            continue
        if c == '{':
            head = re.match(r'(?:inline\s+)?namespace\b\s*([\w:]*)\s*$', statement)
            if at_namespace_scope and head:
                scopes.extend(head.group(1).split('::') if head.group(1) else [''])
                # a nested name (namespace a::b {) closes with one brace: keep the rest as one scope
                if head.group(1) and '::' in head.group(1):
                    names = scopes[-head.group(1).count('::') - 1:]
                    del scopes[-len(names):]
                    scopes.append('::'.join(names))
                continue
            if at_namespace_scope and re.match(r'extern\s*""\s*$', statement):
                scopes.append('extern')
                continue
            if at_namespace_scope and statement:
                found.append((list(scopes), statement))
            scopes.append(None)  # a class, function, enum or initialiser body
            continue
        if at_namespace_scope and statement:
            found.append((list(scopes), statement))
    return found


def read_source(path):
    with open(path, errors='replace') as f:
        return namespace_scope(strip_code(f.read()))


def local_names(path):
    """The names of the file's definitions that are its own (internal
    linkage): in an anonymous namespace, or declared static at namespace scope."""
    names = set()
    for scopes, statement in read_source(path):
        statement = re.sub(r'^(\[\[[^]]*\]\]\s*)+', '', statement)
        if '' in scopes:
            name = declared_name(statement)
        elif re.match(r'static\b', statement):
            name = declared_name(statement[len('static'):])
        else:
            continue
        if name:
            names.add(name)
    return names


def using_lines(path):
    """The file's using-directives at namespace scope, each with the namespaces
    around it: they reach every later source of a batch."""
    lines = set()
    for scopes, statement in read_source(path):
        if re.match(r'using\s+namespace\b', statement):
            scope = '::'.join(s for s in scopes if s != 'extern')
            lines.add(('namespace %s { %s; }' % (scope or '{anonymous}', ' '.join(statement.split())))
                      if scopes else ' '.join(statement.split()) + ';')
    return lines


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
    problems = ['%s: local name "%s" in %s' % (unit, name, ', '.join(files))
                for name, files in sorted(owners.items()) if len(files) > 1]
    earlier = {}
    for source in sources:
        own = using_lines(source)
        for line, origin in sorted(earlier.items()):
            if line not in own:
                problems.append('%s: "%s" of %s reaches %s' % (unit, line, origin, source))
        for line in own:
            earlier.setdefault(line, source)
    return problems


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
                 'static double Square(double x) { return x * x; }\n'
                 'namespace vorn\n{\n  static void Helper(int);\n}\n',
        'b.cpp': 'namespace vorn\n{\n  namespace\n  {\n    int Tr(int n, int m = Other(1))\n    {\n      return n;\n    }\n'
                 '    struct Limit;\n  }\n  static void Helper(double) {}\n}\nstatic float Square(float x);\n'
                 'void vorn::F() { int Named = 2; static int Kept = 0; using namespace std; }\n'
                 'struct S { static int Member; };\n'
                 'using namespace vorn::fibers;\nnamespace vorn\n{\n  using namespace itk;\n  using itk::Point;\n'
                 '  using Alias = int;\n}\n',
        'c.cpp': 'using namespace vorn::fibers;\nstatic int Member;\n',
        'd.cpp': 'int Plain(int);\n',
    }
    expected = ['"namespace vorn { using namespace itk; }" of b.cpp reaches c.cpp',
                '"namespace vorn { using namespace itk; }" of b.cpp reaches d.cpp',
                '"using namespace vorn::fibers;" of b.cpp reaches d.cpp',
                'local name "Helper"', 'local name "Limit"', 'local name "Square"', 'local name "Tr"']
    with tempfile.TemporaryDirectory() as d:
        unit_dir = os.path.join(d, 'x_unity')
        os.makedirs(unit_dir)
        for name, text in fixture.items():
            with open(os.path.join(d, name), 'w') as f:
                f.write(text)
        with open(os.path.join(unit_dir, 'unity_0.cpp'), 'w') as f:
            f.write(''.join('#include "../%s"\n' % name for name in sorted(fixture)))
        units, problems = check_tree(d)
        found = sorted(re.sub(r'^.*?: |%s/' % re.escape(d), '', re.sub(r' in .*$', '', p)) for p in problems)
        os.makedirs(os.path.join(d, 'none'))
        empty = check_tree(os.path.join(d, 'none'))
    if units != 1 or found != expected:
        print('check_local_names: self-test found\n  %s\nexpected\n  %s' % ('\n  '.join(found), '\n  '.join(expected)))
        return 1
    if empty[0] != 0:
        print('check_local_names: self-test read a batch where there is none')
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
    print('check_local_names: %d plain unity batches read, %d problems' % (units, len(problems)))
    if units == 0:
        print('check_local_names: no plain unity batch under %s: nothing was checked' % argv[1])
        return 1
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
