// Fits a diffusion tensor in every voxel of a DWI and writes the tensor image
// as compressed NRRD with the extension ".dti" (which "-o" gets when it has another).
#include "vornReconstructionAppSupport.h"

#include "itkDiffusionTensorFitImageFilter.h"
#include "itkTensorReconstructionWithEigenvalueCorrectionFilter.h"
#include "vornBValueShells.h"
#include "vornCommandLineFiles.h"
#include "vornCommandLineParser.h"
#include "vornGradientDirectionsProperty.h"
#include "vornImageToItk.h"
#include "vornLocaleSwitch.h"
#include "vornGzipFile.h"

#include "vornDynamicRowsFilter.h"

#include <itkImageFileWriter.h>
#include <itkNrrdImageIO.h>

#include <cstdlib>
#include <map>
#include <string>

// The app links no model library (less to load at start): it compiles the one
// filter instance it runs itself.
template class itk::TensorReconstructionWithEigenvalueCorrectionFilter<short, float>;
template class itk::DiffusionTensorFitImageFilter<short, float>;

namespace
{
  using Helper = vorn::DiffusionPropertyHelper;
  using ItkDwiType = itk::VectorImage<short, 3>;
  using TensorImageType = itk::Image<itk::DiffusionTensor3D<float>, 3>;

  /** NRRD whatever the name says, compressed, numbers in its header in the "C"
   *  locale. A failed write leaves no partial file behind and an older file as it was. */
  void WriteTensors(const TensorImageType *tensors, const std::string &path)
  {
    auto io = itk::NrrdImageIO::New();
    vorn::LocaleSwitch localeSwitch("C");
    auto writer = itk::ImageFileWriter<TensorImageType>::New();
    writer->SetInput(tensors);
    writer->SetImageIO(io);
    // Written plain, then compressed on several threads.
    const vorn::CompressionStep step = vorn::NrrdCompressionStep(path);
    writer->SetUseCompression(step != vorn::CompressionStep::NrrdData);
    vorn::WriteBesideTargetCompressed(path, step, [&](const std::string &staged) {
      writer->SetFileName(staged);
      writer->Update();
    });
  }
} // namespace

int main(int argc, char *argv[])
{
  vornCommandLineParser parser;
  parser.setArgumentPrefix("--", "-");
  parser.addArgument("", "i", vornCommandLineParser::String, "Input image", "input raw dwi", us::Any(), false, false,
                     false, vornCommandLineParser::Input);
  parser.addArgument("", "o", vornCommandLineParser::String, "Output image", "output image", us::Any(), false, false,
                     false, vornCommandLineParser::Output);
  parser.addArgument("b0_threshold", "", vornCommandLineParser::Int, "b0 threshold",
                     "baseline image intensity threshold", 0, true);
  parser.addArgument("correct_negative_eigenv", "", vornCommandLineParser::Bool, "Correct negative eigenvalues",
                     "correct negative eigenvalues", false, true);
  parser.setCategory("Signal Modelling");
  parser.setTitle("Tensor Reconstruction");
  parser.setDescription("Fits a diffusion tensor in every voxel of a DWI and writes the tensor image as compressed "
                        "NRRD (.dti). " +
                        vorn::BaselineAndShellRule() + " Every volume is fitted at its own b-value.");
  parser.setContributor("ZOL");

  std::map<std::string, us::Any> parsed = parser.parseArguments(argc, argv, nullptr);
  if (parsed.empty())
    return parser.exitCode();

  const std::string inputPath = us::any_cast<std::string>(parsed["i"]);
  const std::string givenOutput = us::any_cast<std::string>(parsed["o"]);
  const std::string outputPath = vorn::OutputWithExtension(givenOutput, ".dti");
  const int threshold = parsed.count("b0_threshold") ? us::any_cast<int>(parsed["b0_threshold"]) : 0;
  const bool correct = parsed.count("correct_negative_eigenv") && us::any_cast<bool>(parsed["correct_negative_eigenv"]);

  return vorn::ReportedRun([&] {
    vorn::RequireWritableOutputs({outputPath}, {inputPath});
    vorn::Image::Pointer dwi = vorn::LoadDwi(inputPath);

    // A view on the loaded voxels: the DWI is the largest thing the app holds
    // and is not copied.
    auto view = vorn::ImageToItk<ItkDwiType>::New();
    view->SetInput(dwi.GetPointer());
    view->Update();
    ItkDwiType::Pointer itkDwi = view->GetOutput();

    TensorImageType::Pointer tensors;
    if (correct)
    {
      auto filter = itk::TensorReconstructionWithEigenvalueCorrectionFilter<short, float>::New();
      filter->SetReferenceBValue(Helper::GetReferenceBValue(dwi));
      filter->SetGradientImage(Helper::GetGradientContainer(dwi), itkDwi);
      filter->SetB0Threshold(static_cast<double>(threshold));
      vorn::UpdateOn(filter.GetPointer(), inputPath);
      tensors = filter->GetOutput();
    }
    else
    {
      // Each volume at its own b-value; the voxel rows handed out to idle
      // threads: the voxels above the baseline threshold may fill only a few slices.
      auto filter = vorn::DynamicRowsFilter<itk::DiffusionTensorFitImageFilter<short, float>>::New();
      filter->SetGradientImage(Helper::GetGradientContainer(dwi), itkDwi);
      filter->SetBValue(Helper::GetReferenceBValue(dwi));
      filter->SetThreshold(threshold);
      vorn::UpdateOn(filter.GetPointer(), inputPath, "Tensor fit");
      tensors = filter->GetOutput();
    }

    // Only the tensors are written: the DWI goes before the compression needs its room.
    itkDwi = nullptr;
    view = nullptr;
    dwi = nullptr;
    WriteTensors(tensors, outputPath);
    vorn::NoteWrittenName(givenOutput, outputPath, "tensor images are written as .dti");
    return EXIT_SUCCESS;
  });
}
