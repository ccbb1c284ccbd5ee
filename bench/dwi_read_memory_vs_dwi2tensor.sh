#!/bin/bash
# Peak memory and wall of the tensor fit of a large float32 NIfTI DWI,
# VornTensorReconstruction side by side with MRtrix's dwi2tensor:
#   bench/dwi_read_memory_vs_dwi2tensor.sh [--full]
# The DWI (145 x 174 x 145 voxels of 1.25 mm, float32 ".nii", a tensor signal
# with noise, 10 % baselines) is written here: 70 volumes (about 1 GB) by
# default, 300 (4.4 GB) with --full; VOLUMES=<n> sets another count. The DWI is
# held as 16-bit voxels, so the target is a peak near the 16-bit image (half
# the file) plus bounded buffers, not the float file and its copy at once.
# Targets: our peak at most 0.7 of the file size and of dwi2tensor's peak, our
# wall at most 0.5 of dwi2tensor's (measured 0.52 to 0.60, 0.55, 0.31 to 0.37).
# Check: FA of the two fits agree (median difference below 1e-3 over the voxels
# with FA in (0, 1)). A failed check, a missed target, a missing tool or a
# figure that is no number makes the script exit 1.
# CORES=<list> pins every run to those cores (taskset), as in the other
# benchmarks.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
. "$here/bench_checks.sh"
bin=${VORN_BIN:-$here/../build/bin}
volumes=${VOLUMES:-70}
for arg in "$@"; do
  case "$arg" in
    --full) volumes=${VOLUMES:-300} ;;
    -h | --help)
      awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0"
      exit 0
      ;;
    *)
      echo "$(basename "$0" .sh): unknown option $arg" >&2
      exit 2
      ;;
  esac
done
for app in VornTensorReconstruction VornDiffusionIndices; do
  if [ ! -x "$bin/$app" ]; then
    echo "$bin/$app is missing: build the project first (scripts/build.sh)" >&2
    exit 1
  fi
done
command -v dwi2tensor > /dev/null || { echo "dwi2tensor not found: apt-get install mrtrix3" >&2; exit 1; }
/usr/bin/time -f %e true > /dev/null 2>&1 || { echo "GNU time not found: apt-get install time" >&2; exit 1; }
python=/usr/bin/python3
"$python" -c "import nibabel, numpy" 2> /dev/null || { echo "$python lacks nibabel: apt-get install python3-nibabel" >&2; exit 1; }

pin=()
threads=()
if [ -n "${CORES:-}" ]; then
  pin=(taskset -c "$CORES")
  threads=(-nthreads "$(taskset -c "$CORES" nproc)")
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/dwi_read_memory.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The DWI, written a volume at a time (the header by nibabel).
"$python" - "$work" "$volumes" << 'PY'
import sys, numpy as np, nibabel as nib
work, n = sys.argv[1], int(sys.argv[2])
shape = (145, 174, 145)
rng = np.random.default_rng(11)
b = np.where(np.arange(n) % 10 == 0, 0.0, 1000.0 + 1000.0 * (np.arange(n) % 2))
g = rng.normal(size=(n, 3))
g /= np.linalg.norm(g, axis=1, keepdims=True)
g[b == 0] = 0
x, y, z = np.meshgrid(*(np.linspace(-1, 1, s, dtype="f4") for s in shape), indexing="ij")
inside = (x * x + y * y + z * z) < 0.9
s0 = np.where(inside, 800.0 + 300.0 * x, 0.0).astype("f4")
direction = np.stack([np.cos(3 * y), np.sin(3 * y), 0 * y], axis=-1)
header = nib.Nifti1Header()
header.set_data_dtype("<f4")
header.set_data_shape(shape + (n,))
header.set_zooms((1.25, 1.25, 1.25, 1.0))
header.set_qform(np.diag([1.25, 1.25, 1.25, 1.0]), code=1)
header.set_sform(np.diag([1.25, 1.25, 1.25, 1.0]), code=1)
with open(work + "/dwi.nii", "wb") as f:
    header.write_to(f)
    f.write(b"\0" * (int(header["vox_offset"]) - f.tell()))
    for k in range(n):
        along = (direction @ g[k]) ** 2
        adc = 0.4e-3 + 1.3e-3 * along
        volume = s0 * np.exp(-b[k] * adc) + rng.normal(scale=8.0, size=shape).astype("f4")
        f.write(np.where(inside, volume, 0).astype("<f4").tobytes(order="F"))
np.savetxt(work + "/dwi.bval", b[None], fmt="%g")
np.savetxt(work + "/dwi.bvec", g.T, fmt="%.6f")
PY
size=$(du -m "$work/dwi.nii" | cut -f 1)

# Peak memory (MiB) and wall seconds of one run.
measure() {
  "${pin[@]}" /usr/bin/time -f "%M %e" -o "$work/time.txt" "$@" > /dev/null 2> "$work/err.txt" ||
    { cat "$work/err.txt" >&2; exit 1; }
  awk '{ printf "%.1f %.2f\n", $1 / 1024, $2 }' "$work/time.txt"
}

printf '%-44s %12s %10s\n' "run (145 x 174 x 145 x $volumes float32, $size MB)" "peak (MiB)" "wall (s)"
read -r vm vw < <(measure "$bin/VornTensorReconstruction" -i "$work/dwi.nii" -o "$work/vorn.dti")
printf '%-44s %12s %10s\n' "VornTensorReconstruction" "$vm" "$vw"
read -r mm mw < <(measure dwi2tensor "$work/dwi.nii" -fslgrad "$work/dwi.bvec" "$work/dwi.bval" \
  "$work/mrtrix.nii" "${threads[@]}" -force -quiet)
printf '%-44s %12s %10s\n' "dwi2tensor" "$mm" "$mw"
bench_check "peak, ours / dwi2tensor" "$(bench_ratio "${vm:-}" "${mm:-}")" '<=' 0.7
bench_check "wall, ours / dwi2tensor" "$(bench_ratio "${vw:-}" "${mw:-}")" '<=' 0.5
bench_check "our peak / file size (16-bit image 0.5)" "$(bench_ratio "${vm:-}" "${size:-}")" '<=' 0.7

"$bin/VornDiffusionIndices" -i "$work/vorn.dti" -o "$work/vorn_fa.nii" --index fa > /dev/null 2>&1 ||
  { echo "VornDiffusionIndices failed" >&2; exit 1; }
tensor2metric "$work/mrtrix.nii" -fa "$work/mrtrix_fa.nii" -force -quiet
rm -f "$work/dwi.nii"
"$python" - "$work" << 'PY' || bench_fail "the FA maps differ"
import sys, numpy as np, nibabel as nib
work = sys.argv[1]
ours = np.asarray(nib.load(work + "/vorn_fa.nii").dataobj, "f4")
theirs = np.asarray(nib.load(work + "/mrtrix_fa.nii").dataobj, "f4")
use = (theirs > 0) & (theirs < 1) & (ours > 0)
d = np.median(np.abs(ours[use] - theirs[use]))
print("FA, ours against dwi2tensor: median difference %.2e over %d voxels" % (d, use.sum()))
sys.exit(0 if use.sum() > 0 and d < 1e-3 else 1)
PY
bench_finish dwi_read_memory_vs_dwi2tensor
