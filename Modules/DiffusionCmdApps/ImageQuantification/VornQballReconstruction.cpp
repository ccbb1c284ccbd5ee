// Q-ball reconstruction of a single-shell or three-shell DWI: the SH
// coefficients of the ODF in every voxel and, on request, the ODFs sampled on
// the 252 ODF directions.
#include "vornReconstructionAppSupport.h"

#include "itkAnalyticalDiffusionQballReconstructionImageFilter.h"
#include "itkDiffusionMultiShellQballReconstructionImageFilter.h"
#include "vornDynamicRowsFilter.h"
#include "vornImageToItk.h"
#include "vornCommandLineFiles.h"
#include "vornCommandLineParser.h"
#include "vornLog.h"
#include "vornRoundBValues.h"
#include "vornBValueShells.h"
#include "vornOdfImage.h"
#include "vornShImage.h"

#include <itkVectorImage.h>

#include <cmath>
#include <cstdlib>
#include <locale>
#include <sstream>
#include <map>
#include <string>

namespace
{
  using Helper = vorn::DiffusionPropertyHelper;

  /** The settings of one run, as the command line gives them. */
  struct Settings
  {
    bool outputSampled = false;
    int threshold = 0;
    std::string stem;
    std::string input; // named by the filters' failures
    float lambda = 0.006f;
  };

  /** Saves the coefficients to stem.nii.gz and, when asked for, the sampled
   *  ODFs to stem.odf. The coefficient file is complete by itself, so it stays
   *  when the ODF file cannot be written. */
  template <class TOdfImage, class TCoefficientImage>
  void StoreResults(TOdfImage *itkOdfs, TCoefficientImage *itkCoefficients, const Settings &settings)
  {
    vorn::ShImage::Pointer coefficients = vorn::ShImage::New();
    coefficients->InitializeByItk(itkCoefficients);
    // The filter's buffers are lent, not copied: the caller holds them until the files are written.
    coefficients->SetImportVolume(itkCoefficients->GetBufferPointer(), 0, 0, vorn::Image::ReferenceMemory);

    vorn::IOUtil::Save(coefficients, "SH_IMAGE", settings.stem + ".nii.gz", true, false);
    if (settings.outputSampled)
    {
      vorn::OdfImage::Pointer odfs = vorn::OdfImage::New();
      odfs->InitializeByItk(itkOdfs);
      odfs->SetImportVolume(itkOdfs->GetBufferPointer(), 0, 0, vorn::Image::ReferenceMemory);
      vorn::IOUtil::Save(odfs, settings.stem + ".odf", false);
    }
  }

  /** The b-values of the table, "0, 1000, 2000". */
  std::string ShellList(const Helper::BValueMapType &bValues)
  {
    std::ostringstream text;
    text.imbue(std::locale::classic());
    for (auto it = bValues.begin(); it != bValues.end(); ++it)
      text << (it == bValues.begin() ? "" : ", ") << it->first;
    return text.str();
  }

  /** What --round_bvalues is for, said where a shell layout is refused: it
   *  rounds every b-value to the nearest multiple of N, which gathers b-values
   *  scattered around one nominal shell; real shells rounded into one would be
   *  fitted at a b-value they were not measured at. */
  std::string RoundingHint()
  {
    return "--round_bvalues N rounds every b-value to the nearest multiple of N and is meant for b-values that "
           "scatter around one nominal shell (995, 1000 and 1005 with N = 100 become the shell 1000); do not use it "
           "to merge shells acquired at different b-values (1500 and 2500, say): their volumes would be fitted at a "
           "b-value they were not measured at.";
  }

  /** A view on the DWI's voxels (the filters read them where they are). */
  Helper::ItkDwiType::Pointer ItkView(vorn::Image *dwi)
  {
    auto view = vorn::ImageToItk<Helper::ItkDwiType>::New();
    view->SetInput(dwi);
    view->Update();
    return view->GetOutput();
  }

  /** Once a filter has run, the DWI and its view are released before the
   *  results are written: what stays is the results alone. */
  template <class TFilter>
  void StoreAndRelease(typename TFilter::Pointer &filter, vorn::Image::Pointer &dwi, const Settings &settings)
  {
    typename TFilter::OutputImageType::Pointer odfs = filter->GetOutput();
    auto coefficients = filter->GetCoefficientImage();
    filter = nullptr;
    dwi = nullptr;
    StoreResults(odfs.GetPointer(), coefficients.GetPointer(), settings);
  }

