// Colours the points of a tractogram by the values of a scalar image sampled
// along the fibers, through a lookup table; optionally smooths the fibers first.
#include "vornCommandLineParser.h"
#include "vornFiberBundle.h"
#include "vornGuardedRun.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace
{
  /** The table of a name, compared exactly; any other name is a label table. */
  vorn::LookupTable::LookupTableType TableType(const std::string &name)
  {
    // The match is case-sensitive: "VIRIDIS" picks that table, while "viridis" falls through every
    // test and ends as MULTILABEL.
    if (name == "JET")
      return vorn::LookupTable::JET;
    if (name == "VIRIDIS")
      return vorn::LookupTable::VIRIDIS;
    if (name == "PLASMA")
      return vorn::LookupTable::PLASMA;
    if (name == "INFERNO")
      return vorn::LookupTable::INFERNO;
    if (name == "MAGMA")
      return vorn::LookupTable::MAGMA;
    return vorn::LookupTable::MULTILABEL;
  }
} // namespace

int main(int argc, char *argv[])
{
  vornCommandLineParser parser;
  parser.setTitle("Fiber Coloring");
  parser.setCategory("Fiber Tracking and Processing Methods");
  parser.setDescription("Color tractogram.");
  parser.setContributor("ZOL");
  parser.setArgumentPrefix("--", "-");

  using P = vornCommandLineParser;
  parser.beginGroup("1. Mandatory arguments:");
  parser.addArgument("", "i", P::String, "Input:", "Input fiber bundle (.fib, .trk, .tck)", us::Any(), false, false,
                     false, P::Input);
  parser.addArgument("", "o", P::String, "Output:", "Output fiber bundle (.fib)", us::Any(), false, false, false,
                     P::Output);
  parser.addArgument("resample", "", P::Float, "", "");
  parser.endGroup();
  parser.beginGroup("2. Color by scalar map:");
  parser.addArgument("scalar_map", "", P::String, "", "", us::Any(), true, false, false, P::Input);
  parser.addArgument("lookup", "", P::String, "", "JET, MAGMA, INFERNO, VIRIDIS, PLASMA, MULTILABEL");
  parser.addArgument("interpolate", "", P::Bool, "", "");
  parser.addArgument("normalize", "", P::Bool, "", "");
  parser.endGroup();

  // An empty map means there is nothing to run, and the parser supplies the exit code. Optional
  // arguments are looked up with count() before operator[], because operator[] would insert an
  // empty value under a missing key.
  auto parsed = parser.parseArguments(argc, argv, nullptr);
  if (parsed.empty())
    return parser.exitCode();

  const std::string inputPath = us::any_cast<std::string>(parsed["i"]);
  const std::string outputPath = us::any_cast<std::string>(parsed["o"]);
  // A missing option becomes -1, which fails the > 0 test below, so the points stay as loaded. An
  // explicit 0 or negative distance is skipped in the same way.
  const float resample = parsed.count("resample") ? us::any_cast<float>(parsed["resample"]) : -1;
  const std::string lookup = parsed.count("lookup") ? us::any_cast<std::string>(parsed["lookup"]) : "JET";
  const bool interpolate = parsed.count("interpolate") ? us::any_cast<bool>(parsed["interpolate"]) : false;
  // -1 keeps the table's own range; 1 fits it to the sampled values.
  const double rangeFactor = parsed.count("normalize") ? -1 : 1;

  return vorn::GuardedRun([&] {
    vorn::FiberBundle::Pointer fib = RequireTractogram(LoadTractogram(inputPath), inputPath);
    // Resampling replaces the fiber points, so it has to precede the colouring, which then samples
    // the image at the points that are saved.
    if (resample > 0)
      fib->ResampleSpline(resample);
    // Without a scalar map the colouring is left out, the lookup, interpolation and normalization
    // options have no effect, and the bundle is still saved.
    if (parsed.count("scalar_map"))
    {
      vorn::Image::Pointer image = vorn::LoadImageFile(us::any_cast<std::string>(parsed["scalar_map"]));
      const auto type = TableType(lookup);
      // Interpolation is forced off for the label table, because a blend of labels is no label of
      // its own: halfway between 2 and 4 it would give 3, an unrelated region.
      fib->ColorFibersByScalarMap(
        image, false, false, type, rangeFactor, type == vorn::LookupTable::MULTILABEL ? false : interpolate);
    }
    vorn::IOUtil::Save(fib, outputPath, false);
    return EXIT_SUCCESS;
  });
}
