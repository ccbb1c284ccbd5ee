#include "vornTensorImageNiftiWriter.h"

#include "vornDiffusionIOMimeTypes.h"
#include "vornIOMimeTypes.h"
#include "vornImageCast.h"
#include "vornLocaleSwitch.h"
#include "vornTensorFileLayout.h"

#include <itkImageFileWriter.h>
#include <itkNiftiImageIO.h>

vorn::TensorImageNiftiWriter::TensorImageNiftiWriter()
  : ModelImageWriter("TensorImage",
                     IOMimeTypes::NIFTI_MIMETYPE(),
                     DiffusionIOMimeTypes::DTI_MIMETYPE_DESCRIPTION(),
                     "TensorImageNiftiWriter")
{
  RegisterService();
}

void vorn::TensorImageNiftiWriter::Write()
{
  const TensorImage *input = InputToWrite();
  const std::string path = GetOutputLocation();

  LocaleSwitch localeSwitch("C");
  using TensorImageType = itk::Image<itk::DiffusionTensor3D<float>, 3>;
  using VolumesType = itk::Image<float, 4>;
  TensorImageType::Pointer tensors;
  CastToItkImage(input, tensors);

  auto volumes = VolumesType::New();
  TensorFileLayout::CopySpatialGrid(tensors.GetPointer(), volumes.GetPointer(), 6);
  volumes->Allocate();

  // World tensors to FSL's frame: the inverse of what the reader applies.
  const TensorFileLayout::FrameType toFile(TensorFileLayout::NiftiFrame(tensors->GetDirection()).GetInverse());
  const std::size_t voxels = tensors->GetLargestPossibleRegion().GetNumberOfPixels();
  const TensorImageType::PixelType *in = tensors->GetBufferPointer();
  float *out = volumes->GetBufferPointer();
  for (std::size_t v = 0; v < voxels; ++v)
  {
    const TensorFileLayout::TensorType stored = TensorFileLayout::ApplyFrame(in[v], toFile);
    for (unsigned int c = 0; c < 6; ++c)
      out[v + c * voxels] = stored[c];
  }

  auto writer = itk::ImageFileWriter<VolumesType>::New();
  writer->SetInput(volumes);
  writer->SetImageIO(itk::NiftiImageIO::New());
  WriteStaged(writer.GetPointer(), path, NiftiCompressionStep(path), "tensor image");
}
