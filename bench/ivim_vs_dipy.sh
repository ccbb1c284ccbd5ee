#!/usr/bin/env bash
# IVIM fitting benchmark: VornDiffusionIvimFit against DIPY's IvimModel on one
# synthetic DWI, side by side on one thread.
#
#   bench/ivim_vs_dipy.sh [--no-build]
#
# VornFitBenchPhantom writes the DWI (64x64x16, b = 0 twice and 14 b-values
# from 10 to 1000, blocks of f 0.05-0.3, D 0.0005-0.002, D* 0.01-0.08), a
# noise-free and a Rician (SNR 50) copy with a fixed seed, as NRRD for us and
# as NIfTI with .bvals/.bvecs for DIPY. Timed: our joint fit (--fit_type 0),
# our two-step fit (--fit_type 2 --b_threshold 200) and a script that loads the
# NIfTI, fits DIPY's IvimModel (its default method) and saves the maps.
# Checks on the noise-free copy, for our joint fit and DIPY: in >= 95 % of the
# voxels f within 0.02 and D within 5 % of the truth (DIPY's default bounds
# hold f at or below 0.2, so its checks cover the voxels of a true f within
# them); DIPY's D* is the decay of the whole perfusion term, so it is compared
# with our D + D* (within 20 %). The two-step fit's shares are reported only.
# Prints the median errors on the noisy copy, the wall times and ours/DIPY
# (target <= 1.0); a failed check prints the mismatch and exits 1 instead.
# DIPY comes from Debian's python3-dipy, installed here when missing (it is
# no dependency of the project). BENCH_DIR sets the working folder.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

source "$root/bench/fit_bench_common.sh"
source "$root/bench/bench_checks.sh"
fit_bench_setup ivim_vs_dipy 21 "$@"

python=/usr/bin/python3
if ! "$python" -c 'import dipy, nibabel' 2>/dev/null; then
  echo "== installing python3-dipy"
  install_packages python3-dipy python3-nibabel
fi
fit_bench_enter vorn-ivim-bench

# One thread for every library either side uses.
export ITK_GLOBAL_DEFAULT_NUMBER_OF_THREADS=1 OMP_NUM_THREADS=1 OPENBLAS_NUM_THREADS=1 MKL_NUM_THREADS=1

echo "== phantom (64x64x16, 2 b0 + 14 b-values 10-1000)"
"$bin/VornFitBenchPhantom" ivim . >phantom.log 2>&1 || { cat phantom.log >&2; exit 1; }

cat >dipy_fit.py <<'PY'
import sys
import nibabel as nib
import numpy as np
from dipy.core.gradients import gradient_table
from dipy.io import read_bvals_bvecs
from dipy.reconst.ivim import IvimModel

stem, out = sys.argv[1], sys.argv[2]
image = nib.load(stem + ".nii.gz")
bvals, bvecs = read_bvals_bvecs(stem + ".bvals", stem + ".bvecs")
gtab = gradient_table(bvals, bvecs, b0_threshold=0)
fit = IvimModel(gtab).fit(np.asarray(image.dataobj, dtype=np.float64))
for name, values in (("f", fit.perfusion_fraction), ("D", fit.D), ("Dstar", fit.D_star)):
    nib.save(nib.Nifti1Image(values.astype(np.float32), image.affine), out + "_" + name + ".nii.gz")
PY

declare -A times
for copy in ivim ivim_noisy; do
  echo "== fitting $copy"
  times[joint_$copy]=$(wall "$bin/VornDiffusionIvimFit" -i "$copy.nrrd" -o "out/${copy}_joint" --fit_type 0 --output_type nii.gz)
  times[twostep_$copy]=$(wall "$bin/VornDiffusionIvimFit" -i "$copy.nrrd" -o "out/${copy}_twostep" --fit_type 2 \
    --b_threshold 200 --output_type nii.gz)
  times[dipy_$copy]=$(wall "$python" dipy_fit.py "$copy" "out/${copy}_dipy")
done

cat >compare.py <<'PY'
import sys
import nibabel as nib
import numpy as np
from dipy.reconst.ivim import BOUNDS

def load(path):
    return np.asarray(nib.load(path).dataobj, dtype=np.float64)

truth = {name: load("truth_" + name + ".nii.gz") for name in ("f", "D", "Dstar")}
# DIPY's default bounds keep its f at or below BOUNDS[1][1] (0.2): it is
# checked on the voxels whose true f lies within them.
within = {"joint": np.ones(truth["f"].shape, bool), "twostep": np.ones(truth["f"].shape, bool),
          "dipy": truth["f"] <= BOUNDS[1][1] + 1e-6}
print("DIPY's default f bound %.2f: its checks cover %.1f %% of the voxels" % (BOUNDS[1][1], 100 * within["dipy"].mean()))
status = 0
for copy in ("ivim", "ivim_noisy"):
    for tool in ("joint", "twostep", "dipy"):
        names = ("_f", "_D", "_Dstar") if tool == "dipy" else ("_f_map", "_D_map", "_Dstar_map")
        f, d, dstar = (load("out/%s_%s%s.nii.gz" % (copy, tool, name)) for name in names)
        m = within[tool]
        f_err = np.abs(f - truth["f"])[m]
        d_err = (np.abs(d - truth["D"]) / truth["D"])[m]
        # The perfusion term decays with D + D* in our model, with D* in DIPY's.
        decay = dstar if tool == "dipy" else d + dstar
        decay_true = truth["D"] + truth["Dstar"]
        decay_err = (np.abs(decay - decay_true) / decay_true)[m]
        if copy == "ivim":
            checks = [("f within 0.02", (f_err <= 0.02).mean()), ("D within 5 %", (d_err <= 0.05).mean())]
            if tool == "dipy":
                ours = (load("out/ivim_joint_D_map.nii.gz") + load("out/ivim_joint_Dstar_map.nii.gz"))[m]
                checks.append(("D* within 20 % of our D + D*", (np.abs(dstar[m] - ours) <= 0.2 * ours).mean()))
            for what, share in checks:
                # The two-step fit is timed and reported; its first fit above
                # b 200 still carries perfusion where D* is small.
                gated = tool != "twostep"
                verdict = "ok" if share >= 0.95 else ("MISMATCH" if gated else "(reported only)")
                if gated and share < 0.95:
                    status = 1
                print("noise-free %-8s %-30s %6.1f %% of voxels  %s" % (tool, what, 100 * share, verdict))
        else:
            print("SNR 50     %-8s median |f error| %.4f  median D error %.1f %%  median perfusion-decay error %.1f %%"
                  % (tool, np.median(f_err), 100 * np.median(d_err), 100 * np.median(decay_err)))
sys.exit(status)
PY

echo "== checks"
status=0
"$python" compare.py || status=$?
echo "== wall times (one thread)"
for copy in ivim ivim_noisy; do
  printf '%-12s joint %8s s   two-step %8s s   DIPY %8s s\n' "$copy" "${times[joint_$copy]}" \
    "${times[twostep_$copy]}" "${times[dipy_$copy]}"
done
if [ "$status" -ne 0 ]; then
  echo "ivim_vs_dipy: a check failed (see above); no ratio" >&2
  exit 1
fi
r0=$(ratio "${times[joint_ivim]}" "${times[dipy_ivim]}")
r2=$(ratio "${times[twostep_ivim]}" "${times[dipy_ivim]}")
bench_check "ours/DIPY joint fit" "$r0" '<=' 1.0
bench_check "ours/DIPY two-step fit" "$r2" '<=' 1.0
bench_finish ivim_vs_dipy
