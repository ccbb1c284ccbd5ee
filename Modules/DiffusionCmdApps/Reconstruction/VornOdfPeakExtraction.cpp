// Extracts the ODF maxima (peaks) of an SH coefficient image and writes them
// as a peak image and a number-of-peaks image (NRRD).
//
// The extraction filter is a template on the SH order, so main finds the
// order (from --shOrder, or from the number of coefficients per voxel) and
// runs the instance for it.
#include "itkOdfMaximaExtractionFilter.h"
#include "vornCommandLineFiles.h"
#include "vornCommandLineParser.h"
#include "vornCommandLineValue.h"
#include "vornDiffusionIOMimeTypes.h"
#include "vornGuardedRun.h"
#include "vornImageCast.h"
#include "vornImageToItk.h"
#include "vornIOUtil.h"
#include "vornLocaleSwitch.h"
#include "vornPeakImage.h"
#include "vornPreferenceListReaderOptionsFunctor.h"

#include "vornStagedItkImageWrite.h"
#include <itkMetaDataObject.h>

#include <cmath>
#include <cstdlib>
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
   *  but kept out of the help. */
  void DeclareOptions(vornCommandLineParser &parser)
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
                       "0=no norm, 1=max norm, 2=single vec norm. 1 (the default) scales each voxel's peaks so "
                       "that its largest is 1, so no voxel's largest peak falls below a tracking cutoff; 0 keeps the "
                       "ODF amplitudes (what sh2peaks writes), the peak image for VornStreamlineTractography "
                       "--type Peaks, whose --cutoff stops at the amplitude",
                       1, true);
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
    parser.addArgument("noFlip", "f", vornCommandLineParser::Bool, "No flip", "has no effect", us::Any(), true);
    parser.retireArgument("noFlip");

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

  /** What the command line asks for. */
  struct Settings
  {
    std::string inputPath;
    std::string outRoot;
    std::string maskPath;
    int normalization = 1;
    int numPeaks = 2;
    float relativeThreshold = 0.4f;
    float absoluteThreshold = 0.03f;
    float angularCosine = 0.9659258f; // cos 15°
    bool fsl = false;
    bool flipX = false, flipY = false, flipZ = false, scaleByGfa = false;

    std::string PeaksPath() const { return outRoot + "_PEAKS.nrrd"; }
    std::string CountsPath() const { return outRoot + "_NUM_PEAKS.nrrd"; }
  };

  Settings ReadSettings(const std::map<std::string, us::Any> &parsed)
  {
    Settings settings;
    settings.inputPath = us::any_cast<std::string>(parsed.at("i"));
    settings.outRoot = us::any_cast<std::string>(parsed.at("o"));
    settings.maskPath = vorn::ValueOr<std::string>(parsed, "mask", "");
    settings.normalization = vorn::ValueOr<int>(parsed, "normalization", 1);
    settings.numPeaks = vorn::ValueOr<int>(parsed, "numpeaks", 2);
    settings.relativeThreshold = FirstOf(parsed, "rel_peakthr", "peakthres", 0.4f);
    settings.absoluteThreshold = FirstOf(parsed, "abs_peakthr", "abspeakthres", 0.03f);
    if (parsed.count("angular_thr"))
      settings.angularCosine =
        static_cast<float>(std::cos(us::any_cast<float>(parsed.at("angular_thr")) * itk::Math::pi / 180.0));
    settings.fsl = vorn::ValueOr<std::string>(parsed, "shConvention", "") == "FSL";
    settings.flipX = parsed.count("flipX") > 0;
    settings.flipY = parsed.count("flipY") > 0;
    settings.flipZ = parsed.count("flipZ") > 0;
    settings.scaleByGfa = parsed.count("scale_by_gfa") > 0;
    return settings;
  }

  /** The SH order whose coefficient count per voxel is count, (L+1)(L+2)/2 for
   *  the orders the app runs (4 to 12), or -1. */
  int OrderOfCount(std::size_t count)
  {
    for (int order = 4; order <= 12; order += 2)
      if (static_cast<std::size_t>((order + 1) * (order + 2) / 2) == count)
        return order;
    return -1;
  }

  /** Calls run.template operator()<L>() for the order, which must be one the app runs. */
  template <typename TRun>
  auto WithOrder(int order, TRun &&run)
  {
    switch (order)
    {
      case 4:
        return run.template operator()<4>();
      case 6:
        return run.template operator()<6>();
      case 8:
        return run.template operator()<8>();
      case 10:
        return run.template operator()<10>();
      default:
        return run.template operator()<12>();
    }
  }

  /** Builds the order's sampling sphere on a thread of its own: it does not
   *  depend on the image, and reading is one stream, so the other cores would
   *  wait anyway. */
  struct StartSphere
  {
    template <int L>
    std::future<void> operator()() const
    {
      return std::async(std::launch::async, &itk::OdfMaximaExtractionFilter<float, L, 20242>::PrepareSamplingSphere);
    }
  };

  template <int L>
  int RunPeakExtraction(const Settings &settings, vorn::Image::Pointer input, std::future<void> &sphere)
  {
    using FilterType = itk::OdfMaximaExtractionFilter<float, L, 20242>;

    // One parameter a line: run one after the other they read as one word.
    std::cout << "image: " << settings.inputPath << '\n';
    std::cout << "outroot: " << settings.outRoot << '\n';
    std::cout << "mask: " << (settings.maskPath.empty() ? std::string("no mask image selected") : settings.maskPath)
              << '\n';
    std::cout << "numpeaks: " << settings.numPeaks << '\n';
    std::cout << "peakthres: " << static_cast<double>(settings.relativeThreshold) << '\n';
    std::cout << "abspeakthres: " << static_cast<double>(settings.absoluteThreshold) << '\n';
    std::cout << "shOrder: " << L << '\n';

    vorn::Image::Pointer mask;
    if (!settings.maskPath.empty())
      mask = vorn::LoadImageFile(settings.maskPath);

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
        throw std::runtime_error("The mask " + settings.maskPath + " cannot be used: " + e.GetDescription());
      }
      filter->SetMaskImage(itkMask);
    }
    filter->SetToolkit(settings.fsl ? vorn::ShConvention::FSL : vorn::ShConvention::MRTRIX);

    try
    {
      auto converter = vorn::ImageToItk<typename FilterType::InputImageType>::New();
      converter->SetInput(input);
      converter->Update();
      filter->SetInput(converter->GetOutput());
    }
    catch (const itk::ExceptionObject &)
    {
      throw std::runtime_error(settings.inputPath + ": wrong image type, not a 3-D image of " +
                               std::to_string((L + 1) * (L + 2) / 2) + " float SH coefficients per voxel");
    }

    filter->SetMaxNumPeaks(static_cast<unsigned int>(settings.numPeaks));
    filter->SetPeakThreshold(settings.relativeThreshold);
    filter->SetAbsolutePeakThreshold(settings.absoluteThreshold);
    filter->SetAngularThreshold(settings.angularCosine);
    filter->SetFlipX(settings.flipX);
    filter->SetFlipY(settings.flipY);
    filter->SetFlipZ(settings.flipZ);
    filter->SetScaleByGfa(settings.scaleByGfa);
    switch (settings.normalization)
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
    // Before the progress on standard error, whichever of the two a terminal shows first.
    std::cout << "Starting extraction" << std::endl;
    filter->Update();

    vorn::LocaleSwitch localeSwitch("C");
    const std::string peaksPath = settings.PeaksPath();
    // Through the peak writer: world LPS vectors in a NRRD file that says so.
    auto peaks = vorn::PeakImage::New();
    itk::SmartPointer<vorn::Image> peakImage = peaks.GetPointer();
    vorn::CastToVornImage(filter->GetPeakImage().GetPointer(), peakImage);
    vorn::IOUtil::Save(peaks.GetPointer(), peaksPath);
    try
    {
      vorn::WriteStagedItkImage(filter->GetNumDirectionsImage().GetPointer(), settings.CountsPath());
    }
    catch (...)
    {
      // The peaks are only meaningful together with their counts.
      std::error_code ignored;
      std::filesystem::remove(peaksPath, ignored);
      throw;
    }
    return EXIT_SUCCESS;
  }

  struct Extraction
  {
    const Settings &settings;
    vorn::Image::Pointer input;
    std::future<void> &sphere;

    template <int L>
    int operator()() const
    {
      return RunPeakExtraction<L>(settings, input, sphere);
    }
  };

  /** "-o" is the stem of both outputs; a name with an image extension would
   *  give files such as pk.nii.gz_PEAKS.nrrd, which no one asked for. */
  void RequireOutputStem(const std::string &outRoot)
  {
    for (const std::string extension : {".nrrd", ".nii", ".nii.gz", ".peak"})
      if (outRoot.size() > extension.size() &&
          outRoot.compare(outRoot.size() - extension.size(), extension.size(), extension) == 0)
        throw std::invalid_argument("The output -o " + outRoot + " is the stem of the two files the app writes (" +
                                    outRoot.substr(0, outRoot.size() - extension.size()) +
                                    "_PEAKS.nrrd and _NUM_PEAKS.nrrd): give it without " + extension);
  }
} // namespace

