// Removes outlier fibers: those lying mostly in voxels that the bundle itself
// covers only sparsely (by its own normalised tract density).
#include "itkFiberExtractionFilter.h"
#include "itkTractDensityImageFilter.h"
#include "vornCommandLineParser.h"
#include "vornCommandLineValue.h"
#include "vornFiberBundle.h"
#include "vornGuardedRun.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

// Command line parsing comes first, then the work inside the guard, whose result becomes the exit
// code. The bundle serves twice: its density image is computed from it and then acts as the region
// that the same fibers are tested against.
int main(int argc, char *argv[])
{
  vornCommandLineParser parser;
  parser.setTitle("Filter Outliers by Tract Density");
  parser.setCategory("Fiber Tracking and Processing Methods");
  parser.setContributor("ZOL");
  parser.setArgumentPrefix("--", "-");
  parser.addArgument(
      "", "i", vornCommandLineParser::String, "Input:", "input tractogram (.fib/.trk/.tck/.dcm)", us::Any(), false, false, false,
    vornCommandLineParser::Input);
  parser.addArgument("", "o", vornCommandLineParser::String, "Output:", "output tractogram", us::Any(), false, false, false,
                     vornCommandLineParser::Output);
  parser.addArgument(
      "threshold", "", vornCommandLineParser::Float, "Threshold:", "positive means ROI image value threshold", 0.05);
  parser.addArgument(
      "overlap", "", vornCommandLineParser::Float, "Overlap:", "positive means ROI image value threshold", 0.5);
  parser.addArgument(
      "min_fibers", "", vornCommandLineParser::Int, "Min. num. fibers:", "discard positive tracts with less fibers", 0);

  const std::map<std::string, us::Any> parsed = parser.parseArguments(argc, argv, nullptr);
  // An empty map means there is nothing to run with, so the parser's own exit code is passed on.
  // The lookups with at() below rely on this early return.
  if (parsed.empty())
    return parser.exitCode();

  const std::string inputPath = us::any_cast<std::string>(parsed.at("i"));
  const std::string outPath = us::any_cast<std::string>(parsed.at("o"));
  // The fallbacks repeat the defaults registered above, so a changed default has to be changed in
  // both places.
  const int minFibers = vorn::ValueOr<int>(parsed, "min_fibers", 0);
  const float overlap = vorn::ValueOr<float>(parsed, "overlap", 0.5f);
  const float threshold = vorn::ValueOr<float>(parsed, "threshold", 0.05f);

  return vorn::GuardedRun(
      [&]
      {
        // Has to come before the cast to unsigned further down: a value of -1 would turn into
        // 4294967295 there, and no result could ever reach that count.
        vorn::RequireMinFibersNotNegative(minFibers);

        vorn::FiberBundle::Pointer fib = RequireTractogram(LoadAs<vorn::FiberBundle>(inputPath, nullptr), inputPath);

        using DensityImageType = itk::Image<float, 3>;
        using DensityFilterType = itk::TractDensityImageFilter<DensityImageType>;
        auto density = DensityFilterType::New();
        density->SetFiberBundle(fib);
        density->SetOutputMode(DensityFilterType::TractDensity);
        // Selects normalised densities, so the threshold is compared with a relative value and not
        // with a raw fiber count.
        density->SetKeepAbsoluteValues(false);
        density->Update();

        using ExtractionType = itk::FiberExtractionFilter<float>;
        auto extraction = ExtractionType::New();
        // Exactly one region image goes in, which is why entry 0 is the only positive result read
        // below.
        extraction->SetRoiImages({density->GetOutput()});
        extraction->SetFiberBundle(fib);
        // With the defaults, a fiber running 80% in voxels above density 0.05 is kept, while one
        // with only 30% there counts as an outlier.
        extraction->SetOverlapFraction(overlap);
        extraction->SetInterpolate(true);
        extraction->SetThreshold(threshold);
        extraction->SetNoNegatives(true);
        extraction->Update();

        const auto positives = extraction->GetPositives();
        const unsigned int kept = positives.at(0)->GetNumFibers();
        // With min_fibers 10, a result of 7 fibers writes no file and one of 10 is saved; the exit
        // code is success both times. The default 0 accepts even an empty result, since 0 <= 0.
        if (static_cast<unsigned int>(minFibers) <= kept)
          vorn::IOUtil::Save(positives.at(0), outPath, false);
        return EXIT_SUCCESS;
      });
}
