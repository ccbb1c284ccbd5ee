#include "vornNrrdOdfImageWriter.h"

#include "vornDiffusionIOMimeTypes.h"
#include "vornException.h"
#include "vornImageCast.h"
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
  OdfImageType::Pointer odfs;
  CastToItkImage(input, odfs);

  auto vectors = VectorImageType::New();
  vectors->SetSpacing(odfs->GetSpacing());
  vectors->SetOrigin(odfs->GetOrigin());
  vectors->SetDirection(odfs->GetDirection());
  vectors->SetRegions(odfs->GetLargestPossibleRegion());
  vectors->SetVectorLength(252);
  vectors->Allocate();
  const std::size_t voxels = odfs->GetLargestPossibleRegion().GetNumberOfPixels();
  const OdfImageType::PixelType *in = odfs->GetBufferPointer();
  float *out = vectors->GetBufferPointer();
  for (std::size_t v = 0; v < voxels; ++v)
    std::copy(in[v].GetDataPointer(), in[v].GetDataPointer() + 252, out + v * 252);

  auto io = itk::NrrdImageIO::New();
  auto writer = itk::ImageFileWriter<VectorImageType>::New();
  writer->SetInput(vectors);
  writer->SetImageIO(io);
  // Written plain, then compressed on several threads.
  WriteStaged(writer.GetPointer(), path, NrrdCompressionStep(path), "ODF image",
              [](const itk::ExceptionObject &e) { VORN_INFO << e.what(); });
}
