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
#include "vornPrintableText.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <stdexcept>

namespace
{
  /** The names of a TrackVis header's scalars or properties (up to ten are
   *  named), as a list for a message. */
  std::string TrackVisNames(const char (&names)[10][20], int count)
  {
    std::string list;
    for (int i = 0; i < std::min(count, 10); ++i)
    {
      const std::string name(names[i], std::find(names[i], names[i] + 20, '\0'));
      list += (i ? ", " : "") + (name.empty() ? std::string("unnamed") : vorn::PrintableText(name));
    }
    return list + (count > 10 ? ", ..." : "");
  }

  /** What a tractogram read from a TrackVis file holds beyond its points:
   *  no writer carries its per-point scalars or per-streamline properties,
   *  so the conversion names them as dropped, in one warning. */
  void WarnAboutDroppedTrackVisValues(vorn::FiberBundle *bundle, const std::string &input, const std::string &output)
  {
    const vorn::TrackVisHeader header = bundle->GetTrackVisHeader();
    const int scalars = std::max<int>(0, header.n_scalars), properties = std::max<int>(0, header.n_properties);
    if (scalars == 0 && properties == 0)
      return;
    std::ostringstream what;
    if (scalars > 0)
      what << scalars << " scalar" << (scalars == 1 ? "" : "s") << " per point (" << TrackVisNames(header.scalar_name, scalars)
           << ")";
    if (properties > 0)
      what << (scalars > 0 ? " and " : "") << properties << " propert" << (properties == 1 ? "y" : "ies")
           << " per streamline (" << TrackVisNames(header.property_name, properties) << ")";
    VORN_WARN << input << " carries " << what.str() << ", which " << output
              << " does not hold: they are dropped; only the streamlines' points are converted.";
  }
} // namespace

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
      if (auto *bundle = dynamic_cast<vorn::FiberBundle *>(first))
        WarnAboutDroppedTrackVisValues(bundle, inputPath, outputPath);
      return EXIT_SUCCESS;
    }
    throw std::invalid_argument(inputPath + " holds no image or tractogram, which are what the converter writes");
  });
}
