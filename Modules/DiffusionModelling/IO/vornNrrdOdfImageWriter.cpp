#include "vornNrrdOdfImageWriter.h"

#include "vornDiffusionIOMimeTypes.h"
#include "vornException.h"
#include "vornImageCast.h"
#include "vornImageToItk.h"
#include "vornLocaleSwitch.h"
#include "vornLog.h"
#include "vornOdfImage.h"
#include "vornGzipFile.h"

#include <itkImageFileWriter.h>
#include <itkNrrdImageIO.h>
#include <itkVectorImage.h>

#include <algorithm>

vorn::NrrdOdfImageWriter::NrrdOdfImageWriter()
  : ModelImageWriter("OdfImage",
                     DiffusionIOMimeTypes::ODF_MIMETYPE(),
                     DiffusionIOMimeTypes::ODF_MIMETYPE_DESCRIPTION(),
                     "NrrdOdfImageWriter")
{
  RegisterService();
}

void vorn::NrrdOdfImageWriter::Write()
{
  const OdfImage *input = InputToWrite();
  const std::string path = GetOutputLocation();

  LocaleSwitch localeSwitch("C");
  using OdfImageType = itk::Image<itk::Vector<float, 252>, 3>;
  using VectorImageType = itk::VectorImage<float, 3>;
  // A view on the image's voxels, not a copy.
  auto view = ImageToItk<OdfImageType>::New();
  view->SetInput(input);
  view->Update();
  OdfImageType::Pointer odfs = view->GetOutput();

  auto vectors = VectorImageType::New();
  vectors->SetSpacing(odfs->GetSpacing());
  vectors->SetOrigin(odfs->GetOrigin());
  vectors->SetDirection(odfs->GetDirection());
  vectors->SetRegions(odfs->GetLargestPossibleRegion());
  vectors->SetVectorLength(252);
  // The 252 floats of a voxel lie one after the other in both layouts: the
  // vector image reads the ODF image's voxels in place (the writer only
  // reads), rather than a copy of a few hundred megabytes.
  const std::size_t voxels = odfs->GetLargestPossibleRegion().GetNumberOfPixels();
  static_assert(sizeof(OdfImageType::PixelType) == 252 * sizeof(float), "ODF pixels are 252 packed floats");
  vectors->GetPixelContainer()->SetImportPointer(
    const_cast<float *>(odfs->GetBufferPointer()->GetDataPointer()), voxels * 252, false);

  auto io = itk::NrrdImageIO::New();
  auto writer = itk::ImageFileWriter<VectorImageType>::New();
  writer->SetInput(vectors);
  writer->SetImageIO(io);
  // Written plain, then compressed on several threads.
  WriteStaged(writer.GetPointer(), path, NrrdCompressionStep(path), "ODF image");
}
