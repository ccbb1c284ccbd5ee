/*
 * Turns an SH image into a 4-D float image and stores it as NRRD or NIfTI. Write checks the input
 * and uses its coefficient count to choose the order L, since the exporter that builds the file's
 * layout is a template on L. WriteShImage then lets the name of the output location decide the
 * image IO, the compression step and whether the coefficients are rescaled.
 */
#include "vornShImageWriter.h"

#include "vornFileExtension.h"
#include "itkShCoefficientImageExporter.h"
#include "vornDiffusionIOMimeTypes.h"
#include "vornException.h"
#include "vornGzipFile.h"
#include "vornImageCast.h"
#include "vornImageToItk.h"
#include "vornLocaleSwitch.h"
#include "vornLog.h"
#include "vornModelFileConvention.h"
#include "vornShImage.h"

#include <itkImageFileWriter.h>
#include <itkNiftiImageIO.h>
#include <itkNrrdImageIO.h>
#include <itksys/SystemTools.hxx>

vorn::ShImageWriter::ShImageWriter()
  : ModelImageWriter("ShImage",
                     DiffusionIOMimeTypes::SH_MIMETYPE(),
                     DiffusionIOMimeTypes::SH_MIMETYPE_DESCRIPTION(),
                     "ShImageWriter")
{
  RegisterService();
}

template <int L>
void vorn::ShImageWriter::WriteShImage(itk::SmartPointer<const ShImage> image)
{
  // Set before anything is written: an NRRD header is text, and a locale with a decimal comma
  // could spoil its numbers.
  LocaleSwitch localeSwitch("C");
  using ExporterType = itk::ShCoefficientImageExporter<float, L>;
  // A view on the image's own voxels: the exporter makes the file's layout.
  auto view = ImageToItk<typename ExporterType::InputImageType>::New();
  view->SetInput(image.GetPointer());
  view->Update();
  auto exporter = ExporterType::New();
  exporter->SetInputImage(view->GetOutput());
  // GenerateData is called directly rather than through a pipeline update, so the view must be up
  // to date before this point.
  exporter->GenerateData();

  const std::string path = GetOutputLocation();
  // NIfTI files hold MRtrix3's world RAS coefficients; the exporter's image is its own copy.
  const bool shi = HasFileExtension(path, ".shi");
  const bool nrrd = shi || HasFileExtension(path, ".nrrd");
  if (!nrrd && ModelFileConvention::IsNiftiName(path))
    ModelFileConvention::ScaleCoefficients(
      exporter->GetOutputImage(), ModelFileConvention::ShNiftiFactors(ExporterType::NumberOfCoefficients, image->GetShConvention()), false);
  auto writer = itk::ImageFileWriter<itk::Image<float, 4>>::New();
  writer->SetInput(exporter->GetOutputImage());
  // ".shi" is NRRD, though no image IO knows the name; the IO follows the
  // extension whatever its case.
  if (nrrd)
    writer->SetImageIO(itk::NrrdImageIO::New());
  else
    writer->SetImageIO(itk::NiftiImageIO::New());
  // Compressed NIfTI and NRRD are compressed on several threads after a plain write.
  const CompressionStep step = nrrd ? NrrdCompressionStep(path) : NiftiCompressionStep(path);
  WriteStaged(writer.GetPointer(), path, step, "SH image");
}

void vorn::ShImageWriter::Write()
{
  const ShImage *input = InputToWrite();
  // Tested before the pixel type is read, as the component count below means nothing for an image
  // without voxel data.
  if (!input->IsInitialized())
    vornThrow() << "Cannot write the SH image to " << GetOutputLocation() << ": the image has not been initialised.";

  itk::SmartPointer<const ShImage> image = input;
  // An even order L has (L + 1)(L + 2) / 2 coefficients, so L = 4 gives 5 * 6 / 2 = 15. Counts
  // that fit no listed order, such as 21, end in the default branch.
  switch (input->GetPixelType(0).GetNumberOfComponents())
  {
    case 6:
      return WriteShImage<2>(image);
    case 15:
      return WriteShImage<4>(image);
    case 28:
      return WriteShImage<6>(image);
    case 45:
      return WriteShImage<8>(image);
    case 66:
      return WriteShImage<10>(image);
    case 91:
      return WriteShImage<12>(image);
    default:
      vornThrow() << "SH order larger 12 not supported";
  }
}

// The template's body is in this source file, so other sources can link only to the orders
// instantiated here. A new order needs a line here and a case in Write.
template void vorn::ShImageWriter::WriteShImage<2>(itk::SmartPointer<const ShImage>);
template void vorn::ShImageWriter::WriteShImage<4>(itk::SmartPointer<const ShImage>);
template void vorn::ShImageWriter::WriteShImage<6>(itk::SmartPointer<const ShImage>);
template void vorn::ShImageWriter::WriteShImage<8>(itk::SmartPointer<const ShImage>);
template void vorn::ShImageWriter::WriteShImage<10>(itk::SmartPointer<const ShImage>);
template void vorn::ShImageWriter::WriteShImage<12>(itk::SmartPointer<const ShImage>);
