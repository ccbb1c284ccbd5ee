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
  : AbstractFileWriter("OdfImage", DiffusionIOMimeTypes::ODF_MIMETYPE(), DiffusionIOMimeTypes::ODF_MIMETYPE_DESCRIPTION())
{
  RegisterService();
}

vorn::NrrdOdfImageWriter::NrrdOdfImageWriter(const NrrdOdfImageWriter &other) : AbstractFileWriter(other)
{
}

vorn::NrrdOdfImageWriter::~NrrdOdfImageWriter() = default;

vorn::NrrdOdfImageWriter *vorn::NrrdOdfImageWriter::Clone() const
{
  return new NrrdOdfImageWriter(*this);
}

vorn::AbstractFileIO::ConfidenceLevel vorn::NrrdOdfImageWriter::GetConfidenceLevel() const
{
  return dynamic_cast<const OdfImage *>(GetInput()) ? Supported : Unsupported;
}

void vorn::NrrdOdfImageWriter::Write()
{
  const auto *input = dynamic_cast<const OdfImage *>(GetInput());
  if (!input)
  {
    VORN_ERROR << "Sorry, input to NrrdOdfImageWriter is nullptr!";
    vornThrow() << "Sorry, input to NrrdOdfImageWriter is nullptr!";
  }
  const std::string path = GetOutputLocation();
  if (path.empty())
  {
    VORN_ERROR << "Sorry, filename has not been set!";
    vornThrow() << "Sorry, filename has not been set!";
  }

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
  const CompressionStep step = NrrdCompressionStep(path);
  writer->SetUseCompression(step != CompressionStep::NrrdData);
  try
  {
    WriteBesideTargetCompressed(path, step, [&](const std::string &stagedPath) {
      writer->SetFileName(stagedPath);
      writer->Update();
    });
  }
  catch (const itk::ExceptionObject &e)
  {
    VORN_INFO << e.what();
    vornThrow() << "Could not write the ODF image " << path << ": " << e.GetDescription();
  }
}
