// Parses its command line with options shaped like those of the apps and
// prints what it got, one "key=value" line each; prints nothing of its own
// and returns what the parser says when it says not to run (0 after the help).
#include "vornCommandLineParser.h"

#include <cstdlib>
#include <iostream>

int main(int argc, char *argv[])
{
  vornCommandLineParser parser;
  parser.setTitle("Parser Check");
  parser.setCategory("Testing");
  parser.setDescription("Parses a command line the way the apps do.");
  parser.setContributor("ZOL");
  parser.setArgumentPrefix("--", "-");

  parser.beginGroup("1. Mandatory arguments:");
  parser.addArgument("", "i", vornCommandLineParser::String, "Input:", "input image", us::Any(), false, false, false,
                     vornCommandLineParser::Input);
  parser.addArgument("", "o", vornCommandLineParser::String, "Output:", "output image", us::Any(), false, false, false,
                     vornCommandLineParser::Output);
  parser.endGroup();
  parser.beginGroup("2. Optional arguments:");
  parser.addArgument("shOrder", "sh", vornCommandLineParser::Int, "SH order:", "spherical harmonics order", 4);
  parser.addArgument("b0_threshold", "", vornCommandLineParser::Float, "b0 threshold:", "b-values below are b0", 10);
  parser.addArgument("flip_x", "", vornCommandLineParser::Bool, "Flip x:", "mirror the x axis");
  parser.endGroup();

  auto parsed = parser.parseArguments(argc, argv);
  if (parsed.empty())
    return parser.exitCode();
  for (const auto &[key, value] : parsed)
    std::cout << key << "=" << value.ToString() << "\n";
  return EXIT_SUCCESS;
}
