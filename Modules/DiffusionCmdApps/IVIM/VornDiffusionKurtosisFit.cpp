// Fits the diffusion kurtosis model to every voxel of a smoothed DWI and
// writes the ADC (D) and AKC (K) maps.
#include "vornFitAppSupport.h"

#include "itkDiffusionKurtosisReconstructionImageFilter.h"
#include "itkSmoothDwiChannels.h"
#include "vornCommandLineParser.h"
#include "vornBValueShells.h"
#include "vornGuardedRun.h"
#include "vornImageCast.h"

#include <cstdlib>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace
{
  using Helper = vorn::DiffusionPropertyHelper;
  using KurtosisFilterType = itk::DiffusionKurtosisReconstructionImageFilter<short, double>;
  // The fit's voxel rows handed out to idle threads (a mask may fill only a few slices), with progress.
  using ScheduledKurtosisFilterType = vorn::FitWithProgress<KurtosisFilterType>;

  // Sets up the filter, has the acquisition checked, then smooths, fits and saves. The bounds
  // arrive signed: main has already negated the lower one, so it is used here as it is. The paths
  // must hold the ADC map first and the AKC map second, the order in which main asks for them.
  void KurtosisMapComputation(vorn::Image *dwi,
                              const std::string &inputPath,
                              const std::vector<std::string> &paths,
                              const std::string &maskPath,
                              bool omitBZero,
                              double lowerKBound,
                              double upperKBound)
  {
    auto filter = ScheduledKurtosisFilterType::New();
    filter->SetReferenceBValue(Helper::GetReferenceBValue(dwi));
    filter->SetGradientDirections(Helper::GetGradientContainer(dwi));
    // The bounds apply in every run; without -kl and -ku they are main's -1000 and 1000.
    filter->SetUseKBounds(true);
    filter->SetOmitUnweighted(omitBZero);
    filter->SetKBounds(vnl_vector_fixed<double, 2>(lowerKBound, upperKBound));
    // This has to follow the gradient and omit settings, because they decide how many shells are
    // needed: a baseline with shells at 1000 and 2000 is enough, but not with the baselines
    // omitted. It comes before the smoothing and the mask, so a refused DWI costs neither.
    vorn::CheckFitAcquisition(filter.GetPointer(), inputPath);
    filter->SetInput(itk::SmoothDwiChannels<short>(vorn::DwiView(dwi).GetPointer(), 1.5));
    // Without a mask path the filter is given no mask image at all.
    if (!maskPath.empty())
    {
      const vorn::Image::Pointer mask = vorn::LoadImageFile(maskPath);
      // Taking the type from the filter keeps the cast right should the filter's mask pixel type
      // change.
      KurtosisFilterType::MaskImageType::Pointer itkMask;
      vorn::CastToItkImage(mask.GetPointer(), itkMask);
      filter->SetMaskImage(itkMask);
    }
    vorn::UpdateFit(filter.GetPointer(), "Kurtosis fit failed with an ITK Exception: ");

    // Output 0 is D and output 1 is K. The maps are saved in the order of this list, so the
    // pairing with the paths must be kept.
    vorn::SaveFitMaps({{vorn::MapImage(filter->GetOutput(0)), paths.at(0)},
                       {vorn::MapImage(filter->GetOutput(1)), paths.at(1)}});
  }
} // namespace

int main(int argc, char *argv[])
{
  vornCommandLineParser parser;
  // This also declares the options i, o and output_type that are read below. No default is handed
  // over for the output type, so main falls back to nrrd itself.
  vorn::DeclareFitAppOptions(parser,
                             "Diffusion Kurtosis Fit",
                             "Fitting Kurtosis. " + vorn::BaselineAndShellRule() +
                                 " The fit needs a baseline and at least two diffusion-weighted shells, or, with "
                                 "--omitbzero (S0 fitted too), at least three shells. Per voxel one D (the ADC map) "
                                 "and one K (the AKC map) are fitted to the signals of all directions together, "
                                 "S = S0 exp(-b D + b^2 D^2 K / 6): K is the direction-averaged kurtosis, not the "
                                 "mean kurtosis (MK) of a kurtosis tensor. Writes <-o>_ADC_map and <-o>_AKC_map "
                                 "(NRRD unless --output_type names another type).",
                             "Prefix for the output images, will append _ADC_map and _AKC_map and the output type "
                             "accordingly ",
                             us::Any());
  parser.addArgument("mask",
                     "m",
                     vornCommandLineParser::String,
                     "Masking Image: ",
                     "ROI (segmentation)",
                     us::Any(),
                     true,
                     false,
                     false,
                     vornCommandLineParser::Input);
  // Declared by the app, so the parser hands "-h" on instead of answering it.
  parser.addArgument("omitbzero",
                     "om",
                     vornCommandLineParser::Bool,
                     "Omit b0:",
                     "Omit b0 value during fit (default = false)",
                     us::Any(),
                     true,
                     false,
                     false,
                     vornCommandLineParser::None);
  // The user gives the size of the lower bound without its sign; main turns 3 into -3.
  parser.addArgument("lowerkbound",
                     "kl",
                     vornCommandLineParser::Float,
                     "lower Kbound:",
                     "Set (unsigned) lower boundary for Kurtosis parameter (default = -1000)",
                     us::Any(),
                     true,
                     false,
                     false,
                     vornCommandLineParser::None);
  parser.addArgument("upperkbound",
                     "ku",
                     vornCommandLineParser::Float,
                     "upper Kbound:",
                     "Set upper boundary for Kurtosis parameter (default = 1000)",
                     us::Any(),
                     true,
                     false,
                     false,
                     vornCommandLineParser::None);

  std::map<std::string, us::Any> parsed = parser.parseArguments(argc, argv, nullptr);
  // An empty map means there is nothing to run, either after the help (exit code 0) or after a
  // refused command line (exit code 1); the parser knows which.
  if (parsed.empty())
    return parser.exitCode();

  const std::string inputPath = us::any_cast<std::string>(parsed["i"]);
  const std::string prefix = us::any_cast<std::string>(parsed["o"]);
  const std::string maskPath = parsed.count("mask") ? us::any_cast<std::string>(parsed["mask"]) : "";
  const std::string outputType =
      parsed.count("output_type") ? us::any_cast<std::string>(parsed["output_type"]) : "nrrd";
  // Only the presence of the flag counts; its value is not read.
  const bool omitBZero = parsed.count("omitbzero") > 0;
  // The parser stores a float, so the cast must name float and not double. The negation holds for
  // signed input too: -kl -5 gives a lower bound of 5, which is refused when the upper one is 2.
  const double lowerKBound = parsed.count("lowerkbound") ? -us::any_cast<float>(parsed["lowerkbound"]) : -1000.0;
  const double upperKBound = parsed.count("upperkbound") ? us::any_cast<float>(parsed["upperkbound"]) : 1000.0;

  // All work on files happens inside the guard, so what the loaders, the fit and the writers throw
  // ends in an exit code.
  return vorn::GuardedRun(
      [&]
      {
        // The order of the suffixes fixes paths[0] as ADC and paths[1] as AKC for the function
        // above.
        const std::vector<std::string> paths =
            vorn::FitMapPaths(prefix, {"_ADC_map", "_AKC_map"}, outputType, {inputPath, maskPath});
        const vorn::Image::Pointer dwi = vorn::LoadDwiToFit(inputPath);
        if (dwi.IsNull())
          return EXIT_FAILURE;
        KurtosisMapComputation(dwi, inputPath, paths, maskPath, omitBZero, lowerKBound, upperKBound);
        return EXIT_SUCCESS;
      });
}