  template <int L>
  void ReconstructSingleShell(vorn::Image::Pointer &dwi, const Settings &settings)
  {
    auto itkDwi = ItkView(dwi);
    using FilterType = itk::AnalyticalDiffusionQballReconstructionImageFilter<short, short, float, L, 252>;
    typename FilterType::Pointer filter = FilterType::New();
    filter->SetBValue(Helper::GetReferenceBValue(dwi));
    filter->SetGradientImage(Helper::GetGradientContainer(dwi), itkDwi);
    filter->SetThreshold(vorn::BaselineThreshold(settings.threshold));
    filter->SetLambda(settings.lambda);
    filter->SetNormalizationMethod(FilterType::SolidAngle);
    // The sampled ODFs are a 252-vector per voxel: made only when written.
    filter->SetComputeOdfs(settings.outputSampled);
    vorn::UpdateOn(filter.GetPointer(), settings.input, "Q-ball fit");
    itkDwi = nullptr;
    StoreAndRelease<FilterType>(filter, dwi, settings);
  }

  template <int L>
  void ReconstructMultiShell(vorn::Image::Pointer &dwi, const Settings &settings)
  {
    const Helper::BValueMapType bValues = Helper::GetBValueMap(dwi);
    // The shells, the baseline included, must lie one step apart, each within
    // the shell tolerance (scanners jitter their shells).
    auto b = bValues.begin();
    const double b0 = (b++)->first, b1 = (b++)->first, b2 = (b++)->first, b3 = b->first;
    if (!vorn::AreEquidistantShells(b0, b1, b2, b3))
      vornThrow() << settings.input << ": Shells are not equidistant: b-values " << ShellList(bValues)
                  << " found; " << RoundingHint();

    auto itkDwi = ItkView(dwi);
    // Voxel rows handed out to idle threads: the voxels above the baseline
    // threshold may fill only a few slices.
    using FilterType =
      vorn::DynamicRowsFilter<itk::DiffusionMultiShellQballReconstructionImageFilter<short, short, float, L, 252>>;
    typename FilterType::Pointer filter = FilterType::New();
    filter->SetBValueMap(bValues);
    filter->SetGradientImage(Helper::GetGradientContainer(dwi), itkDwi, Helper::GetReferenceBValue(dwi));
    filter->SetThreshold(vorn::BaselineThreshold(settings.threshold));
    filter->SetLambda(settings.lambda);
    vorn::UpdateOn(filter.GetPointer(), settings.input, "Q-ball fit");
    itkDwi = nullptr;
    StoreAndRelease<FilterType>(filter, dwi, settings);
  }

  template <int L>
  void Reconstruct(vorn::Image::Pointer &dwi, std::size_t numberOfBValues, const Settings &settings)
  {
    if (numberOfBValues == 2)
      ReconstructSingleShell<L>(dwi, settings);
    else
      ReconstructMultiShell<L>(dwi, settings);
  }
} // namespace

