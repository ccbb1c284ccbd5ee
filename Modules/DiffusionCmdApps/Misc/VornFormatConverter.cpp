// Loads one data object and saves it under another name: the output file
// name chooses the format. Images of every kind (DWIs and the model images
// in their own formats, .dti, .odf, .shi and .peak) and tractograms are
// converted; DWI readers win when several apply.
#include "vornCommandLineParser.h"
#include "vornFiberBundle.h"
#include "vornCommandLineFiles.h"
#include "vornGuardedRun.h"
#include "vornIOUtil.h"
#include "vornImage.h"
#include "vornLog.h"
#include "vornPreferenceListReaderOptionsFunctor.h"

#include <cstdlib>
#include <iostream>
#include <stdexcept>

int main(int argc, char *argv[])
{
  vornCommandLineParser parser;
  parser.setTitle("Format Converter");
  parser.setCategory("Preprocessing Tools");
  parser.setDescription("Load image and save as specified file type.");
  parser.setContributor("ZOL");
  parser.setArgumentPrefix("--", "-");

  parser.addArgument("", "i", vornCommandLineParser::String, "Input:", "input file", us::Any(), false, false, false,
                     vornCommandLineParser::Input);
  parser.addArgument("", "o", vornCommandLineParser::String, "Output:", "output file", us::Any(), false, false, false,
                     vornCommandLineParser::Output);

  auto parsed = parser.parseArguments(argc, argv, nullptr);
  if (parsed.empty())
    return parser.exitCode();

  const std::string inputPath = us::any_cast<std::string>(parsed["i"]);
  const std::string outputPath = us::any_cast<std::string>(parsed["o"]);

  return vorn::GuardedRun([&] {
    // A DWI written beside its input under another NIfTI name would replace
    // the input's gradient files.
    vorn::RequireWritableOutputs(vorn::NiftiGradientFiles(outputPath), vorn::NiftiGradientFiles(inputPath));
    const vorn::PreferenceListReaderOptionsFunctor functor({"Diffusion Weighted Images"}, {});
    const std::vector<vorn::BaseData::Pointer> data = vorn::IOUtil::Load(inputPath, &functor);
    vorn::BaseData *first = data.empty() ? nullptr : data.front().GetPointer();
    if (dynamic_cast<vorn::Image *>(first) || dynamic_cast<vorn::FiberBundle *>(first))
    {
      // Only the first object is converted: say so rather than drop the rest unseen.
      if (data.size() > 1)
        VORN_WARN << inputPath << " holds " << data.size() << " objects; only the first is converted, "
                  << data.size() - 1 << " dropped.";
      vorn::IOUtil::Save(first, outputPath, false);
      return EXIT_SUCCESS;
    }
    throw std::invalid_argument(inputPath + " holds no image or tractogram, which are what the converter writes");
  });
}
