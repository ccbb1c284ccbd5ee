// Extracts the ODF maxima (peaks) of an SH coefficient image and writes them
// as a peak image and a number-of-peaks image (NRRD).
//
// The extraction filter is a template on the SH order, so main reads the
// order and runs the instance for it; that instance parses the same command
// line again, with the same option set, for everything else.
#include "itkOdfMaximaExtractionFilter.h"
#include "vornCommandLineParser.h"
#include "vornCommandLineValue.h"
#include "vornDiffusionIOMimeTypes.h"
#include "vornGuardedRun.h"
#include "vornImageCast.h"
#include "vornImageToItk.h"
#include "vornLocaleSwitch.h"
#include "vornPreferenceListReaderOptionsFunctor.h"

#include <itkImageFileWriter.h>
#include <itkMetaDataObject.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <iostream>
#include <stdexcept>
#include <string>

namespace
{
  /** The app's options. Older command lines used "peakthres"/"r" and
   *  "abspeakthres"/"a" for the thresholds, and "noFlip"/"f", which never
   *  did anything: the first two stay as aliases; noFlip is still accepted
   *  but kept out of the help (withRetired false). */
  void DeclareOptions(vornCommandLineParser &parser, bool withRetired)
  {
    parser.setArgumentPrefix("--", "-");
    parser.addArgument("", "i", vornCommandLineParser::String, "Input image", "sh coefficient image", us::Any(), false,
                       false, false, vornCommandLineParser::Input);
    parser.addArgument("", "o", vornCommandLineParser::String, "Output directory", "output root", us::Any(), false,
                       false, false, vornCommandLineParser::Output);
    parser.addArgument("shOrder", "sh", vornCommandLineParser::Int, "Spherical harmonics order",
                       "spherical harmonics order", us::Any(), true);
    parser.addArgument("mask", "m", vornCommandLineParser::String, "Mask", "mask image", us::Any(), true, false, false,
                       vornCommandLineParser::Input);
    parser.addArgument("normalization", "n", vornCommandLineParser::Int, "Normalization",
                       "0=no norm, 1=max norm, 2=single vec norm", 1, true);
    parser.addArgument("numpeaks", "p", vornCommandLineParser::Int, "Max. number of peaks",
                       "maximum number of extracted peaks", 2, true);
    parser.addArgument("rel_peakthr", "", vornCommandLineParser::Float, "Relative peak threshold",
                       "peak threshold relative to largest peak", 0.4, true);
    parser.addArgument("peakthres", "r", vornCommandLineParser::Float, "Peak threshold",
                       "same as --rel_peakthr (which wins when both are given)", 0.4, true);
    parser.addArgument("abs_peakthr", "", vornCommandLineParser::Float, "Absolute peak threshold",
                       "absolute peak magnitude threshold", 0.03, true);
    parser.addArgument("abspeakthres", "a", vornCommandLineParser::Float, "Absolute peak threshold",
                       "same as --abs_peakthr (which wins when both are given)", 0.03, true);
    parser.addArgument("angular_thr", "", vornCommandLineParser::Float, "Angular threshold", "in degree", 15, true);
    parser.addArgument("shConvention", "s", vornCommandLineParser::String, "Use specified SH-basis",
                       "use specified SH-basis (MRtrix, FSL)", std::string("MRtrix"), true);
    parser.addArgument("flipX", "", vornCommandLineParser::Bool, "Flip X", "Flip peaks in x direction", us::Any(), true);
    parser.addArgument("flipY", "", vornCommandLineParser::Bool, "Flip Y", "Flip peaks in y direction", us::Any(), true);
    parser.addArgument("flipZ", "", vornCommandLineParser::Bool, "Flip Z", "Flip peaks in z direction", us::Any(), true);
    parser.addArgument("scale_by_gfa", "", vornCommandLineParser::Bool, "Scale by GFA",
                       "Scale ODF values and peaks by GFA", us::Any(), true);
    if (withRetired)
      parser.addArgument("noFlip", "f", vornCommandLineParser::Bool, "No flip", "has no effect", us::Any(), true);

    parser.setCategory("Preprocessing Tools");
    parser.setTitle("Peak Extraction");
    parser.setDescription("Extract maxima in the input spherical harmonics image.");
    parser.setContributor("ZOL");
  }

