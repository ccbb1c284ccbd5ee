// Joins several tractograms (files, or folders of .fib, .trk and .tck files)
// into one, fibers and weights in load order.
#include "vornCommandLineParser.h"
#include "vornFiberBundle.h"
#include "vornFiberBundleIOHelper.h"
#include "vornGuardedRun.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

int main(int argc, char *argv[])
{
  vornCommandLineParser parser;
  parser.setTitle("Fiber Join");
  parser.setCategory("Fiber Tracking and Processing Methods");
  parser.setContributor("ZOL");
  parser.setDescription("Join multiple tractograms");
  parser.setArgumentPrefix("--", "-");
  parser.addArgument("", "i", vornCommandLineParser::StringList, "Input:", "input tractograms", us::Any(), false, false, false,
                     vornCommandLineParser::Input);
  parser.addArgument("", "o", vornCommandLineParser::String, "Output:", "output tractogram", us::Any(), false, false, false,
                     vornCommandLineParser::Output);

  auto parsed = parser.parseArguments(argc, argv, nullptr);
  if (parsed.empty())
    return parser.exitCode();

  const std::vector<std::string> inputs = us::any_cast<std::vector<std::string>>(parsed["i"]);
  const std::string outputPath = us::any_cast<std::string>(parsed["o"]);

  return vorn::GuardedRun([&] {
    // The loader skips paths that do not exist; a mistyped one would quietly shrink the result.
    for (const std::string &path : inputs)
      if (!std::filesystem::exists(path))
        throw std::invalid_argument("Input " + path + " does not exist.");
    const std::vector<vorn::FiberBundle::Pointer> tractograms = vorn::FiberBundleIOHelper::load_fibs(inputs, nullptr);
    vorn::FiberBundle::Pointer joined = vorn::FiberBundle::New()->AddBundles(tractograms);
    vorn::IOUtil::Save(joined, outputPath, false);
    return EXIT_SUCCESS;
  });
}
