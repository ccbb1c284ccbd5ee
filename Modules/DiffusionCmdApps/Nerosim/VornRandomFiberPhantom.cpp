// Generates a random fiber configuration and writes every bundle as a
// tractogram of its own: <o>Bundle_1.fib, <o>Bundle_2.fib, ... (the value of
// -o is a plain prefix: end it with "/" to write into a folder).
#include "itkRandomPhantomFilter.h"
#include "vornCommandLineParser.h"
#include "vornCommandLineValue.h"
#include "vornFiberBundle.h"
#include "vornGuardedRun.h"
#include "vornIOUtil.h"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// Every option is registered before parsing, then the integer options are copied into one list
// that the rest addresses by position. The work itself runs inside vorn::GuardedRun, whose return
// value becomes the exit code, so the range check can report a bad option by throwing.
int main(int argc, char *argv[])
{
  vornCommandLineParser parser;
  parser.setTitle("Random Fiber Phantom");
  parser.setCategory("Diffusion Simulation Tools");
  parser.setContributor("ZOL");
  parser.setDescription("Create Random Fiber Configurations");
  parser.setArgumentPrefix("--", "-");

  // The integer options with their defaults, in declaration order.
  const std::vector<std::pair<std::string, int>> integers{
    {"num_bundles", 50}, {"min_density", 50}, {"max_density", 200}, {"size_x", 250}, {"size_y", 250},
    {"size_z", 250},     {"min_stepsize", 15}, {"max_stepsize", 30}, {"min_curve", 5}, {"max_curve", 45},
    {"min_radius", 5},   {"max_radius", 25},   {"min_twist", 15},   {"max_twist", 30}};
  // The same table drives registration here and the reading after parsing, so name and default are
  // written once. The defaults of compress and fix_seed stand twice and must be changed in both
  // places.
  for (const auto &[name, fallback] : integers)
    parser.addArgument(name, "", vornCommandLineParser::Int, "", "", us::Any(fallback), true);
  parser.addArgument("compress", "", vornCommandLineParser::Float, "Compress:",
                     "compress fiber using the given error threshold (in mm)", us::Any(0.1), true);
  parser.addArgument("", "o", vornCommandLineParser::String, "Output folder:", "output folder", us::Any(), false,
                     false, false, vornCommandLineParser::Output);
  parser.addArgument("fix_seed", "", vornCommandLineParser::Int, "Fix random seed:",
                     "if >= 0, produce same random values on each run using this seed.", us::Any(-1), true);

  auto parsed = parser.parseArguments(argc, argv, nullptr);
  if (parsed.empty())
    return parser.exitCode();

  // Read without a fallback, unlike the other options: -o is registered with us::Any() and so has
  // no default.
  const std::string prefix = us::any_cast<std::string>(parsed["o"]);
  const float compress = vorn::ValueOr<float>(parsed, "compress", 0.1f);
  // Keeps the order of the table: values[i] belongs to integers[i].
  std::vector<int> values;
  for (const auto &[name, fallback] : integers)
    values.push_back(vorn::ValueOr<int>(parsed, name, fallback));
  // Kept out of the table because -1 is a legitimate value here, and the check below refuses
  // negative table entries.
  const int seed = vorn::ValueOr<int>(parsed, "fix_seed", -1);

  return vorn::GuardedRun([&] {
    // The generator takes unsigned counts and sizes: -1 would become 4294967295.
    for (std::size_t i = 0; i < integers.size(); ++i)
      if (values[i] < 0)
        throw std::invalid_argument("--" + integers[i].first + " must not be negative, not " +
                                    std::to_string(values[i]) + ".");
    // The cast keeps the number only because the loop above has thrown on negative values.
    const auto value = [&](std::size_t i) { return static_cast<unsigned int>(values[i]); };

    auto generator = itk::RandomPhantomFilter::New();
    // The indices are positions in the table, not in the order of these calls: 10 is min_radius, 8
    // is min_curve. An option inserted in the middle of the table shifts every later index,
    // including the 3 used for the size; append new ones at the end.
    generator->SetNumBundles(value(0));
    generator->SetMinDensity(value(1));
    generator->SetMaxDensity(value(2));
    generator->SetMinRadius(value(10));
    generator->SetMaxRadius(value(11));
    generator->SetMinCurvyness(value(8));
    generator->SetMaxCurvyness(value(9));
    generator->SetMinStepSize(value(6));
    generator->SetMaxStepSize(value(7));
    generator->SetMinTwist(value(12));
    generator->SetMaxTwist(value(13));
    itk::RandomPhantomFilter::VolumeSizeType size;
    // Axes 0, 1 and 2 read entries 3, 4 and 5, which are size_x, size_y and size_z.
    for (unsigned int axis = 0; axis < 3; ++axis)
      size[axis] = values[3 + axis];
    generator->SetVolumeSize(size);
    generator->SetSeed(seed);
    generator->Update();

    std::vector<vorn::FiberBundle::Pointer> bundles = generator->GetFiberBundles();
    for (std::size_t n = 0; n < bundles.size(); ++n)
    {
      // A threshold of 0 or less turns compression off and the bundle is saved with all its
      // points.
      if (compress > 0)
        bundles[n]->Compress(compress);
      // The index starts at 0 but the file names at 1, so bundle 0 with the prefix "out/" becomes
      // out/Bundle_1.fib.
      vorn::IOUtil::Save(bundles[n], prefix + "Bundle_" + std::to_string(n + 1) + ".fib", false);
    }
    bundles.clear();
    generator = nullptr;
    return EXIT_SUCCESS;
  });
}
