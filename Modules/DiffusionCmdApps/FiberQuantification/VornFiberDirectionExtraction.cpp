// Derives the main fiber directions of every voxel from a tractogram and
// writes them as a 4-D direction image (and, verbose, the number of
// directions per voxel).
#include "itkTractsToVectorImageFilter.h"
#include "vornCommandLineFiles.h"
#include "vornCommandLineParser.h"
#include "vornCommandLineValue.h"
#include "vornFiberBundle.h"
#include "vornGuardedRun.h"
#include "vornIOUtil.h"
#include "vornImageCast.h"
#include "vornLocaleSwitch.h"
#include "vornPeakImage.h"

#include "vornStagedItkImageWrite.h"

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
  /** The directions are world (LPS) vectors: saved as a peak image, so that
   *  the file holds them in its format's convention (RAS in NIfTI). */
  void WritePeaks(itk::Image<float, 4> *directions, const std::string &path)
  {
    // The peak image gets its layout from the ITK image here and its voxel values separately in
    // the next call, so the initialization has to come first.
    vorn::PeakImage::Pointer peaks = vorn::PeakImage::New();
    peaks->InitializeByItk(directions, 1, -1, -1);
    // ITK keeps the pixels in one contiguous block with the fourth index varying slowest, so a
    // single pointer reaches all volumes. On a 2 x 2 x 2 grid, volume 1 starts at offset 8.
    peaks->SetChannel(directions->GetBufferPointer(), 0); // every volume of the fourth axis
    vorn::IOUtil::Save(peaks, path, false);
  }
} // namespace

