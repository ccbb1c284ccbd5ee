#!/usr/bin/python3
"""Seeded mutants of a VTK XML poly data tractogram (.fib) through the app that
reads it, VornFiberStatistics, each run under a time limit.

The seeds are ASCII VTK XML files of a few fibres with weights, laid out as
the toolkit writes them and in other layouts the format allows (values
across lines, tabs). Each mutant changes what a damaged or hand-edited file
changes: a digit, a blank inside a number, a value dropped or doubled, a
count attribute, the names of the connectivity and offsets arrays swapped,
a byte of the markup.

- no run is ended by a signal or the time bound (many times the seeds' own
  run: a kill means a hang);
- a mutant the app reads gives what the file holds when read as the format
  defines it (here, independently: the markup by Python's XML parser, each
  array's values counted and checked against the counts the piece declares):
  the same fibre count, point count, mean length and weights (an array's
  inline data begin after the first '>' of its tag, as VTK's reader takes
  them, whatever quotes it stands in); a mutant that
  reading refuses must not be read, and one it reads must not be refused;
- a refusal is exit code 1 and one line naming the file.
A mutant that fails a check is kept in the work folder, which then stays.

Usage: vorn_fuzz_vtk_xml_fib.py <folder of the built apps> [<mutants>]
VORN_FUZZ_SEED sets the random choices (default: CI's).
Exit code 0 when every check holds; each failed check is printed.
"""

import math
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ET

APPS = sys.argv[1]
MUTANTS = int(sys.argv[2]) if len(sys.argv) > 2 else 240
SEED = int(os.environ.get("VORN_FUZZ_SEED", "20261228"))
WORK = tempfile.mkdtemp(prefix="vorn-fuzz-vtk-xml-")

FIBRES = [[(10.0, 12.0, 14.0), (14.0, 12.5, 15.0), (18.25, 13.0, 17.0), (22.0, 16.0, 18.0)],
          [(30.0, 20.0, 10.0), (28.0, 24.0, 12.5), (27.0, 29.0, 15.0)],
          [(15.0, 30.0, 20.0), (16.0, 30.0, 24.0)]]
WEIGHTS = [0.5, 2.0, 1.25]


