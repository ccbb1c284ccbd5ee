// Samples the SH coefficients of an image on the 252 ODF directions and saves
// the discrete ODF image.
#include "vornGuardedRun.h"

#include "vornCommandLineParser.h"
#include "vornConvert.h"
#include "vornIOUtil.h"
#include "vornPreferenceListReaderOptionsFunctor.h"

#include <cstdlib>
#include <map>
#include <string>

int main(int argc, char *argv[])
{
  vornCommandLineParser parser;
  parser.setTitle("ShToOdfImage");
  parser.setCategory("Preprocessing Tools");
  parser.setDescription("Calculate discrete ODF image from SH coefficient image");
  parser.setContributor("ZOL");
  parser.setArgumentPrefix("--", "-");
  parser.addArgument("", "i", vornCommandLineParser::String, "Input:", "input image", us::Any(), false, false, false,
                     vornCommandLineParser::Input);
  parser.addArgument("", "o", vornCommandLineParser::String, "Output:", "output image", us::Any(), false, false, false,
                     vornCommandLineParser::Output);

  std::map<std::string, us::Any> parsed = parser.parseArguments(argc, argv, nullptr);
  if (parsed.empty())
    return parser.exitCode();

  const std::string inputPath = us::any_cast<std::string>(parsed["i"]);
  const std::string outputPath = us::any_cast<std::string>(parsed["o"]);

  return vorn::GuardedRun([&] {
    // Other readers also take a 4-D NIfTI but would not give an SH image.
    const vorn::PreferenceListReaderOptionsFunctor shReaders({"SH Image"}, {});
    vorn::Image::Pointer input = LoadImageInput<vorn::Image>(inputPath, &shReaders);
    // Anything but an SH image, no image at all included, is refused here.
    vorn::OdfImage::Pointer odfs = vorn::convert::GetOdfFromShImage(input);
    vorn::IOUtil::Save(odfs, outputPath, false);
    return EXIT_SUCCESS;
  });
}
