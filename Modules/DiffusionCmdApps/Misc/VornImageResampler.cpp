// Resamples an image onto a new voxel grid, given by a spacing or by a
// reference image; DWIs are resampled channel by channel, by spacing only.
#include "vornCommandLineFiles.h"
#include "vornGuardedRun.h"
#include "vornCommandLineParser.h"
#include "vornDiffusionPropertyHelper.h"
#include "vornIOUtil.h"
#include "vornImageResampling.h"
#include "vornLog.h"

#include <array>
#include <cstdlib>
#include <iostream>
#include <stdexcept>

// Options are checked first, then all file work runs inside the guarded lambda, whose return value
// becomes the exit code. The three resampling branches share one save at the end, so a branch that
// returns early writes no output.
int main(int argc, char *argv[])
{
  vornCommandLineParser parser;
  parser.setArgumentPrefix("--", "-");
  parser.setTitle("Image Resampler");
  parser.setCategory("Preprocessing Tools");
  parser.setContributor("ZOL");
  parser.setDescription("Resample an image to eigther a specific spacing or to a reference image.");

  parser.addArgument("", "i", vornCommandLineParser::String, "Input:", "Input file", us::Any(), false, false, false,
                     vornCommandLineParser::Input);
  parser.addArgument("", "o", vornCommandLineParser::String, "Output:", "Output file", us::Any(), false, false, false,
                     vornCommandLineParser::Output);
  parser.addArgument("spacing", "s", vornCommandLineParser::String, "Spacing:",
                     "Resample provide x,y,z spacing in mm (e.g. -r 1,1,3), is not applied to tensor data", us::Any(),
                     true, false, false, vornCommandLineParser::None);
  parser.addArgument("reference", "r", vornCommandLineParser::String, "Reference:",
                     "Resample using supplied reference image. Also cuts image to same dimensions "
                     "(linear interpolation unless --win-sinc or --nearest-neigh is given)",
                     us::Any(), true, false, false, vornCommandLineParser::Input);
  // Linear is the default in both modes; the flag asks for windowed sinc in both.
  parser.addArgument("win-sinc", "w", vornCommandLineParser::Bool, "Windowed-sinc interpolation:",
                     "Use windowed-sinc interpolation (3) instead of linear interpolation ", us::Any(), true, false,
                     false, vornCommandLineParser::None);
  parser.addArgument("nearest-neigh", "n", vornCommandLineParser::Bool, "Nearest Neighbor:",
                     "Use Nearest Neighbor interpolation instead of linear interpolation ", us::Any(), true, false,
                     false, vornCommandLineParser::None);

  auto parsed = parser.parseArguments(argc, argv, nullptr);
  if (parsed.empty())
    return parser.exitCode();

  vorn::ResamplingInterpolation interpolation = vorn::ResamplingInterpolation::Linear;
  // Only the presence of these flags counts, their value is not read. Nearest neighbour is tested
  // first and wins when both are given: -n -w gives NearestNeighbour.
  if (parsed.count("nearest-neigh"))
    interpolation = vorn::ResamplingInterpolation::NearestNeighbour;
  else if (parsed.count("win-sinc"))
    interpolation = vorn::ResamplingInterpolation::WindowedSinc;

  const std::string inputPath = us::any_cast<std::string>(parsed["i"]);
  const std::string outputPath = us::any_cast<std::string>(parsed["o"]);
  // Unlike -i and -o, these two options are declared optional, so their presence is checked before
  // the cast to a string.
  const std::string spacingText = parsed.count("spacing") ? us::any_cast<std::string>(parsed["spacing"]) : "";
  const std::string referencePath = parsed.count("reference") ? us::any_cast<std::string>(parsed["reference"]) : "";

  // The texts are tested rather than the presence of the options, so an option passed with an
  // empty value counts as not given.
  if (spacingText.empty() && referencePath.empty())
  {
    vorn::FailureLine() << "No information how to resample is supplied. Use eigther --spacing or --reference !";
    return EXIT_FAILURE;
  }

  return vorn::GuardedRun([&] {
    // A DWI written beside its input under another NIfTI name would replace
    // the input's gradient files.
    vorn::RequireWritableOutputs(vorn::NiftiGradientFiles(outputPath), vorn::NiftiGradientFiles(inputPath));
    const bool spacingGiven = !spacingText.empty();
    // The text is parsed before any image is loaded. The array is read only in branches where
    // spacingGiven holds.
    std::array<double, 3> spacing{};
    if (spacingGiven)
      spacing = vorn::ParseResamplingSpacing(spacingText);

    // With a spacing the reference is not needed and not read.
    vorn::Image::Pointer reference;
    // Spacing takes precedence: with -s 1,1,3 -r ref.nrrd the reference stays null and the output
    // is not cut to its grid.
    if (!spacingGiven)
      reference = vorn::LoadImageFile(referencePath);
    vorn::Image::Pointer input = vorn::LoadImageFile(inputPath);

    vorn::Image::Pointer result;
    // Whether the input is a DWI is known only once it is loaded, so a DWI given with just a
    // reference is refused here, after both files were read but before anything is saved.
    if (vorn::DiffusionPropertyHelper::IsDiffusionWeightedImage(input))
    {
      if (!spacingGiven)
      {
        vorn::FailureLine() << "Not supported yet, to resample a DWI please set a new spacing.";
        return EXIT_FAILURE;
      }
      // No interpolation is passed here; the choice made above reaches only the two branches for
      // other images.
      result = vorn::ResampleDwiBySpacing(input, spacing);
    }
    else if (spacingGiven)
    {
      result = vorn::ResampleImageBySpacing(input, spacing, interpolation);
    }
    else
    {
      // Reached only without a spacing, which is the case in which the reference was loaded above.
      // Keep the two conditions in step, or a null reference arrives here.
      result = vorn::ResampleImageToReference(input, reference, interpolation);
    }
    vorn::IOUtil::Save(result, outputPath, false);
    return EXIT_SUCCESS;
  });
}
