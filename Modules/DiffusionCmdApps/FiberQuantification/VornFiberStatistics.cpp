// Writes the statistics of one or more tractograms (fiber count, lengths,
// extent, reference geometry, weights) into one text file, a block each.
#include "vornCommandLineParser.h"
#include "vornFiberBundle.h"
#include "vornFiberBundleIOHelper.h"
#include "vornGuardedRun.h"
#include "vornLog.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

int main(int argc, char *argv[])
{
  vornCommandLineParser parser;
  parser.setTitle("Fiber Statistics");
  parser.setCategory("Fiber Quantification Methods");
  parser.setContributor("ZOL");
  parser.setDescription("Output statistics about fiber lengths, weights, etc. to a file.");
  parser.setArgumentPrefix("--", "-");
  parser.addArgument("", "i", vornCommandLineParser::StringList, "Input:", "input tractograms", us::Any(), false, false, false,
                     vornCommandLineParser::Input);
  parser.addArgument("", "o", vornCommandLineParser::String, "Output File:", "output file", us::Any(), false, false, false,
                     vornCommandLineParser::Output);

  auto parsed = parser.parseArguments(argc, argv, nullptr);
  if (parsed.empty())
    return parser.exitCode();

  const std::vector<std::string> inputs = us::any_cast<std::vector<std::string>>(parsed["i"]);
  const std::string outputPath = us::any_cast<std::string>(parsed["o"]);

  std::vector<vorn::FiberBundle::Pointer> tractograms;
  std::vector<std::string> names;
  std::ofstream file;
  const int loaded = vorn::GuardedRun([&] {
    // The loader skips paths that do not exist; a mistyped one would quietly drop its block.
    for (const std::string &path : inputs)
      if (!std::filesystem::exists(path))
        throw std::invalid_argument("Input " + path + " does not exist.");
    tractograms = vorn::FiberBundleIOHelper::load_fibs(inputs, &names);
    file.open(outputPath);
    if (!file.good())
      throw std::runtime_error("Cannot open output file " + outputPath + " for writing.");
    return EXIT_SUCCESS;
  });
  if (loaded != EXIT_SUCCESS)
    return loaded;

  for (std::size_t k = 0; k < tractograms.size(); ++k)
  {
    VORN_INFO << "Writing statistics of bunlde " << names[k];
    const int written = vorn::GuardedRun([&] {
      file << "File: " << names[k] << std::endl;
      tractograms[k]->PrintSelf(file, itk::Indent(2));
      file << "-------------------------------------------------------------------------" << std::endl
           << std::endl
           << std::endl;
      if (!file.good())
        throw std::runtime_error("Cannot write to output file " + outputPath + ".");
      return EXIT_SUCCESS;
    });
    if (written != EXIT_SUCCESS)
      return written;
  }
  file.close();
  return EXIT_SUCCESS;
}
