// Splits a tractogram by ROI images (masks or label images) into the fibers
// they select (positives) and the rest (negatives).
#include "itkFiberExtractionFilter.h"
#include "vornQuietConsole.h"
#include "vornCommandLineFiles.h"
#include "vornCommandLineParser.h"
#include "vornCommandLineValue.h"
#include "vornFiberBundle.h"
#include "vornGuardedRun.h"
#include "vornImageCast.h"
#include "vornLog.h"

#include <itksys/SystemTools.hxx>

#include <boost/lexical_cast.hpp>

#include <cstdlib>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
  using FloatImageType = itk::Image<float, 3>;
  using FilterType = itk::FiberExtractionFilter<float>;

  /** Label numbers 0..65535. A negative number is refused rather than taken
   *  modulo 65536, which would select some other label. */
  std::vector<unsigned short> ToLabels(const std::vector<std::string> &texts)
  {
    // The result keeps the order and the duplicates of the texts, and one unreadable entry rejects
    // the whole list.
    std::vector<unsigned short> labels;
    for (const std::string &text : texts)
    {
      // lexical_cast accepts a minus sign for unsigned types, so "-1" would come out as 65535. The
      // emptiness test guards the access to the first character.
      if (!text.empty() && text[0] == '-')
        throw boost::bad_lexical_cast();
      // The cast throws for whatever is not entirely a number in range: an empty text, "12a" and
      // "70000" are all refused.
      labels.push_back(boost::lexical_cast<unsigned short>(text));
    }
    return labels;
  }
} // namespace

