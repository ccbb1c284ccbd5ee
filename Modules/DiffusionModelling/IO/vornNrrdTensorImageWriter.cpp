#include "vornNrrdTensorImageWriter.h"

#include "vornDiffusionIOMimeTypes.h"
#include "vornException.h"
#include "vornImageCast.h"
#include "vornLocaleSwitch.h"
#include "vornLog.h"
#include "vornTensorImage.h"
#include "vornGzipFile.h"

#include <itkImageFileWriter.h>
#include <itkMetaDataObject.h>
#include <itkNrrdImageIO.h>

#include <iostream>
#include <vector>

vorn::NrrdTensorImageWriter::NrrdTensorImageWriter()
  : AbstractFileWriter("TensorImage", DiffusionIOMimeTypes::DTI_MIMETYPE(), DiffusionIOMimeTypes::DTI_MIMETYPE_DESCRIPTION())
{
  RegisterService();
}

vorn::NrrdTensorImageWriter::NrrdTensorImageWriter(const NrrdTensorImageWriter &other) : AbstractFileWriter(other)
{
}

vorn::NrrdTensorImageWriter::~NrrdTensorImageWriter() = default;

vorn::NrrdTensorImageWriter *vorn::NrrdTensorImageWriter::Clone() const
{
  return new NrrdTensorImageWriter(*this);
}

vorn::AbstractFileIO::ConfidenceLevel vorn::NrrdTensorImageWriter::GetConfidenceLevel() const
{
  return dynamic_cast<const TensorImage *>(GetInput()) ? Supported : Unsupported;
}

void vorn::NrrdTensorImageWriter::Write()
{
  const auto *input = dynamic_cast<const TensorImage *>(GetInput());
  if (!input)
  {
    VORN_ERROR << "Sorry, input to NrrdTensorImageWriter is nullptr!";
    vornThrow() << "Sorry, input to NrrdTensorImageWriter is nullptr!";
  }
  const std::string path = GetOutputLocation();
  if (path.empty())
  {
    VORN_ERROR << "Sorry, filename has not been set!";
    vornThrow() << "Sorry, filename has not been set!";
  }

  LocaleSwitch localeSwitch("C");
  using TensorImageType = itk::Image<itk::DiffusionTensor3D<float>, 3>;
  TensorImageType::Pointer tensors;
  CastToItkImage(input, tensors);
  // The tensors are world (LPS) tensors: an identity measurement frame says
  // so to every NRRD reader.
  itk::EncapsulateMetaData<std::vector<std::vector<double>>>(tensors->GetMetaDataDictionary(), "NRRD_measurement frame",
                                                             {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}});

  auto io = itk::NrrdImageIO::New();
  auto writer = itk::ImageFileWriter<TensorImageType>::New();
  writer->SetInput(tensors);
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
    std::cout << e.GetDescription() << std::endl;
    vornThrow() << "Could not write the tensor image " << path << ": " << e.GetDescription();
  }
}