int main(int argc, char *argv[])
{
  vornCommandLineParser parser;
  parser.setArgumentPrefix("--", "-");
  parser.addArgument("", "i", vornCommandLineParser::String, "Input image", "input raw dwi (.dwi or .nii/.nii.gz)",
                     us::Any(), false, false, false, vornCommandLineParser::Input);
  parser.addArgument("", "o", vornCommandLineParser::String, "Output image", "output image", us::Any(), false, false,
                     false, vornCommandLineParser::Output);
  parser.addArgument("sh_order", "", vornCommandLineParser::Int, "Spherical harmonics order",
                     "spherical harmonics order", 4, true);
  parser.addArgument("b0_threshold", "", vornCommandLineParser::Int, "b0 threshold",
                     "baseline image intensity threshold", 0, true);
  parser.addArgument("round_bvalues", "", vornCommandLineParser::Int, "Round b-values", "round to specified integer",
                     0, true);
  parser.addArgument("lambda", "", vornCommandLineParser::Float, "Lambda", "ragularization factor lambda", 0.006,
                     true);
  parser.addArgument("output_sampled", "", vornCommandLineParser::Bool, "Output sampled ODFs",
                     "output file containing the sampled ODFs", us::Any(), true);
  parser.setCategory("Signal Modelling");
  parser.setTitle("Qball Reconstruction");
  parser.setDescription("Fits solid-angle normalised (constant solid angle) Q-ball ODFs of a single-shell DWI, or of "
                        "three equidistant shells, as SH coefficients and writes them as NIfTI in MRtrix3's basis (-o, "
                        "its extension replaced by .nii.gz); with --output_sampled also the ODFs on 252 directions "
                        "beside it (.odf). Three shells (b, 2b, 3b) are combined direction by direction through a "
                        "two-compartment decay, which merges narrow crossings: on noise-free crossings of two equal "
                        "tensors (1.7e-3, 0.3e-3, 0.3e-3 mm²/s) on DIPY's 3-shell table with b = 3500 moved to 3000, "
                        "at the default --sh_order 4, crossings at 60 and 70 degrees (110 is the same crossing) come "
                        "out as one lobe on their bisector in 200 of 200 voxels, at 80 degrees two peaks in 95 of "
                        "200, at 90 degrees in 200 of 200; the single-shell path resolves them: each shell alone "
                        "gives two peaks in 200 of 200 at 70, 80 and 90 degrees, and at 60 degrees the b = 2000 and "
                        "3000 shells do (b = 1000 does not). Where fibres may cross at under 90 degrees, reconstruct "
                        "one shell (a DWI of the baselines and that shell, the higher the better) instead. " +
                        vorn::BaselineAndShellRule());
  parser.setContributor("ZOL");

  std::map<std::string, us::Any> parsed = parser.parseArguments(argc, argv, nullptr);
  if (parsed.empty())
    return parser.exitCode();

  const std::string inputPath = us::any_cast<std::string>(parsed["i"]);
  Settings settings;
  settings.input = inputPath;
  const std::string givenOutput = us::any_cast<std::string>(parsed["o"]);
  const std::string shPath = vorn::OutputWithExtension(givenOutput, ".nii.gz");
  settings.stem = shPath.substr(0, shPath.size() - 7);
  int shOrder = 4;
  int rounding = 0;
  if (parsed.count("b0_threshold"))
    settings.threshold = us::any_cast<int>(parsed["b0_threshold"]);
  if (parsed.count("round_bvalues"))
    rounding = us::any_cast<int>(parsed["round_bvalues"]);
  if (parsed.count("sh_order"))
    shOrder = us::any_cast<int>(parsed["sh_order"]);
  if (parsed.count("lambda"))
    settings.lambda = us::any_cast<float>(parsed["lambda"]);
  if (parsed.count("output_sampled"))
    settings.outputSampled = us::any_cast<bool>(parsed["output_sampled"]);

  return vorn::ReportedRun([&] {
    std::vector<std::string> outputs{shPath};
    if (settings.outputSampled)
      outputs.push_back(settings.stem + ".odf");
    vorn::RequireWritableOutputs(outputs, {inputPath});
    if (shOrder < 4 || shOrder > 12 || shOrder % 2 != 0)
      vornThrow() << "The SH order (--sh_order) must be 4, 6, 8, 10 or 12, not " << shOrder;
    vorn::Image::Pointer dwi = vorn::LoadDwi(inputPath);

    if (rounding > 0)
    {
      VORN_INFO << "Rounding b-values";
      vorn::RoundBValues(dwi, rounding);
    }

    const std::size_t numberOfBValues = Helper::GetBValueMap(dwi).size();
    VORN_INFO << "b-values (b = 0 included): " << numberOfBValues;
    if (numberOfBValues != 2 && numberOfBValues != 4)
      vornThrow() << inputPath << ": Only three equidistant shells or a single shell are supported. Found "
                  << numberOfBValues << " b-values (" << ShellList(Helper::GetBValueMap(dwi)) << "; b <= "
                  << vorn::ZeroBValueThreshold << " counts as 0, b-values within 1.5 % of b (at least "
                  << vorn::ShellToleranceFloor << " s/mm²) of each other as one shell); " << RoundingHint();

    VORN_INFO << "Averaging redundant gradients";
    Helper::AverageRedundantGradients(dwi, 0.001);

    VORN_INFO << "SH order: " << shOrder;
    VORN_INFO << "lambda: " << static_cast<double>(settings.lambda);
    VORN_INFO << "B0 threshold: " << settings.threshold;
    VORN_INFO << "Round bvalues: " << rounding;

    switch (shOrder)
    {
      case 4:
        Reconstruct<4>(dwi, numberOfBValues, settings);
        break;
      case 6:
        Reconstruct<6>(dwi, numberOfBValues, settings);
        break;
      case 8:
        Reconstruct<8>(dwi, numberOfBValues, settings);
        break;
      case 10:
        Reconstruct<10>(dwi, numberOfBValues, settings);
        break;
      case 12:
        Reconstruct<12>(dwi, numberOfBValues, settings);
        break;
      default:
        vornThrow() << "SH order not supported";
    }
    vorn::NoteWrittenName(givenOutput, shPath, "SH coefficients are written as NIfTI");
    return EXIT_SUCCESS;
  });
}
