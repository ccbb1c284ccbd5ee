// Fits the IVIM model to every voxel of a DWI and writes the f, D and D* maps.
#include "vornFitAppSupport.h"

#include "itkDiffusionIntravoxelIncoherentMotionReconstructionImageFilter.h"
#include "vornCommandLineParser.h"
#include "vornBValueShells.h"
#include "vornGuardedRun.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace
{
  using Helper = vorn::DiffusionPropertyHelper;
  using IvimFilterType = itk::DiffusionIntravoxelIncoherentMotionReconstructionImageFilter<short, float>;
  // One row after the other on the one thread the filter allows, with progress.
  using ProgressIvimFilterType = vorn::FitWithProgress<IvimFilterType>;

  void IvimMapComputation(vorn::Image *dwi,
                          const std::string &inputPath,
                          const std::vector<std::string> &paths,
                          int fitType,
                          double bThreshold)
  {
    auto filter = ProgressIvimFilterType::New();
    filter->SetInput(vorn::DwiView(dwi));
    filter->SetReferenceBValue(Helper::GetReferenceBValue(dwi));
    filter->SetGradientDirections(Helper::GetGradientContainer(dwi));
    filter->SetFitMethod(fitType >= 0 && fitType <= 3 ? fitType : 2);
    filter->SetEstimateDStar(true);
    filter->SetSignalThreshold(0);
    filter->SetHighBThreshold(bThreshold);
    // Fit type 1 holds D* fixed and writes it as the D* map: 0.06, the usual
    // starting value of pseudo-diffusion in tissue.
    filter->SetFixedDStar(0.06);
    filter->SetNumberOfWorkUnits(1);
    vorn::CheckFitAcquisition(filter.GetPointer(), inputPath);
    // The check counts the shells at or below the threshold by their whole
    // b-values; the filter takes a volume's b-value from its direction's
    // length (b_ref x |g|^2), which carries the rounding of the stored
    // direction (six digits give 400.0006 for b = 400). So that a shell at the
    // threshold itself is left out of the first fit, as the check counts it,
    // whichever file it came from:
    filter->SetHighBThreshold(bThreshold + 1e-3 + 1e-4 * std::abs(bThreshold));
    VORN_INFO << "Starting fit";
    vorn::UpdateFit(filter.GetPointer(), "IVIM fit failed with an ITK Exception: ");

    const vorn::Image::Pointer f = vorn::MapImage(filter->GetOutput(0));
    const vorn::Image::Pointer d = vorn::MapImage(filter->GetOutput(1));
    const vorn::Image::Pointer dStar = vorn::MapImage(filter->GetOutput(2));
    vorn::SaveFitMaps({{dStar, paths.at(0)}, {d, paths.at(1)}, {f, paths.at(2)}});
  }
} // namespace

int main(int argc, char *argv[])
{
  vornCommandLineParser parser;
  vorn::DeclareFitAppOptions(
      parser,
      "Diffusion IVIM Fit",
      "Fitting IVIM. The model is S/S0 = (1 - f) exp(-b D) + f exp(-b (D + D*)): the perfusion compartment decays "
      "with D + D*, so the D* map is the D* of DIPY's IVIM model (S/S0 = (1 - f) exp(-b D) + f exp(-b D*)) minus D; "
      "DIPY's D* is the D* map plus the D map. Fit types 2 and 3 fit D and f on the b-values above --b_threshold "
      "alone, where the perfusion signal must have died away; where D + D* is small it has not, and f comes out low "
      "(D* high): noise-free, on DIPY's IVIM b-values (21 from 0 to 1000) with DIPY's D* 0.010 mm²/s, fit type 2 "
      "gives f 0.145 for a true f of 0.2 (D 0.002) and 0.080 for 0.1 (D 0.001) at the default --b_threshold 170, "
      "0.193 and 0.098 at 400; fit type 0 gives 0.200 and 0.100. The baselines are the volumes of the lowest "
      "b-value (b = 0, or up to " +
          std::to_string(static_cast<int>(vorn::ZeroBValueThreshold)) +
          " s/mm² as scanners store them); the other low b-values are measurements. " + vorn::BaselineAndShellRule() +
          " Each fit type needs its shells: 0 three above the "
          "baseline, one of them at or below --b_threshold (where D* shows); 1 two above the baseline; 2 and 3 "
          "two above --b_threshold and one between the baseline and it. Writes the "
          "maps of f, D and D* as <-o>_f_map, <-o>_D_map and <-o>_Dstar_map (NRRD unless --output_type names "
          "another type).",
      "Prefix for the output images, will append _Dstar_map, _D_map and _f_map and the output type accordingly",
      std::string(".nrrd"));
  parser.addArgument("b_threshold",
                     "",
                     vornCommandLineParser::Float,
                     "b-threshold:",
                     "Omit smaller b-values for first fit^",
                     170.0,
                     true,
                     false,
                     false,
                     vornCommandLineParser::None);
  parser.addArgument("fit_type",
                     "",
                     vornCommandLineParser::Int,
                     "Fit:",
                     "Jointly fit D, f and D* (0); Fit D&f with fixed D* (1); Fit D&f (high b), then fit D* (2); "
                     "Linearly fit D&f (high b), then fit D* (3)",
                     2,
                     true,
                     false,
                     false,
                     vornCommandLineParser::None);

  std::map<std::string, us::Any> parsed = parser.parseArguments(argc, argv, nullptr);
  if (parsed.empty())
    return parser.exitCode();

  const std::string inputPath = us::any_cast<std::string>(parsed["i"]);
  const std::string prefix = us::any_cast<std::string>(parsed["o"]);
  const std::string outputType =
      parsed.count("output_type") ? us::any_cast<std::string>(parsed["output_type"]) : "nrrd";
  const double bThreshold = parsed.count("b_threshold") ? us::any_cast<float>(parsed["b_threshold"]) : 170.0;
  const int fitType = parsed.count("fit_type") ? us::any_cast<int>(parsed["fit_type"]) : 2;

  return vorn::GuardedRun(
      [&]
      {
        const std::vector<std::string> paths =
            vorn::FitMapPaths(prefix, {"_Dstar_map", "_D_map", "_f_map"}, outputType, {inputPath});
        const vorn::Image::Pointer dwi = vorn::LoadDwiToFit(inputPath);
        if (dwi.IsNull())
          return EXIT_FAILURE;
        IvimMapComputation(dwi, inputPath, paths, fitType, bThreshold);
        return EXIT_SUCCESS;
      });
}