int main(int argc, char *argv[])
{
  vornCommandLineParser parser;
  parser.setTitle("Fiber Extraction With ROI Image");
  parser.setCategory("Fiber Tracking and Processing Methods");
  parser.setContributor("ZOL");
  parser.setDescription("Extract fibers from a tractogram using binary image ROIs");
  parser.setArgumentPrefix("--", "-");

  parser.beginGroup("1. Mandatory arguments:");
  parser.addArgument(
      "", "i", vornCommandLineParser::String, "Input:", "input tractogram (.fib/.trk/.tck/.dcm)", us::Any(), false, false, false,
    vornCommandLineParser::Input);
  parser.addArgument("", "o", vornCommandLineParser::String, "Output:", "output root", us::Any(), false, false, false,
                     vornCommandLineParser::Output);
  parser.addArgument("rois", "", vornCommandLineParser::StringList, "ROI images:", "ROI images", us::Any(), false, false,
                     false, vornCommandLineParser::Input);
  parser.endGroup();

  parser.beginGroup("2. Label based extraction:");
  parser.addArgument("split_labels",
                     "",
                     vornCommandLineParser::Bool,
                     "Split labels:",
                     "output a separate tractogram for each label-->label tract",
                     false);
  parser.addArgument("skip_self_connections",
                     "",
                     vornCommandLineParser::Bool,
                     "Skip self connections:",
                     "ignore streamlines between two identical labels",
                     false);
  parser.addArgument(
      "all_labels", "", vornCommandLineParser::Bool, "All labels:", "use all labels (0 is excluded)", false);
  parser.addArgument(
      "labels", "", vornCommandLineParser::StringList, "Labels:", "positive means roi image value in labels vector");
  parser.addArgument("start_labels",
                     "",
                     vornCommandLineParser::StringList,
                     "Start Labels:",
                     "use separate start and end labels instead of one mixed set");
  parser.addArgument("end_labels",
                     "",
                     vornCommandLineParser::StringList,
                     "End Labels:",
                     "use separate start and end labels instead of one mixed set");
  parser.addArgument(
      "paired", "", vornCommandLineParser::Bool, "Paired:", "start and end label list are paired", false);
  parser.endGroup();

  parser.beginGroup("3. Misc:");
  parser.addArgument("both_ends",
                     "",
                     vornCommandLineParser::Bool,
                     "Both ends:",
                     "Fibers are extracted if both endpoints are located in the ROI.",
                     false);
  parser.addArgument("overlap_fraction",
                     "",
                     vornCommandLineParser::Float,
                     "Overlap fraction:",
                     "Extract by overlap, not by endpoints. Extract fibers that overlap to at least the provided "
                     "factor (0-1) with the ROI.",
                     -1);
  parser.addArgument("invert",
                     "",
                     vornCommandLineParser::Bool,
                     "Invert:",
                     "get streamlines not positive for any of the ROI images",
                     false);
  parser.addArgument("output_negatives", "", vornCommandLineParser::Bool, "Negatives:", "output negatives", false);
  parser.addArgument("interpolate",
                     "",
                     vornCommandLineParser::Bool,
                     "Interpolate:",
                     "interpolate ROI images (only for endpoint based extraction)",
                     false);
  parser.addArgument(
      "threshold", "", vornCommandLineParser::Float, "Threshold:", "positive means ROI image value threshold", 0.5);
  parser.addArgument(
      "min_fibers", "", vornCommandLineParser::Int, "Min. num. fibers:", "discard positive tracts with less fibers", 0);
  parser.addArgument(
      "split_rois", "", vornCommandLineParser::Bool, "Split ROIs:", "output a separate tractogram for each ROI", false);
  parser.endGroup();

  // The map is const, so the required values are read with at(), and the optional ones through
  // ValueOr with a fallback that matches the one declared to the parser.
  const std::map<std::string, us::Any> parsed = parser.parseArguments(argc, argv, nullptr);
  if (parsed.empty())
    return parser.exitCode();

  const std::string inputPath = us::any_cast<std::string>(parsed.at("i"));
  const std::string outPath = us::any_cast<std::string>(parsed.at("o"));
  const auto roiPaths = us::any_cast<std::vector<std::string>>(parsed.at("rois"));
  const bool bothEnds = vorn::ValueOr<bool>(parsed, "both_ends", false);
  const bool invert = vorn::ValueOr<bool>(parsed, "invert", false);
  const int minFibers = vorn::ValueOr<int>(parsed, "min_fibers", 0);
  const bool allLabels = vorn::ValueOr<bool>(parsed, "all_labels", false);
  const bool splitLabels = vorn::ValueOr<bool>(parsed, "split_labels", false);
  const bool splitRois = vorn::ValueOr<bool>(parsed, "split_rois", false);
  const bool skipSelfConnections = vorn::ValueOr<bool>(parsed, "skip_self_connections", false);
  const bool outputNegatives = vorn::ValueOr<bool>(parsed, "output_negatives", false);
  const float overlapFraction = vorn::ValueOr<float>(parsed, "overlap_fraction", -1.0f);
  // Zero counts as a valid fraction, so giving 0 selects the overlap mode. An absent option or a
  // negative value selects the endpoint mode.
  const bool overlapMode = parsed.count("overlap_fraction") > 0 && overlapFraction >= 0.0f;
  const bool interpolate = vorn::ValueOr<bool>(parsed, "interpolate", false);
  const float threshold = vorn::ValueOr<float>(parsed, "threshold", 0.5f);
  // The labels stay as text here and are converted inside the guarded call, since the conversion
  // can throw.
  const auto labelTexts = vorn::ValueOr<std::vector<std::string>>(parsed, "labels", {});
  const auto startLabelTexts = vorn::ValueOr<std::vector<std::string>>(parsed, "start_labels", {});
  const auto endLabelTexts = vorn::ValueOr<std::vector<std::string>>(parsed, "end_labels", {});
  const bool paired = vorn::ValueOr<bool>(parsed, "paired", false);

  return vorn::GuardedRun(
      [&]
      {
        // The count is cast to unsigned further down, where -1 would turn into 4294967295 and no
        // tract could reach the minimum; so its sign is checked first.
        vorn::RequireMinFibersNotNegative(minFibers);

        // The names follow the output's last extension (".trk" when it has none).
        const std::string extension = vorn::FileExtension(outPath).empty() ? ".trk" : vorn::FileExtension(outPath);
        // For an output "out/tract.fib" the root is "out/tract" and the extension ".fib"; each
        // file name below is built from these two.
        const std::string root = vorn::WithoutFileExtension(outPath);
        // The files written for the positive tracts' names, in the order they are saved.
        auto outputsFor = [&](const std::vector<std::string> &names)
        {
          // An empty name adds no underscore. With root "out" and extension ".trk", the name ""
          // gives "out.trk", the name "a" gives "out_a.trk", and "a" with the suffix "_negatives"
          // gives "out_a_negatives.trk".
          auto positivePath = [&](const std::string &name, const std::string &suffix)
          { return root + (name.empty() ? std::string() : "_" + name) + suffix + extension; };
          std::vector<std::string> paths;
          // Inversion swaps the roles: the fibers that match no ROI take the plain output name,
          // and the matching tracts are written as negatives if those are asked for. Names "a" and
          // "b" then give out.trk, out_a_negatives.trk, out_b_negatives.trk.
          if (invert)
            paths.push_back(root + extension);
          for (const std::string &name : names)
            if (!invert || outputNegatives)
              paths.push_back(positivePath(name, invert ? "_negatives" : ""));
          // Without inversion there is a single file for the rest, and it comes last: names "a"
          // and "b" give out_a.trk, out_b.trk, out_negatives.trk. The saving steps at the end walk
          // this list by position, so conditions and order must be changed in both places
          // together.
          if (!invert && outputNegatives)
            paths.push_back(root + "_negatives" + extension);
          return paths;
        };

        std::vector<std::string> roiNames;
        // Each ROI is named by its file name without folder and extension, so "masks/left.nrrd"
        // becomes "left". The names follow the order of the paths, as the images loaded below do.
        for (const std::string &path : roiPaths)
          roiNames.push_back(itksys::SystemTools::GetFilenameName(vorn::WithoutFileExtension(path)));
        // Any one of the label options is enough to have the images read as label images instead
        // of thresholded masks.
        const bool labelMode = allLabels || !labelTexts.empty() || !startLabelTexts.empty() || !endLabelTexts.empty();

        // Refused before any work: the names known now (tracts split by label
        // are named by the labels found, and are checked before the first file
        // is written).
        std::vector<std::string> inputs{inputPath};
        // The ROI files count as inputs beside the tractogram, and both output checks receive the
        // full list.
        inputs.insert(inputs.end(), roiPaths.begin(), roiPaths.end());
        // The default is one positive tract with an empty name, which leads to the plain output
        // path.
        std::vector<std::string> expected{""};
        // The labels are unknown before the extraction, so no positive names are expected.
        // outputsFor still returns the fixed paths, such as the one for the inverted result, and
        // those can be checked now.
        if (labelMode && splitLabels)
          expected.clear();
        else if (splitRois)
        {
          expected.clear();
          // In label mode the expected name ends in an underscore, so the ROI "left" leads to
          // "out_left_.trk"; with masks it is "out_left.trk".
          for (const std::string &name : roiNames)
            expected.push_back(labelMode ? name + "_" : name);
        }
        // This runs ahead of loading and extraction, so an output that is refused costs no
        // computing time.
        vorn::RequireWritableOutputs(outputsFor(expected), inputs);

        vorn::FiberBundle::Pointer fib = RequireTractogram(LoadAs<vorn::FiberBundle>(inputPath, nullptr), inputPath);

        // This vector lives outside the block below because it owns the images until the filter is
        // done with them.
        std::vector<FloatImageType::Pointer> rois;
        {
          // The inner block limits the lifetime of this object to the loading loop; it is
          // destroyed before the number of images is logged.
          vorn::QuietConsole quiet;
          for (const std::string &path : roiPaths)
          {
            vorn::Image::Pointer image = vorn::LoadImageFile(path);
            FloatImageType::Pointer roi;
            // Masks and label images alike are converted to three-dimensional float images, the
            // one type the filter is instantiated for.
            vorn::CastToItkImage(image.GetPointer(), roi);
            rois.push_back(roi);
          }
        }
        VORN_INFO << "Loaded " << rois.size() << " ROI images.";

        // A bad label throws here, before the filter is created, so nothing has been written at
        // that point.
        const std::vector<unsigned short> labels = ToLabels(labelTexts);
        const std::vector<unsigned short> startLabels = ToLabels(startLabelTexts);
        const std::vector<unsigned short> endLabels = ToLabels(endLabelTexts);

        // These are plain pointers that own nothing. The vector of smart pointers above must stay
        // unchanged and alive until the filter has run.
        std::vector<FloatImageType *> roiPointers;
        for (const auto &roi : rois)
          roiPointers.push_back(roi.GetPointer());

        auto filter = FilterType::New();
        filter->SetFiberBundle(fib);
        filter->SetRoiImages(roiPointers);
        // Names and images are matched by position, which holds because both vectors were filled
        // from roiPaths in the same order, one entry for each path.
        filter->SetRoiImageNames(roiNames);
        filter->SetOverlapFraction(overlapFraction);
        filter->SetBothEnds(bothEnds);
        filter->SetInterpolate(interpolate);
        filter->SetThreshold(threshold);
        filter->SetLabels(labels);
        filter->SetStartLabels(startLabels);
        filter->SetEndLabels(endLabels);
        filter->SetSplitLabels(splitLabels);
        filter->SetSplitByRoi(splitRois);
        filter->SetMinFibersPerTract(static_cast<unsigned int>(minFibers));
        filter->SetSkipSelfConnections(skipSelfConnections);
        filter->SetPairedStartEndLabels(paired);
        // The mode is set for endpoint extraction alone; for overlap the filter keeps the mode it
        // starts with. The same goes for the input type, which is changed just for label images.
        if (!overlapMode)
          filter->SetMode(FilterType::ENDPOINTS);
        if (labelMode)
          filter->SetInputType(FilterType::LABEL_IMAGE);
        // All settings have to be made before this call, and the tracts and their names are read
        // after it.
        filter->Update();

        const auto positives = filter->GetPositives();
        const auto negatives = filter->GetNegatives();
        // The final paths come from the names the filter reports, since the tracts found can
        // differ from the expected ones, for instance when they are split by label. The names must
        // be in the order of the positives, one for each.
        const std::vector<std::string> paths = outputsFor(filter->GetPositiveLabels());
        // The second check covers the names that were not known earlier. It stands before the
        // first save, so a refused path leaves no partial set of files behind.
        vorn::RequireWritableOutputs(paths, inputs);

        // This index runs through the paths across all three saving steps, which repeat the
        // conditions of outputsFor. Access with at() throws if the list should be shorter than the
        // number of files to save.
        std::size_t next = 0;
        if (invert)
          vorn::IOUtil::Save(negatives.at(0), paths.at(next++), false);
        if (!invert || outputNegatives)
          for (const auto &positive : positives)
            vorn::IOUtil::Save(positive, paths.at(next++), false);
        // This is the last entry of the list, so it must follow the loop over the positives. With
        // two positives it is saved under index 2.
        if (!invert && outputNegatives)
          vorn::IOUtil::Save(negatives.at(0), paths.at(next++), false);
        return EXIT_SUCCESS;
      });
}