def seed(separator=" ", line_every=None):
    points = [c for f in FIBRES for p in f for c in p]
    connectivity = list(range(len(points) // 3))
    offsets, end = [], 0
    for f in FIBRES:
        end += len(f)
        offsets.append(end)

    def values(vs):
        texts = [("%g" % v) for v in vs]
        if line_every:
            return "\n".join(separator.join(texts[i:i + line_every]) for i in range(0, len(texts), line_every))
        return separator.join(texts)

    return ('<?xml version="1.0"?>\n'
            '<VTKFile type="PolyData" version="0.1" byte_order="LittleEndian">\n'
            '  <PolyData>\n'
            '    <Piece NumberOfPoints="%d" NumberOfVerts="0" NumberOfLines="%d" NumberOfStrips="0" '
            'NumberOfPolys="0">\n'
            '      <CellData>\n'
            '        <DataArray type="Float32" Name="FIBER_WEIGHTS" format="ascii">%s</DataArray>\n'
            '      </CellData>\n'
            '      <Points>\n'
            '        <DataArray type="Float32" Name="Points" NumberOfComponents="3" format="ascii">\n%s\n'
            '        </DataArray>\n'
            '      </Points>\n'
            '      <Lines>\n'
            '        <DataArray type="Int64" Name="connectivity" format="ascii">%s</DataArray>\n'
            '        <DataArray type="Int64" Name="offsets" format="ascii">%s</DataArray>\n'
            '      </Lines>\n'
            '    </Piece>\n'
            '  </PolyData>\n'
            '</VTKFile>\n') % (len(points) // 3, len(FIBRES), values(WEIGHTS), values(points),
                               values(connectivity), values(offsets))


# The array types of the format, with the range of the whole-number ones.
WHOLE_TYPES = {"Int8": (-2 ** 7, 2 ** 7 - 1), "UInt8": (0, 2 ** 8 - 1), "Int16": (-2 ** 15, 2 ** 15 - 1),
               "UInt16": (0, 2 ** 16 - 1), "Int32": (-2 ** 31, 2 ** 31 - 1), "UInt32": (0, 2 ** 32 - 1),
               "Int64": (-2 ** 63, 2 ** 63 - 1), "UInt64": (0, 2 ** 64 - 1)}
REAL_TYPES = ("Float32", "Float64")
WHOLE = r"[-+]?[0-9]+"
REAL = r"[-+]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][-+]?[0-9]+)?"


class Open(Exception):
    """A file of which either reading is right: an array of strings or bits,
    which a tractogram does not hold and the format's readers take apart
    differently."""


def reading(text):
    """What the file holds read as the format defines it: (fibres, points,
    mean length, sorted weights or None); None where it is refused, OPEN
    where either is right."""
    try:
        return strict_reading(text)
    except Open:
        return OPEN


OPEN = "open"


def inline_tags_end_early(text):
    """Whether the start tag of an array whose data stand inline holds a '>'
    in an attribute value: the format's reader takes the data to begin after
    the first '>' of the tag, whatever quotes it stands in, so such an array
    holds the rest of its tag as data."""
    for start in re.finditer(r"<DataArray\b", text):
        quote, early, at = None, False, start.end()
        for at in range(start.end(), len(text)):
            c = text[at]
            if quote:
                early = early or c == ">"
                quote = None if c == quote else quote
            elif c in "\"'":
                quote = c
            elif c == ">":
                break
        if early and not re.search(r"\bformat\s*=\s*[\"']appended[\"']", text[start.start():at]):
            return True
    return False


def strict_reading(text):
    if inline_tags_end_early(text):
        return None
    try:
        root = ET.fromstring(text.encode("latin-1"))
    except ET.ParseError as error:
        # A name with an undeclared prefix is well-formed XML, but not by
        # Python's parser, which weighs namespaces.
        if "unbound prefix" in str(error):
            raise Open()
        return None
    except ValueError:
        return None
    if root.tag != "VTKFile" or root.get("type") != "PolyData" or \
            root.get("byte_order", "LittleEndian") not in ("LittleEndian", "BigEndian"):
        return None
    pieces = root.findall("./PolyData/Piece")
    if len(pieces) != 1:
        return None
    piece = pieces[0]

    def count(name):
        v = piece.get(name, "0")
        return int(v) if re.fullmatch(r"[0-9]{1,10}", v) else None

    n_points = count("NumberOfPoints")
    kinds = ["Verts", "Lines", "Strips", "Polys"]
    n_cells = {k: count("NumberOf" + k) for k in kinds}
    if n_points is None or None in n_cells.values():
        return None

    def array_values(array, integer=False, named=False):
        """The values of an array as its type reads them (whole numbers in
        the type's range); None where a value is none. An array that must
        hold whole numbers (integer: cell ids) may have a real type whose
        values are whole (VTK's reader takes them); with a fraction it is
        open. A data array (named) must have a name."""
        kind = array.get("type")
        if kind in ("String", "Bit"):
            raise Open()
        if array.get("format") != "ascii" or (named and array.get("Name") is None) or \
                (kind not in WHOLE_TYPES and kind not in REAL_TYPES):
            return None
        out = []
        for token in (array.text or "").split():
            # Python's own parsers take more ("1_0", "infinity") than a number.
            if not re.fullmatch(WHOLE if kind in WHOLE_TYPES else REAL, token):
                return None
            out.append(int(token) if kind in WHOLE_TYPES else float(token))
            if kind in WHOLE_TYPES and not WHOLE_TYPES[kind][0] <= out[-1] <= WHOLE_TYPES[kind][1]:
                return None
        if integer and kind in REAL_TYPES:
            if any(not math.isfinite(v) or v != int(v) for v in out):
                raise Open()
            out = [int(v) for v in out]
        return out

    def components(array):
        v = array.get("NumberOfComponents", "1")
        return int(v) if re.fullmatch(r"[0-9]{1,10}", v) else None

    arrays = piece.findall("./Points/DataArray")
    if not arrays or components(arrays[0]) != 3:
        return None
    coordinates = array_values(arrays[0])
    if coordinates is None or len(coordinates) != 3 * n_points:
        return None
    points = [tuple(coordinates[3 * i:3 * i + 3]) for i in range(n_points)]
    if any(not math.isfinite(c) or abs(c) > 1e6 for p in points for c in p):
        return None

    fibres = []
    for kind in kinds:
        section = piece.find("./" + kind)
        if section is None:
            if n_cells[kind]:
                return None
            continue
        named = {a.get("Name"): a for a in section.findall("./DataArray")}
        if "offsets" not in named or "connectivity" not in named:
            if n_cells[kind]:
                return None
            continue
        offsets = array_values(named["offsets"], True)
        connectivity = array_values(named["connectivity"], True)
        if offsets is None or connectivity is None or len(offsets) != n_cells[kind]:
            return None
        if any(b < a for a, b in zip([0] + offsets, offsets)) or (offsets and offsets[-1] != len(connectivity)):
            return None
        if not offsets and connectivity:
            return None
        start = 0
        for end in offsets:
            ids = connectivity[start:end]
            # A line that names a point the piece does not hold is no fibre
            # (the bundle drops it, with a warning).
            fibres.append([points[i] for i in ids] if all(0 <= i < n_points for i in ids) else [])
            start = end

    weights = None
    for array in piece.findall("./CellData/DataArray"):
        values = array_values(array, named=True)
        if values is None or len(values) != components(array) * sum(n_cells.values()):
            return None
        if array.get("Name") == "FIBER_WEIGHTS" and array.get("type") == "Float32" and components(array) == 1:
            weights = sorted(values)
    for array in piece.findall("./PointData/DataArray"):
        values = array_values(array, named=True)
        if values is None or components(array) is None or len(values) != components(array) * n_points:
            return None

    # The fibre bundle drops empty cells and those it cannot take; a bundle
    # whose fibre count changes so has weights 1.
    kept = [f for f in fibres if f]
    if len(kept) != len(fibres) and weights is not None:
        weights = [1.0] * len(kept)
    fibres = kept
    lengths = [sum(math.dist(f[j], f[j + 1]) for j in range(len(f) - 1)) for f in fibres]
    mean = sum(lengths) / len(lengths) if lengths else 0.0
    return len(fibres), sum(len(f) for f in fibres), mean, weights


def app_reading(path, time_limit):
    """The app's statistics of the file: ("read", values), ("refused", message)
    or ("failed", why)."""
    out = os.path.join(WORK, "stats.txt")
    if os.path.exists(out):
        os.remove(out)
    try:
        result = subprocess.run([os.path.join(APPS, "VornFiberStatistics"), "-i", path, "-o", out],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=time_limit)
    except subprocess.TimeoutExpired:
        return "failed", "killed by the time bound of %g s (a hang)" % time_limit
    if result.returncode < 0:
        return "failed", "ended by signal %d" % -result.returncode
    if result.returncode != 0:
        # The log's records (time-stamped, "[...] text") are not the refusal.
        lines = [line for line in (result.stdout + result.stderr).decode("utf-8", "replace").splitlines()
                 if line.strip() and not re.match(r"^(\[|[0-9.]+\] )", line)]
        if result.returncode != 1 or len(lines) != 1 or path not in lines[0] or os.path.exists(out):
            return "failed", "a refusal that is not one line naming the file: exit %d, %r" % (result.returncode,
                                                                                               lines)
        return "refused", lines[0]
    text = open(out).read()

    def value(key):
        match = re.search(r"^  %s: (\S+)" % re.escape(key), text, re.M)
        return float(match.group(1)) if match else None

    weights = None
    if "Fiber weight statistics" in text:
        weights = (value("Min"), value("Max"))
    return "read", (value("Number of fibers"), value("Number of points"), value("Mean fiber length"), weights)


def agrees(app, truth):
    fibres, points, mean, weights = app
    if fibres != truth[0] or points != truth[1]:
        return False
    if not math.isclose(mean, truth[2], rel_tol=1e-5, abs_tol=1e-4):
        return False
    if truth[3] is not None and truth[0] > 0:
        return weights is not None and math.isclose(weights[0], truth[3][0], rel_tol=1e-5, abs_tol=1e-6) and \
            math.isclose(weights[1], truth[3][-1], rel_tol=1e-5, abs_tol=1e-6)
    return True


def mutate(text, rng):
    kind = rng.randrange(8)
    numbers = [m for m in re.finditer(r"-?[0-9]+(\.[0-9]+)?", text)]
    if kind == 0:  # a digit changed
        m = rng.choice(numbers)
        at = rng.randrange(m.start(), m.end())
        if text[at].isdigit():
            return text[:at] + str(rng.randrange(10)) + text[at + 1:]
    if kind == 1:  # a blank inside a number
        m = rng.choice([m for m in numbers if m.end() - m.start() > 1] or numbers)
        at = rng.randrange(m.start() + 1, max(m.start() + 2, m.end()))
        return text[:at] + " " + text[at:]
    if kind == 2:  # a value dropped or doubled
        m = rng.choice(numbers)
        if rng.random() < 0.5:
            return text[:m.start()] + text[m.end():]
        return text[:m.end()] + " " + m.group(0) + text[m.end():]
    if kind == 3:  # a count attribute changed
        m = rng.choice(list(re.finditer(r'(NumberOf\w+)="([0-9]+)"', text)))
        value = rng.choice([0, 1, int(m.group(2)) + rng.choice([-1, 1]), 2147483647, 99999999999])
        return text[:m.start(2)] + str(value) + text[m.end(2):]
    if kind == 4:  # connectivity and offsets named into each other
        return text.replace('Name="connectivity"', 'Name="@"').replace('Name="offsets"', 'Name="connectivity"') \
            .replace('Name="@"', 'Name="offsets"')
    if kind == 5:  # a section renamed
        old, new = rng.choice([("Lines", "Verts"), ("Lines", "Polys"), ("CellData", "PointData"),
                               ("Points", "Lines")])
        return text.replace("<%s>" % old, "<%s>" % new, 1).replace("</%s>" % old, "</%s>" % new, 1)
    if kind == 6:  # a type changed
        old = rng.choice(['type="Float32"', 'type="Int64"'])
        new = rng.choice(['type="Float64"', 'type="Int32"', 'type="UInt8"', 'type="Int8"', 'type="String"'])
        return text.replace(old, new, 1)
    at = rng.randrange(len(text))  # a byte of the file
    return text[:at] + chr(rng.randrange(32, 127)) + text[at + 1:]


def main():
    rng = random.Random(SEED)
    failures = []
    seeds = [seed(), seed("\t", 4), seed("  ", 1)]
    counts = {"read": 0, "refused": 0}
    # The seeds are read first, and their slowest run sets the bound.
    time_limit, slowest = 300, 0.0
    for n in range(len(seeds) + MUTANTS):
        if n == len(seeds):
            time_limit = max(60.0, 30 * slowest)
        text = seeds[n] if n < len(seeds) else mutate(rng.choice(seeds), rng)
        path = os.path.join(WORK, "fibres.fib")
        with open(path, "w", encoding="latin-1") as f:
            f.write(text)
        truth = reading(text)
        start = time.monotonic()
        outcome, detail = app_reading(path, time_limit)
        slowest = max(slowest, time.monotonic() - start)
        if n < len(seeds) and (outcome != "read" or truth in (None, OPEN)):
            failures.append("seed %d is not read: %s, %s" % (n, outcome, detail))
            continue
        label = "mutant %d (VORN_FUZZ_SEED=%d)" % (n, SEED)
        if outcome == "failed":
            failures.append("%s: %s" % (label, detail))
        elif outcome == "read" and truth is None:
            failures.append("%s is read (%r) though the format refuses it" % (label, detail))
        elif truth == OPEN:
            pass
        elif outcome == "read" and not agrees(detail, truth):
            failures.append("%s is read as %r, the file holds %r" % (label, detail, truth))
        elif outcome == "refused" and truth is not None:
            failures.append("%s is refused (%s) though the file holds %r" % (label, detail, truth))
        if outcome in counts:
            counts[outcome] += 1
        if failures and failures[-1].startswith(label):
            with open(os.path.join(WORK, "failed_%d.fib" % n), "w", encoding="latin-1") as f:
                f.write(text)
    print("VTK XML .fib: %d read, %d refused, %d failed checks (files in %s)" % (counts["read"], counts["refused"],
                                                                                 len(failures), WORK))
    if counts["refused"] == 0:
        failures.append("no mutant was refused: the mutations do not reach the reader")
    for failure in failures:
        print("FAILED: " + failure)
    if not failures:
        shutil.rmtree(WORK)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
