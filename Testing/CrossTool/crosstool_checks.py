"""What the cross-tool scripts share: one line per check, the failures kept."""

import gzip
import os
import subprocess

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


class Apps:
    """Runs the built apps (and the programs named in on_path, found on the PATH);
    a program that fails is a failed check, its output printed."""

    def __init__(self, folder, on_path=()):
        self.folder = folder
        self.on_path = on_path

    def run(self, name, *args):
        program = name if name in self.on_path else os.path.join(self.folder, name)
        command = [program] + [str(a) for a in args]
        result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                                errors="replace", timeout=600)
        if not check(result.returncode == 0, f"{name} {' '.join(os.path.basename(str(a)) for a in args[:2])} exits with 0"):
            print(result.stdout[-3000:])
        return result.returncode == 0


NRRD_TYPES = {"uchar": "u1", "unsigned char": "u1", "uint8": "u1", "short": "i2", "int16": "i2",
              "ushort": "u2", "unsigned short": "u2", "float": "f4", "double": "f8"}


def read_nrrd(path):
    """A NRRD file with attached raw or gzip data: its values (first axis
    fastest) as a numpy array in NRRD axis order, and its header fields."""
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
