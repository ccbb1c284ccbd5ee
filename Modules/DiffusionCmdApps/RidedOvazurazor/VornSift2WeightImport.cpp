// Stores per-fiber weights read from a text file (as written by the SIFT2
// method) as the fiber weights of a tractogram.
#include "vornCommandLineParser.h"
#include "vornFiberBundle.h"
#include "vornGuardedRun.h"
#include "vornLog.h"
#include "vornIOUtil.h"

#include <cstdlib>
#include <fstream>
#include <locale>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
  /** The numbers of a weights file in file order: white-space separated,
   *  lines whose first visible character is '#' skipped. Any other token that
   *  is not a number is an error naming the file. */
  std::vector<float> ReadWeights(std::istream &in, const std::string &path)
  {
    // An empty file, or one with nothing but comments, gives an empty list and no error.
    std::vector<float> weights;
    std::string line;
    while (std::getline(in, line))
    {
      std::istringstream tokens(line);
      std::string token;
      bool first = true;
      while (tokens >> token)
      {
        // Only the first token of a line can start a comment: "# total 3" is skipped, while in
        // "0.5 #x" the second token is reported as not a number. Extraction never yields an empty
        // token, so token[0] exists.
        if (first && token[0] == '#')
          break;
        first = false;
        std::istringstream number(token);
        // Makes the point the decimal separator whatever the global locale is, so the same file
        // reads alike on every system.
        number.imbue(std::locale::classic());
        float value = 0;
        // The token has to be used up completely. "1.5abc" reads 1.5 but leaves "a", and "1,5"
        // stops at the comma, so both are refused instead of being cut short.
        if (!(number >> value) || number.peek() != std::char_traits<char>::eof())
          throw std::invalid_argument("Weights file " + path + ": \"" + token + "\" is not a number.");
        weights.push_back(value);
      }
    }
    return weights;
  }
} // namespace

int main(int argc, char *argv[])
{
  vornCommandLineParser parser;
  parser.setTitle("SIFT2 Fiber Weight Import");
  parser.setCategory("Fiber Tracking and Processing Methods");
  parser.setDescription("Import SIFT2 fiber weights.");
  parser.setContributor("ZOL");
  parser.setArgumentPrefix("--", "-");
  parser.addArgument("", "i", vornCommandLineParser::String, "Input:", "input fiber bundle", us::Any(), false, false, false,
                     vornCommandLineParser::Input);
  parser.addArgument("", "o", vornCommandLineParser::String, "Output:", "output fiber bundle (.fib)", us::Any(), false, false,
                     false, vornCommandLineParser::Output);
  parser.addArgument("weights", "", vornCommandLineParser::String, "Weights:", "input weights file (.txt)", us::Any(),
                     false, false, false, vornCommandLineParser::Input);

  auto parsed = parser.parseArguments(argc, argv, nullptr);
  if (parsed.empty())
    return parser.exitCode();

  // The index operator needs a map that is not const, unlike at().
  const std::string inputPath = us::any_cast<std::string>(parsed["i"]);
  const std::string weightsPath = us::any_cast<std::string>(parsed["weights"]);
  const std::string outputPath = us::any_cast<std::string>(parsed["o"]);

  return vorn::GuardedRun([&] {
    vorn::FiberBundle::Pointer fib = RequireTractogram(LoadTractogram(inputPath), inputPath);

    // Checked before opening because on some platforms a folder opens as a stream without error
    // and then yields no lines, which would look like an empty weights file.
    vorn::IOUtil::RequireRegularFile(weightsPath);
    std::ifstream file(weightsPath);
    if (!file.good())
      throw std::runtime_error("Cannot open weights file " + weightsPath + ".");
    const std::vector<float> weights = ReadWeights(file, weightsPath);
    // Both counts are compared before any weight is stored. For 3 fibers, 5 weights are an error;
    // for 5 fibers, 3 weights give a warning and fibers 3 and 4 keep theirs.
    if (weights.size() > fib->GetNumFibers())
      throw std::invalid_argument("Weights file " + weightsPath + " holds " + std::to_string(weights.size()) +
                                  " weights, but the tractogram has only " + std::to_string(fib->GetNumFibers()) +
                                  " fibers.");
    if (weights.size() < fib->GetNumFibers())
      VORN_WARN << "Weights file " << weightsPath << " holds " << weights.size() << " weights for "
                << fib->GetNumFibers() << " fibers; the remaining fibers keep their weights.";
    // Matching is by position alone: the k-th number read goes to fiber k. The cast cannot lose
    // anything, since the count was limited to the number of fibers above.
    for (std::size_t k = 0; k < weights.size(); ++k)
      fib->SetFiberWeight(static_cast<unsigned int>(k), weights[k]);
    vorn::IOUtil::Save(fib, outputPath, false);
    return EXIT_SUCCESS;
  });
}
