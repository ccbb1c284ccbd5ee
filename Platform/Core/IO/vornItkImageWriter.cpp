/*
 * Turns a single-channel image into a file through an ITK image IO. GetConfidenceLevel only rates
 * the input, so Write repeats the checks it depends on and throws where one fails. Write then
 * passes grid, pixel type and region to the IO before any voxel, and the voxels are written last,
 * inside a callback that is told which path to write to.
 */
#include "vornItkImageWriter.h"

#include "vornIOMimeTypes.h"
#include "vornImage.h"
#include "vornImageReadAccessor.h"
#include "vornGzipFile.h"
#include "vornLocaleSwitch.h"
#include "vornSetItkImageGeometry.h"

#include <itkImage.h>
#include <itkImageIOBase.h>
#include <itkNiftiImageIO.h>
#include <itkNrrdImageIO.h>

#include <cstring>
#include <vector>

namespace
{
  // Gives the image IO the grid of the image: extents, spacing, origin and
  // direction as the toolkit's ITK views of the image carry them.
  template <unsigned int D>
  void SetGrid(const vorn::Image *image, itk::ImageIOBase *io)
  {
    using GridImage = itk::Image<float, D>;
    auto grid = GridImage::New();
    vorn::SetItkImageGeometry(image, grid.GetPointer());
    io->SetNumberOfDimensions(D);
    const auto &size = grid->GetLargestPossibleRegion().GetSize();
    for (unsigned int i = 0; i < D; ++i)
    {
      io->SetDimensions(i, size[i]);
      io->SetSpacing(i, grid->GetSpacing()[i]);
      io->SetOrigin(i, grid->GetOrigin()[i]);
      // The IO takes the direction one axis at a time, and axis i is column i of the matrix, hence
      // [k][i]. With the rows (0, -1) and (1, 0), axis 0 gets (0, 1) and axis 1 gets (-1, 0).
      std::vector<double> axis(D);
      for (unsigned int k = 0; k < D; ++k)
        axis[k] = grid->GetDirection()[k][i];
      io->SetDirection(i, axis);
    }
  }
} // namespace

vorn::ItkImageWriter::ItkImageWriter(const CustomMimeType &mimeType, const std::string &description)
  : AbstractFileWriter(Image::GetStaticNameOfClass(), mimeType, description)
{
}

vorn::ItkImageWriter *vorn::ItkImageWriter::Clone() const
{
  return new ItkImageWriter(*this);
}

vorn::AbstractFileIO::ConfidenceLevel vorn::ItkImageWriter::GetConfidenceLevel() const
{
  const auto *image = dynamic_cast<const Image *>(GetInput());
  if (image == nullptr || !image->IsInitialized() || image->GetNumberOfChannels() != 1)
    return Unsupported;
  // The cast above also lets subclasses through; comparing the class names tells them from a plain
  // Image.
  if (std::strcmp(image->GetNameOfClass(), Image::GetStaticNameOfClass()) != 0)
    return PartiallySupported;
  // rfind with position 0 matches only at the start of the key: "DWMRI.x" counts, "a.DWMRI.x" does
  // not.
  for (const auto &property : *image->GetPropertyList()->GetMap())
    if (property.first.rfind("DWMRI.", 0) == 0)
      return PartiallySupported;
  return Supported;
}

void vorn::ItkImageWriter::Write()
{
  const std::string path = GetOutputLocation();
  if (path.empty())
    vornThrow() << "No file name given to the " << GetDescription() << " writer";
  const auto *image = dynamic_cast<const Image *>(GetInput());
  // The cast gives null for a missing input and for one of another class; the message tells the
  // two apart.
  if (image == nullptr)
    vornThrow() << "Cannot write \"" << path << "\": "
                << (GetInput() ? std::string(GetInput()->GetNameOfClass()) + " is not an image" : "no data given");
  if (!image->IsInitialized())
    vornThrow() << "Cannot write \"" << path << "\": the image has no pixel type and extents";
  if (image->GetNumberOfChannels() != 1)
    vornThrow() << "Cannot write \"" << path << "\": the image has " << image->GetNumberOfChannels()
                << " channels; a " << GetDescription() << " file holds one";
  itk::ImageIOBase::Pointer io = IOMimeTypes::CreateItkImageIO(GetMimeType()->GetName());
  if (!io)
    vornThrow() << "Cannot write \"" << path << "\": no ITK image IO for the file type " << GetMimeType()->GetName();
  if (!io->CanWriteFile(path.c_str()))
    vornThrow() << "Cannot write \"" << path << "\": it does not name a " << GetDescription() << " file";

  const unsigned int dimension = image->GetDimension();
  if (dimension == 2)
    SetGrid<2>(image, io);
  else if (dimension == 3)
    SetGrid<3>(image, io);
  else
    SetGrid<4>(image, io);
  const PixelType pixelType = image->GetPixelType(0);
  io->SetComponentType(pixelType.GetComponentType());
  io->SetPixelType(pixelType.GetPixelType());
  io->SetNumberOfComponents(static_cast<unsigned int>(pixelType.GetNumberOfComponents()));
  // The region spans the full extents from index 0, so the IO writes the whole buffer in one call.
  itk::ImageIORegion region(dimension);
  for (unsigned int i = 0; i < dimension; ++i)
  {
    region.SetIndex(i, 0);
    region.SetSize(i, image->GetDimension(static_cast<int>(i)));
  }
  io->SetIORegion(region);

  // An image that was never given voxels holds zeros.
  ImageReadAccessor accessor(image);
  // Declared outside the branch because buffer may point into it until the callback below has run.
  std::vector<char> zeros;
  const void *buffer = accessor.GetData();
  if (buffer == nullptr)
  {
    zeros.assign(image->GetChannelSizeInBytes(), 0);
    buffer = zeros.data();
  }

  // Header texts hold numbers that the C library prints.
  LocaleSwitch locale("C");
  // Compressed NIfTI and NRRD files are written plain and then compressed on
  // several threads: the serial compression of the image IO takes longer
  // than everything else a writer does.
  CompressionStep step = CompressionStep::None;
  // Any other IO, such as MetaImage's, keeps the step None.
  if (dynamic_cast<itk::NiftiImageIO *>(io.GetPointer()) != nullptr)
    step = NiftiCompressionStep(path);
  else if (dynamic_cast<itk::NrrdImageIO *>(io.GetPointer()) != nullptr)
    step = NrrdCompressionStep(path);
  // Only NrrdData turns the IO's own compression off, as that data is compressed afterwards. With
  // None the IO is still asked to compress.
  io->SetUseCompression(step != CompressionStep::NrrdData);
  // The file name is set inside the callback because writtenPath need not be the target path. The
  // lambda captures by reference, so io and buffer must live until this call returns.
  WriteBesideTargetCompressed(path, step, [&](const std::string &writtenPath) {
    io->SetFileName(writtenPath);
    io->Write(buffer);
  });
}
