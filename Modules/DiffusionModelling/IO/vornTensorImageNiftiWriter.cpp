#include "vornTensorImageNiftiWriter.h"

#include "vornDiffusionIOMimeTypes.h"
#include "vornIOMimeTypes.h"
#include "vornImageCast.h"
#include "vornLocaleSwitch.h"
#include "vornTensorFileLayout.h"

#include <itkImageFileWriter.h>
#include <itkNiftiImageIO.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace
{
  /** Marks the plain NIfTI-1 file the IO wrote as a symmetric 3x3 matrix per
   *  voxel (intent_code 1005 at offset 68, intent_p1 = 3 at offset 56, in the
   *  header's byte order), so that the toolkit reads it back as a tensor
   *  image and not as six SH coefficients. A target that is no regular file
   *  (a pipe) keeps the IO's header. */
  void MarkSymmetricMatrix(const std::string &path)
  {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
      return;
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    unsigned char header[348] = {};
    if (!file.read(reinterpret_cast<char *>(header), sizeof header) || std::memcmp(header + 344, "n+1", 4) != 0)
      vornThrow() << "Cannot mark " << path << " as a tensor image: no NIfTI-1 header was written";
    // sizeof_hdr 348 as stored tells the byte order the IO wrote.
    const bool little = header[0] == 0x5c && header[1] == 0x01;
    const auto code = static_cast<std::uint16_t>(vorn::DiffusionIOMimeTypes::NIFTI_INTENT_SYMMATRIX);
    const unsigned char bytes[2] = {static_cast<unsigned char>(little ? code & 0xff : code >> 8),
                                    static_cast<unsigned char>(little ? code >> 8 : code & 0xff)};
    const float dimension = 3;
    std::uint32_t bits;
    std::memcpy(&bits, &dimension, 4);
    unsigned char p1[4];
    for (unsigned int i = 0; i < 4; ++i)
      p1[little ? i : 3 - i] = static_cast<unsigned char>(bits >> (8 * i));
    file.seekp(56);
    file.write(reinterpret_cast<const char *>(p1), 4);
    file.seekp(68);
    if (!file.write(reinterpret_cast<const char *>(bytes), 2) || !file.flush())
      vornThrow() << "Cannot mark " << path << " as a tensor image: the header could not be written";
  }
} // namespace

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
  WriteStaged(writer.GetPointer(), path, NiftiCompressionStep(path), "tensor image", MarkSymmetricMatrix);
}
