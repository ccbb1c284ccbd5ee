#!/usr/bin/python3
"""DIPY's small_64D as shipped (one shell jittered over b = 987 ... 1003 beside a
baseline; 10 x 10 x 10 voxels of 2 mm), run as a new user runs it.

- Streamline tracking on its tensors (VornTensorReconstruction, then
  VornStreamlineTractography --type Tensor --min_tract_length 10 --seeds 2,
  compressed as by default, uncompressed with --no_compress, and with
  --max_tract_length 16): every streamline nibabel reads from the .trk file is
  at least 10 mm long (and at most 16 mm with the maximum), measured along its
  points; the compressed file holds fewer points than the uncompressed one.
- The IVIM fit with each fit type 0 to 3 and the kurtosis fit refuse it in one
  line on standard error that names the one shell found, and write no map.

Usage: vorn_crosstool_small64d_apps.py <folder of the built apps> [<work folder>]
Exit code 0 when every check holds; each failed check is printed.
"""

import os
import shutil
import subprocess
import sys
import warnings

sys.dont_write_bytecode = True  # nothing written into the source tree

import nibabel as nib
import numpy as np

from crosstool_checks import check, present, run, script_main

warnings.simplefilter("ignore")  # nibabel's header notes are expected here

DIPY_DATA = "/usr/lib/python3/dist-packages/dipy/data/files"
MIN_LENGTH = 10.0
MAX_LENGTH = 16.0


def lengths_of(path):
    """Streamline count, point count and lengths (mm, along the points) as nibabel reads them."""
    streamlines = nib.streamlines.load(path).streamlines
    lengths = [float(np.sum(np.linalg.norm(np.diff(np.asarray(s, np.float64), axis=0), axis=1)))
               for s in streamlines]
    return len(streamlines), int(sum(len(s) for s in streamlines)), lengths


def small64(folder):
    """small_64D as shipped, an uncompressed NIfTI with .bval and .bvec, copied into the folder."""
    for ext in (".nii", ".bval", ".bvec"):
        shutil.copy(os.path.join(DIPY_DATA, "small_64D" + ext), os.path.join(folder, "small64" + ext))
    return os.path.join(folder, "small64.nii")


def tracking_checks(apps, folder):
    dwi = small64(folder)
    tensor = os.path.join(folder, "tensor.dti")
    if not run([apps("VornTensorReconstruction"), "-i", dwi, "-o", tensor], "small_64D: tensors"):
        return
    runs = {"compressed": [], "uncompressed": ["--no_compress"], "bounded": ["--max_tract_length", str(MAX_LENGTH)]}
    points = {}
    for name, options in runs.items():
        trk = os.path.join(folder, name + ".trk")
        command = [apps("VornStreamlineTractography"), "-i", tensor, "-o", trk, "--type", "Tensor",
                   "--min_tract_length", str(MIN_LENGTH), "--seeds", "2"] + options
        if not run(command, f"small_64D: tracking, {name}") or not present(trk, f"small_64D, {name}"):
            continue
        count, points[name], lengths = lengths_of(trk)
        print(f"small_64D, {name}: {count} streamlines, {points[name]} points, shortest "
              f"{min(lengths) if lengths else float('nan'):.4f} mm", flush=True)
        check(count > 0, f"small_64D, {name}: streamlines were written")
        # The points are float32: a streamline of exactly the minimum measures it to about 1e-6.
        short = [length for length in lengths if length < MIN_LENGTH - 1e-4]
        check(not short, f"small_64D, {name}: no streamline shorter than {MIN_LENGTH:g} mm"
                         + (f" ({len(short)} are, the shortest {min(short):.4f} mm)" if short else ""))
        if name == "bounded":
            long = [length for length in lengths if length > MAX_LENGTH + 1e-3]
            check(not long, f"small_64D, {name}: no streamline longer than {MAX_LENGTH:g} mm"
                            + (f" ({len(long)} are)" if long else ""))
    if "compressed" in points and "uncompressed" in points:
        check(points["compressed"] < points["uncompressed"],
              f"small_64D: compression drops points ({points['compressed']} against {points['uncompressed']})")


def fit_checks(apps, folder):
    dwi = small64(folder)
    fits = [("VornDiffusionIvimFit", ["--fit_type", str(t)], "_Dstar_map.nrrd") for t in range(4)]
    fits.append(("VornDiffusionKurtosisFit", [], "_ADC_map.nrrd"))
    for app, options, first_map in fits:
        prefix = os.path.join(folder, app + "".join(options))
        what = f"small_64D: {app} {' '.join(options)}".rstrip()
        result = subprocess.run([apps(app), "-i", dwi, "-o", prefix] + options, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True, errors="replace", timeout=600)
        lines = result.stderr.splitlines()
        check(result.returncode == 1 and len(lines) == 1 and "1 shell (b = " in result.stderr,
              f"{what}: refused in one line naming the one shell (exit {result.returncode}: {result.stderr.strip()})")
        check(not os.path.exists(prefix + first_map), f"{what}: no map written")


def main():
    return script_main(__doc__, "vorn-small64d-", (tracking_checks, fit_checks))


if __name__ == "__main__":
    sys.exit(main())
