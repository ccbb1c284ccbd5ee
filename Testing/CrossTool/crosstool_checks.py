"""What the cross-tool scripts share: one line per check, the failures kept."""

import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile

import numpy as np

failures = []


def check(condition, what):
    print(("ok    " if condition else "FAIL  ") + what, flush=True)
    if not condition:
        failures.append(what)
    return condition


def summary():
    """Prints the outcome and gives the exit code: 1 when a check failed."""
    if failures:
        print("%d check(s) failed" % len(failures))
        return 1
    print("all checks hold")
    return 0


def rotation(axis, degrees):
    """Rotation by degrees about axis 0 (x), 1 (y) or 2 (z)."""
    c, s = np.cos(np.radians(degrees)), np.sin(np.radians(degrees))
    i, j = [k for k in range(3) if k != axis]
    r = np.eye(3)
    r[i, i], r[i, j], r[j, i], r[j, j] = c, -s, s, c
    return r


class Ran:
    """What a command did: true when it exited with 0; its output in stdout."""

    def __init__(self, result):
        self.returncode = result.returncode
        self.stdout = result.stdout

    def __bool__(self):
        return self.returncode == 0


def run(command, what=None, timeout=900, cwd=None):
    """Runs a command; one that fails is a failed check, its output printed.
    Without what, the check is named by the program and its first arguments."""
    what = what or " ".join(os.path.basename(str(c)) for c in command[:3])
    try:
        result = subprocess.run([str(c) for c in command], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                text=True, errors="replace", timeout=timeout, cwd=cwd)
    except OSError as error:  # no such program, or not one that can run
        result = subprocess.CompletedProcess(command, 127, f"{command[0]}: {error}")
    if not check(result.returncode == 0, f"{what} exits with 0"):
        print(result.stdout[-3000:])
    return Ran(result)


def present(path, what):
    """A file a step should have written: missing, it is a failed check (a check
    that needs it must never pass by being skipped)."""
    return check(os.path.exists(path), f"{what}: {os.path.basename(path)} is there")


class Apps:
    """Runs the built apps (and the programs named in on_path, found on the PATH);
    a program that fails is a failed check, its output printed."""

    def __init__(self, folder, on_path=()):
        self.folder = folder
        self.on_path = on_path

    def run(self, name, *args):
        program = name if name in self.on_path else os.path.join(self.folder, name)
        what = f"{name} {' '.join(os.path.basename(str(a)) for a in args[:2])}"
        return bool(run([program] + list(args), what, timeout=600))


NRRD_TYPES = {"uchar": "u1", "unsigned char": "u1", "uint8": "u1", "short": "i2", "int16": "i2",
              "ushort": "u2", "unsigned short": "u2", "int": "i4", "float": "f4", "double": "f8"}


def read_nrrd(path):
    """A NRRD file with attached raw or gzip data: its values (first axis
    fastest) as a numpy array in NRRD axis order, and its header fields (the
    "key:=value" pairs among them)."""
    with open(path, "rb") as f:
        raw = f.read()
    end = raw.index(b"\n\n")
    fields = {}
    for line in raw[:end].decode().splitlines()[1:]:
        if ":" in line and not line.startswith("#"):
            key, value = line.split(":", 1)
            fields[key.strip()] = value.strip().lstrip("=").strip()
    if "data file" in fields or "datafile" in fields:
        raise ValueError(f"{path}: detached data")
    data = raw[end + 2:]
    if fields.get("encoding") in ("gzip", "gz"):
        data = gzip.decompress(data)
    elif fields.get("encoding") != "raw":
        raise ValueError(f"{path}: encoding {fields.get('encoding')}")
    endian = "<" if fields.get("endian", "little") == "little" else ">"
    sizes = [int(s) for s in fields["sizes"].split()]
    values = np.frombuffer(data, dtype=endian + NRRD_TYPES[fields["type"]], count=int(np.prod(sizes)))
    return values.reshape(sizes[::-1]).transpose(), fields


# Sign of each axis of a NRRD "space" against LPS.
NRRD_SPACES = {"left-posterior-superior": (1, 1, 1), "lps": (1, 1, 1),
               "right-anterior-superior": (-1, -1, 1), "ras": (-1, -1, 1),
               "left-anterior-superior": (1, -1, 1), "las": (1, -1, 1)}


def _vectors(text):
    return [None if part == "none" else [float(v) for v in part.strip("()").split(",")]
            for part in re.findall(r"none|\([^)]*\)", text)]


def read_nrrd_image(path):
    """A NRRD image as a NRRD reader that honours "space" places it: its values
    with the spatial axes first (in file order) and the others after them, and
    the 4x4 voxel-to-world affine in LPS from "space", "space directions" and
    "space origin". A file without "space" (4-D "space dimension" files) is
    refused: nothing tells its world frame."""
    values, fields = read_nrrd(path)
    space = fields.get("space", "").lower()
    if space not in NRRD_SPACES:
        raise ValueError(f"{path}: no known \"space\" field ({fields.get('space', 'none')})")
    directions = _vectors(fields["space directions"])
    spatial = [i for i, d in enumerate(directions) if d is not None]
    others = [i for i, d in enumerate(directions) if d is None]
    if len(spatial) != 3:
        raise ValueError(f"{path}: {len(spatial)} spatial axes")
    flip = np.diag(NRRD_SPACES[space])
    affine = np.eye(4)
    affine[:3, :3] = flip @ np.array([directions[i] for i in spatial]).T
    affine[:3, 3] = flip @ np.array(_vectors(fields["space origin"])[0])
    return np.transpose(values, spatial + others), affine, fields


def angle_deg(a, b):
    """The angle between two axes (sign does not count), in degrees; 90 when
    either is the zero vector."""
    a, b = np.asarray(a, float), np.asarray(b, float)
    na, nb = np.linalg.norm(a), np.linalg.norm(b)
    if na == 0 or nb == 0:
        return 90.0
    return float(np.degrees(np.arccos(min(1.0, abs(a @ b) / (na * nb)))))


def nrrd_space_to_lps(fields):
    """The matrix that takes vectors of the NRRD's "space" to LPS."""
    space = fields.get("space", "left-posterior-superior").lower()
    if space not in NRRD_SPACES:
        raise ValueError("space " + space)
    return np.diag(np.array(NRRD_SPACES[space], float))


def script_main(doc, prefix, checks):
    """The main of a script run as <script> <folder of the built apps> [<work
    folder>]: each function of checks gets apps (the path of a built app by
    name) and a folder of its own in the work folder, a temporary one removed
    afterwards unless one is given. Returns the exit code."""
    if len(sys.argv) < 2:
        print(doc)
        return 2
    bin_folder = os.path.abspath(sys.argv[1])

    def apps(name):
        return os.path.join(bin_folder, name)

    work = sys.argv[2] if len(sys.argv) > 2 else tempfile.mkdtemp(prefix=prefix)
    os.makedirs(work, exist_ok=True)
    try:
        for step in checks:
            folder = os.path.join(work, step.__name__)
            os.makedirs(folder, exist_ok=True)
            step(apps, folder)
    finally:
        if len(sys.argv) <= 2:
            shutil.rmtree(work, ignore_errors=True)
    return summary()