// Parses the options, then does all the work inside one guarded lambda. There the output paths are
// checked first, the inputs are loaded next, the numeric options are checked before the filter
// sees them, and the images are written only after the filter has run. A bad option or path is
// reported by throwing, and GuardedRun supplies the exit code.
int main(int argc, char *argv[])
{
  vornCommandLineParser parser;
  parser.setTitle("Fiber Direction Extraction");
  parser.setCategory("Fiber Tracking and Processing Methods");
  parser.setDescription("Extract principal fiber directions from a tractogram");
  parser.setContributor("ZOL");
  // Long names take two dashes and short ones a single dash, so the input is given as -i and the
  // mask as --mask. The names are registered without dashes, and the same bare names are the keys
  // of the parsed map.
  parser.setArgumentPrefix("--", "-");
  parser.addArgument("",
                     "i",
                     vornCommandLineParser::String,
                     "Input:",
                     "input tractogram (.fib/.trk)",
                     us::Any(),
                     false,
                     false,
                     false,
                     vornCommandLineParser::Input);
  parser.addArgument("",
                     "o",
                     vornCommandLineParser::String,
                     "Output:",
                     "output root",
                     us::Any(),
                     false,
                     false,
                     false,
                     vornCommandLineParser::Output);
  parser.addArgument("mask",
                     "",
                     vornCommandLineParser::String,
                     "Mask:",
                     "mask image",
                     us::Any(),
                     false,
                     false,
                     false,
                     vornCommandLineParser::Input);
  parser.addArgument("athresh",
                     "",
                     vornCommandLineParser::Float,
                     "Angular threshold:",
                     "angular threshold in degrees. closer fiber directions are regarded as one direction and "
                     "clustered together.",
                     25,
                     true);
  parser.addArgument("peakthresh",
                     "",
                     vornCommandLineParser::Float,
                     "Peak size threshold:",
                     "peak size threshold relative to largest peak in voxel",
                     0.2,
                     true);
  parser.addArgument("only_mask_geometry",
                     "",
                     vornCommandLineParser::Bool,
                     "Only mask geometry:",
                     "don't use content of mask image, only use it's geometry",
                     false,
                     true);
  parser.addArgument("verbose",
                     "",
                     vornCommandLineParser::Bool,
                     "Verbose:",
                     "output optional and intermediate calculation results",
                     us::Any(),
                     true);
  parser.addArgument("numdirs",
                     "",
                     vornCommandLineParser::Int,
                     "Max. num. directions:",
                     "maximum number of fibers per voxel",
                     3,
                     true);
  parser.addArgument("normalization",
                     "",
                     vornCommandLineParser::Int,
                     "Normalization method:",
                     "1=global maximum; 2=single vector; 3=voxel-wise maximum",
                     1,
                     true);
  parser.addArgument("file_ending",
                     "",
                     vornCommandLineParser::String,
                     "Image type:",
                     ".nrrd; .nii; .nii.gz",
                     std::string(".nii.gz"),
                     true);

  const std::map<std::string, us::Any> parsed = parser.parseArguments(argc, argv, nullptr);
  // An empty map means there is nothing to run, and the parser knows which exit code belongs to
  // that.
  if (parsed.empty())
    return parser.exitCode();

  // The input and output are read with at() and no fallback, so both keys have to be in the map.
  // The other options go through ValueOr.
  const std::string inputPath = us::any_cast<std::string>(parsed.at("i"));
  const std::string maskPath = vorn::ValueOr<std::string>(parsed, "mask", "");
  // The fallbacks from here on repeat the defaults declared with the arguments above. Changing a
  // default means changing it in both places.
  const float peakThreshold = vorn::ValueOr<float>(parsed, "peakthresh", 0.2f);
  const float angularThreshold = vorn::ValueOr<float>(parsed, "athresh", 25.0f);
  const std::string outRoot = us::any_cast<std::string>(parsed.at("o"));
  const bool verbose = vorn::ValueOr<bool>(parsed, "verbose", false);
  const bool onlyMaskGeometry = vorn::ValueOr<bool>(parsed, "only_mask_geometry", false);
  const int maxNumDirections = vorn::ValueOr<int>(parsed, "numdirs", 3);
  const int normalization = vorn::ValueOr<int>(parsed, "normalization", 1);
  const std::string fileEnding = vorn::ValueOr<std::string>(parsed, "file_ending", ".nii.gz");

  return vorn::GuardedRun(
      [&]
      {
        using FilterType = itk::TractsToVectorImageFilter<float>;

        // The ending is appended as given, so it has to bring its own dot: the root "sub01" with
        // the default ending gives "sub01_DIRECTIONS.nii.gz".
        const std::string directionsPath = outRoot + "_DIRECTIONS" + fileEnding;
        const std::string countsPath = outRoot + "_NUM_DIRECTIONS" + fileEnding;
        // Done before anything is loaded, so that an unusable output path does not surface only
        // after the whole computation. The counts path is listed only with verbose, the same
        // condition under which it is written at the end; the two have to stay in step.
        vorn::RequireWritableOutputs(verbose ? std::vector<std::string>{directionsPath, countsPath}
                                             : std::vector<std::string>{directionsPath},
                                     {inputPath, maskPath});

        vorn::FiberBundle::Pointer fib = RequireTractogram(LoadAs<vorn::FiberBundle>(inputPath, nullptr), inputPath);

        // Declared outside the block because the filter takes it further down. With an empty mask
        // path it stays null and is handed over as null.
        FilterType::UcharImageType::Pointer mask;
        if (!maskPath.empty())
        {
          std::cout << "Using mask image";
          vorn::Image::Pointer image = vorn::LoadImageFile(maskPath);
          // The mask is the output argument: the loaded image, whatever its pixel type, is turned
          // into the unsigned char image type the filter works with.
          vorn::CastToItkImage(image.GetPointer(), mask);
        }

        // Directions 90 degrees or more apart cannot be told apart by the
        // clustering; the filter refuses the cosines of such angles.
        if (!(std::fabs(angularThreshold) < 90.0f))
          throw std::invalid_argument("The angular threshold (--athresh) must lie below 90 degrees, not " +
                                      std::to_string(angularThreshold) + ".");
        // A negative count has to stop here, because the filter takes an unsigned long: cast to
        // that type, -1 would turn into its largest value.
        if (maxNumDirections < 0)
          throw std::invalid_argument("The maximum number of directions (--numdirs) must lie between 1 and 255, not " +
                                      std::to_string(maxNumDirections) + ".");

        auto filter = FilterType::New();
        filter->SetFiberBundle(fib);
        filter->SetOnlyUseMaskGeometry(onlyMaskGeometry);
        filter->SetMaskImage(mask);
        // The filter compares cosines, not degrees: 25 degrees becomes about 0.906, and a smaller
        // angle gives a larger value. The check above leaves only angles with a cosine above 0. It
        // also throws for a NaN, because it is written as a negated "less than", which a NaN never
        // satisfies. The sign of the angle makes no difference, as the cosine is even.
        filter->SetAngularThreshold(static_cast<float>(std::cos(angularThreshold * 3.141592653589793 / 180.0)));
        // The option's numbers are mapped to the filter's enumerators by name, so they do not
        // depend on the enumerators' own values.
        switch (normalization)
        {
        case 1:
          filter->SetNormalizationMethod(FilterType::GlobalMaximum);
          break;
        case 2:
          filter->SetNormalizationMethod(FilterType::SingleVector);
          break;
        case 3:
          filter->SetNormalizationMethod(FilterType::VoxelWiseMaximum);
          break;
        default:
          break; // the filter's own default
        }
        // Passed on unconverted, as a fraction of the largest peak and not as a percentage.
        filter->SetSizeThreshold(peakThreshold);
        filter->SetMaxNumDirections(static_cast<unsigned long>(maxNumDirections));
        // Runs the filter. The settings above must be made before this call, and the two output
        // images fetched below are filled only by it.
        filter->Update();

        // Lives until the lambda returns, so both images are written under the "C" locale, in
        // which a decimal point is a point whatever the user's settings are.
        vorn::LocaleSwitch localeSwitch("C");
        WritePeaks(filter->GetDirectionImage(), directionsPath);
        if (verbose)
          vorn::WriteStagedItkImage(filter->GetNumDirectionsImage(), countsPath);
        return EXIT_SUCCESS;
      });
}