  /** The value of the first of the keys that was given, else fallback. */
  float FirstOf(const std::map<std::string, us::Any> &parsed,
                const std::string &key,
                const std::string &alias,
                float fallback)
  {
    return vorn::ValueOr<float>(parsed, key, vorn::ValueOr<float>(parsed, alias, fallback));
  }

  template <typename TImage>
  void WriteNrrd(const TImage *image, const std::string &path)
  {
    auto writer = itk::ImageFileWriter<TImage>::New();
    writer->SetInput(image);
    writer->SetFileName(path);
    writer->SetUseCompression(false);
    writer->Update();
  }

  template <int L>
  int RunPeakExtraction(int argc, char *argv[])
  {
    vornCommandLineParser parser;
    DeclareOptions(parser, true);
    const auto parsed = parser.parseArguments(argc, argv, nullptr);
    if (parsed.empty())
      return EXIT_FAILURE;

    using FilterType = itk::OdfMaximaExtractionFilter<float, L, 20242>;

    const std::string inputPath = us::any_cast<std::string>(parsed.at("i"));
    const std::string outRoot = us::any_cast<std::string>(parsed.at("o"));
    const std::string maskPath = vorn::ValueOr<std::string>(parsed, "mask", "");
    const int normalization = vorn::ValueOr<int>(parsed, "normalization", 1);
    const int numPeaks = vorn::ValueOr<int>(parsed, "numpeaks", 2);
    const float relativeThreshold = FirstOf(parsed, "rel_peakthr", "peakthres", 0.4f);
    const float absoluteThreshold = FirstOf(parsed, "abs_peakthr", "abspeakthres", 0.03f);
    float angularCosine = 0.9659258f; // cos 15°
    if (parsed.count("angular_thr"))
      angularCosine = static_cast<float>(std::cos(us::any_cast<float>(parsed.at("angular_thr")) * itk::Math::pi / 180.0));
    const bool fsl = vorn::ValueOr<std::string>(parsed, "shConvention", "") == "FSL";

    std::cout << "image: " << inputPath;
    std::cout << "outroot: " << outRoot;
    std::cout << "mask: " << (maskPath.empty() ? std::string("no mask image selected") : maskPath);
    std::cout << "numpeaks: " << numPeaks;
    std::cout << "peakthres: " << static_cast<double>(relativeThreshold);
    std::cout << "abspeakthres: " << static_cast<double>(absoluteThreshold);
    std::cout << "shOrder: " << L;

    return vorn::GuardedRun([&] {
      // The count image holds 8 bits, and no peaks at all is no extraction.
      if (numPeaks < 1 || numPeaks > 255)
        throw std::invalid_argument("The maximum number of peaks (--numpeaks) must lie between 1 and 255, not " +
                                    std::to_string(numPeaks) + ".");

      // The sampling sphere does not depend on the image: it is built on a
      // thread of its own while the image is read (reading is one stream,
      // so the other cores would wait anyway).
      std::future<void> sphere = std::async(std::launch::async, &FilterType::PrepareSamplingSphere);

      // Other readers also take a 4-D NIfTI but would not give an SH image.
      const vorn::PreferenceListReaderOptionsFunctor shReaders({"SH Image"}, {});
      vorn::Image::Pointer input = vorn::LoadImageFile(inputPath, &shReaders);
      vorn::Image::Pointer mask;
      if (!maskPath.empty())
        mask = vorn::LoadImageFile(maskPath);

      auto filter = FilterType::New();
      if (mask)
      {
        typename FilterType::ItkUcharImgType::Pointer itkMask = FilterType::ItkUcharImgType::New();
        try
        {
          vorn::CastToItkImage(mask.GetPointer(), itkMask);
        }
        catch (const itk::ExceptionObject &e)
        {
          // Running on the whole volume instead would be a different result
          // than asked for.
          throw std::runtime_error("The mask " + maskPath + " cannot be used: " + e.GetDescription());
        }
        filter->SetMaskImage(itkMask);
      }
      filter->SetToolkit(fsl ? vorn::ShConvention::FSL : vorn::ShConvention::MRTRIX);

      try
      {
        auto converter = vorn::ImageToItk<typename FilterType::InputImageType>::New();
        converter->SetInput(input);
        converter->Update();
        filter->SetInput(converter->GetOutput());
      }
      catch (...)
      {
        std::cout << "wrong image type";
        return EXIT_FAILURE;
      }

      filter->SetMaxNumPeaks(static_cast<unsigned int>(numPeaks));
      filter->SetPeakThreshold(relativeThreshold);
      filter->SetAbsolutePeakThreshold(absoluteThreshold);
      filter->SetAngularThreshold(angularCosine);
      filter->SetFlipX(parsed.count("flipX") > 0);
      filter->SetFlipY(parsed.count("flipY") > 0);
      filter->SetFlipZ(parsed.count("flipZ") > 0);
      filter->SetScaleByGfa(parsed.count("scale_by_gfa") > 0);
      switch (normalization)
      {
        case 0:
          filter->SetNormalizationMethod(FilterType::NO_NORM);
          break;
        case 1:
          filter->SetNormalizationMethod(FilterType::MAX_VEC_NORM);
          break;
        case 2:
          filter->SetNormalizationMethod(FilterType::SINGLE_VEC_NORM);
          break;
        default:
          break; // the filter's own default
      }

      sphere.get();
      std::cout << "Starting extraction";
      filter->Update();

      vorn::LocaleSwitch localeSwitch("C");
      const std::string peaksPath = outRoot + "_PEAKS.nrrd";
      // Marked, so that a peak count whose value count fits an SH image
      // still opens as a peak image.
      itk::EncapsulateMetaData<std::string>(filter->GetPeakImage()->GetMetaDataDictionary(), "NRRD_content",
                                            vorn::DiffusionIOMimeTypes::PEAK_NRRD_CONTENT());
      WriteNrrd(filter->GetPeakImage().GetPointer(), peaksPath);
      try
      {
        WriteNrrd(filter->GetNumDirectionsImage().GetPointer(), outRoot + "_NUM_PEAKS.nrrd");
      }
      catch (...)
      {
        // The peaks are only meaningful together with their counts.
        std::error_code ignored;
        std::filesystem::remove(peaksPath, ignored);
        throw;
      }
      return EXIT_SUCCESS;
    });
  }
} // namespace

int main(int argc, char *argv[])
{
  // The help must work without the required options, which the parser would
  // otherwise ask for first.
  for (int a = 1; a < argc; ++a)
    if (std::strcmp(argv[a], "--help") == 0 || std::strcmp(argv[a], "-h") == 0)
    {
      vornCommandLineParser help;
      DeclareOptions(help, false);
      std::cout << help.helpText();
      return EXIT_FAILURE;
    }

  vornCommandLineParser parser;
  DeclareOptions(parser, true);
  const auto parsed = parser.parseArguments(argc, argv, nullptr);
  if (parsed.empty() || !parsed.count("shOrder"))
    return EXIT_FAILURE;
  if (parsed.count("noFlip"))
    std::cerr << "Option --noFlip has no effect and is ignored." << std::endl;

  switch (us::any_cast<int>(parsed.at("shOrder")))
  {
    case 4:
      return RunPeakExtraction<4>(argc, argv);
    case 6:
      return RunPeakExtraction<6>(argc, argv);
    case 8:
      return RunPeakExtraction<8>(argc, argv);
    case 10:
      return RunPeakExtraction<10>(argc, argv);
    case 12:
      return RunPeakExtraction<12>(argc, argv);
    default:
      return EXIT_FAILURE;
  }
}