int main(int argc, char *argv[])
{
  vornCommandLineParser parser;
  DeclareOptions(parser);
  const auto parsed = parser.parseArguments(argc, argv, nullptr);
  if (parsed.empty())
    return parser.exitCode();
  if (parsed.count("noFlip"))
    std::cerr << "Option --noFlip has no effect and is ignored." << std::endl;
  const int givenOrder = vorn::ValueOr<int>(parsed, "shOrder", 0);
  const Settings settings = ReadSettings(parsed);

  return vorn::GuardedRun([&] {
    // Everything that can be refused is refused before the input is read.
    if (parsed.count("shOrder") && OrderOfCount((givenOrder + 1) * (givenOrder + 2) / 2) != givenOrder)
      throw std::invalid_argument("The SH order (--shOrder) must be 4, 6, 8, 10 or 12, not " +
                                  std::to_string(givenOrder));
    // The count image holds 8 bits, and no peaks at all is no extraction.
    if (settings.numPeaks < 1 || settings.numPeaks > 255)
      throw std::invalid_argument("The maximum number of peaks (--numpeaks) must lie between 1 and 255, not " +
                                  std::to_string(settings.numPeaks) + ".");
    RequireOutputStem(settings.outRoot);
    vorn::RequireWritableOutputs({settings.PeaksPath(), settings.CountsPath()},
                                 {settings.inputPath, settings.maskPath});

    std::future<void> sphere;
    if (givenOrder)
      sphere = WithOrder(givenOrder, StartSphere());

    // Other readers also take a 4-D NIfTI but would not give an SH image.
    const vorn::PreferenceListReaderOptionsFunctor shReaders({"SH Image"}, {});
    vorn::Image::Pointer input = vorn::LoadImageFile(settings.inputPath, &shReaders);

    // The order follows from the number of coefficients per voxel.
    // (An image no SH reader took may hold its values as a fourth dimension.)
    std::size_t count = input->GetPixelType().GetNumberOfComponents();
    if (count == 1 && input->GetDimension() == 4)
      count = input->GetDimension(3);
    const int order = OrderOfCount(count);
    if (order < 0)
      throw std::invalid_argument(settings.inputPath + " holds " + std::to_string(count) +
                                  " values per voxel, which is no SH coefficient count (15, 28, 45, 66 or 91 for "
                                  "orders 4, 6, 8, 10 or 12)");
    if (givenOrder && order != givenOrder)
      throw std::invalid_argument(settings.inputPath + " holds " + std::to_string(count) +
                                  " SH coefficients per voxel (order " + std::to_string(order) + "), not the " +
                                  std::to_string((givenOrder + 1) * (givenOrder + 2) / 2) + " of --shOrder " +
                                  std::to_string(givenOrder));
    if (!givenOrder)
      sphere = WithOrder(order, StartSphere());

    return WithOrder(order, Extraction{settings, input, sphere});
  });
}
