#include "vornTensorImageNiftiWriter.h"

#include "vornDiffusionIOMimeTypes.h"
#include "vornIOMimeTypes.h"
#include "vornImageCast.h"
#include "vornLocaleSwitch.h"
#include "vornNiftiHeader.h"
#include "vornTensorFileLayout.h"

#include <itkImageFileWriter.h>
#include <itkByteSwapper.h>
#include <itkNiftiImageIO.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace
{
  /** ITK's NIfTI IO writes a tensor image in the intent's layout (5-D,
   *  dim[5] = 6, NIFTI_INTENT_SYMMATRIX, the lower triangle row by row) but
   *  leaves intent_p1, the matrix's order, at 0: it is set to 3 in the staged
   *  plain file (offset 56, in the header's byte order). Anything but that
   *  layout is a failed write, never a file that misstates its values. */
  void CompleteSymmetricMatrixHeader(const std::string &staged, const std::string &path)
  {
    // A target that is no regular file (a pipe) keeps the IO's header.
    std::error_code error;
    if (!std::filesystem::is_regular_file(staged, error))
      return;
    const vorn::NiftiHeaderBytes read = vorn::ReadNiftiHeader(staged);
    if (read.fields == nullptr || !read.fields->twoByteCodes || read.compressed)
      vornThrow() << "Cannot write the tensor image " << path << " as NIfTI: the NIfTI IO wrote no plain NIfTI-1 file";
    const vorn::NiftiHeader header = read.Header();
    if (vorn::TensorFileLayout::NiftiForm(read) != vorn::TensorFileLayout::NiftiTensorForm::SymmetricMatrix)
      vornThrow() << "Cannot write the tensor image " << path << " as NIfTI symmetric matrices: the NIfTI IO wrote "
                  << "intent " << header.IntentCode() << " on " << header.Dim(0) << " axes";
    const float order = 3;
    std::uint32_t bits;
    std::memcpy(&bits, &order, 4);
    unsigned char p1[4];
    for (unsigned int i = 0; i < 4; ++i)
      p1[read.swap == itk::ByteSwapper<int>::SystemIsBigEndian() ? i : 3 - i] =
        static_cast<unsigned char>(bits >> (8 * i));
    std::fstream file(staged, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(56);
    if (!file.write(reinterpret_cast<const char *>(p1), 4) || !file.flush())
      vornThrow() << "Cannot write the tensor image " << path << ": its NIfTI header could not be completed";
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
  TensorImageType::Pointer tensors;
  CastToItkImage(input, tensors);

  // ITK's NIfTI IO writes a tensor image in the intent's layout: 5-D,
  // dim[5] = 6, intent_p1 = 3, the lower triangle row by row, the world
  // tensors as they are.
  auto writer = itk::ImageFileWriter<TensorImageType>::New();
  writer->SetInput(tensors);
  writer->SetImageIO(itk::NiftiImageIO::New());
  WriteStaged(writer.GetPointer(), path, NiftiCompressionStep(path), "tensor image",
              [&path](const std::string &staged) { CompleteSymmetricMatrixHeader(staged, path); });
}
