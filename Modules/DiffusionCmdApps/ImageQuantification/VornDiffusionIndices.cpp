// Computes one scalar index image (FA, GFA, MD, ADC, ...) from a tensor, ODF,
// SH or DWI image.
#include "vornGuardedRun.h"
#include "vornReconstructionAppSupport.h"
#include "vornWriteBesideTarget.h"

#include "itkAdcImageFilter.h"
#include "itkDiffusionOdfGeneralizedFaImageFilter.h"
#include "itkTensorDerivedMeasurementsFilter.h"
#include "vornCommandLineParser.h"
#include "vornConvert.h"
#include "vornDiffusionPropertyHelper.h"
#include "vornLocaleSwitch.h"
#include "vornLog.h"
#include "vornPreferenceListReaderOptionsFunctor.h"
#include "vornShImage.h"
#include "vornTensorImage.h"

#include <itkImageFileWriter.h>
#include <itksys/SystemTools.hxx>

#include <cstdlib>
#include <iostream>
#include <map>
#include <string>

namespace
{
  using Helper = vorn::DiffusionPropertyHelper;

  /** Writes the filter's first output in the format the path's extension
   *  names; a failed write leaves no partial file behind and an older file as it was. */
  template <class TImage>
  int WriteIndex(const TImage *index, const std::string &path)
  {
    auto writer = itk::ImageFileWriter<TImage>::New();
    writer->SetInput(index);
    vorn::WriteBesideTarget(path, [&](const std::string &staged) {
      writer->SetFileName(staged);
      writer->Update();
    });
    return EXIT_SUCCESS;
  }

  /** An index the input kind does not offer: no file is written. */
  int NotSupported(const std::string &index)
  {
    std::cout << "Diffusion index " << index << " not supported for supplied file type.";
    return EXIT_FAILURE;
  }

  const std::map<std::string, int> &TensorMeasures()
  {
    static const std::map<std::string, int> measures{
      {"fa", 0}, {"ra", 1}, {"ad", 2}, {"rd", 3}, {"ca", 4}, {"l2", 5}, {"l3", 6}, {"md", 7}};
    return measures;
  }
} // namespace

int main(int argc, char *argv[])
{
  vornCommandLineParser parser;
  parser.setTitle("Diffusion Indices");
  parser.setCategory("Diffusion Related Measures");
  parser.setDescription("Computes requested diffusion related measures");
  parser.setContributor("ZOL");
  parser.setArgumentPrefix("--", "-");
  parser.addArgument("", "i", vornCommandLineParser::String, "Input:",
                     "input image (tensor, ODF or SH-coefficient image)", us::Any(), false, false, false,
                     vornCommandLineParser::Input);
  parser.addArgument("", "o", vornCommandLineParser::String, "Output:", "output image", us::Any(), false, false, false,
                     vornCommandLineParser::Output);
  parser.addArgument("index", "idx", vornCommandLineParser::String, "Index:",
                     "index (fa, gfa, ra, ad, rd, ca, l2, l3, md, adc)", us::Any(), false);

  std::map<std::string, us::Any> parsed = parser.parseArguments(argc, argv, nullptr);
  if (parsed.empty())
    return EXIT_FAILURE;

  const std::string inputPath = us::any_cast<std::string>(parsed["i"]);
  const std::string index = us::any_cast<std::string>(parsed["index"]);
  std::string outputPath = us::any_cast<std::string>(parsed["o"]);
  if (itksys::SystemTools::GetFilenameLastExtension(outputPath).empty())
    outputPath += ".nii.gz";

  return vorn::GuardedRun([&] {
    // "Tensor Image" is the tensor file type's category: the tensor reader
    // takes a file that other readers may accept too.
    const vorn::PreferenceListReaderOptionsFunctor preference(
      {"Diffusion Weighted Images", "SH Image", "ODF Image", "Tensor Image"}, {});
    vorn::Image::Pointer input = LoadAs<vorn::Image>(inputPath, &preference);

    const bool isSh = dynamic_cast<vorn::ShImage *>(input.GetPointer()) != nullptr;
    const bool isOdf = isSh || dynamic_cast<vorn::OdfImage *>(input.GetPointer()) != nullptr;
    const bool isTensor = dynamic_cast<vorn::TensorImage *>(input.GetPointer()) != nullptr;
    const bool isDwi = Helper::IsDiffusionWeightedImage(input);
    if (isOdf)
      VORN_INFO << "Input is ODF image";
    if (isTensor)
      VORN_INFO << "Input is tensor image";
    if (isDwi)
      VORN_INFO << "Input is dMRI";
    if (!isOdf && !isTensor && !isDwi)
    {
      VORN_WARN << "Input is no ODF, SH, tensor or raw dMRI.";
      return EXIT_FAILURE;
    }

    vorn::LocaleSwitch localeSwitch("C");

    if (isOdf && index == "gfa")
    {
      vorn::convert::ItkOdfImageType::Pointer odfs;
      if (isSh)
      {
        VORN_INFO << "Assuming VORN/MRtrix style SH convention!";
        odfs = vorn::convert::GetItkOdfFromShImage(input);
      }
      else
        odfs = vorn::convert::GetItkOdfFromOdfImage(input);
      auto gfa = itk::DiffusionOdfGeneralizedFaImageFilter<float, float, 252>::New();
      gfa->SetInput(odfs);
      gfa->SetComputationMethod(0);
      gfa->Update();
      return WriteIndex(gfa->GetOutput(), outputPath);
    }
    if (isTensor)
    {
      const auto measure = TensorMeasures().find(index);
      if (measure == TensorMeasures().end())
      {
        VORN_WARN << "No valid diffusion index for input image (tensor image) defined";
        return EXIT_FAILURE;
      }
      using MeasurementsType = itk::TensorDerivedMeasurementsFilter<float>;
      auto measurements = MeasurementsType::New();
      measurements->SetInput(vorn::convert::GetItkTensorFromTensorImage(input));
      measurements->SetMeasure(static_cast<MeasurementsType::Measure>(measure->second));
      measurements->Update();
      return WriteIndex(measurements->GetOutput(), outputPath);
    }
    if (!isDwi || (index != "adc" && index != "md"))
      return NotSupported(index);

    auto adc = itk::AdcImageFilter<short, double>::New();
    adc->SetInput(Helper::GetItkVectorImage(input));
    adc->SetGradientDirections(Helper::GetGradientContainer(input));
    adc->SetBValue(Helper::GetReferenceBValue(input));
    adc->SetFitSignal(index == "adc");
    adc->Update();
    return WriteIndex(adc->GetOutput(), outputPath);
  });
}
