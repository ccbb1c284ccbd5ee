/*
 * Saves a tensor image as NRRD. Write takes the input and path from the base class, turns the
 * image into an ITK tensor image, marks it with its measurement frame and hands an ITK writer to
 * WriteStaged, which is also given the compression step.
 */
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
  : ModelImageWriter("TensorImage",
                     DiffusionIOMimeTypes::DTI_MIMETYPE(),
                     DiffusionIOMimeTypes::DTI_MIMETYPE_DESCRIPTION(),
                     "NrrdTensorImageWriter")
{
  RegisterService();
}

void vorn::NrrdTensorImageWriter::Write()
{
  const TensorImage *input = InputToWrite();
  const std::string path = GetOutputLocation();

  // An NRRD header holds spacing, origin and frame as text, which needs a decimal point whatever
  // the user's locale.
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
  // With the IO set here, ITK does not pick one by the file name's extension.
  writer->SetImageIO(io);
  // Written plain, then compressed on several threads.
  WriteStaged(writer.GetPointer(), path, NrrdCompressionStep(path), "tensor image");
}
