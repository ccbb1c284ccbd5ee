#include "vornItkImageReader.h"

#include "vornIOMimeTypes.h"
#include "vornImage.h"
#include "vornImageIOGeometryCheck.h"
#include "vornImageInitializeByItk.h"
#include "vornLocaleSwitch.h"
#include "vornNiftiHeader.h"
#include "vornNiftiSformGeometry.h"

#include <itkImage.h>
#include <itkImageIOBase.h>

#include <algorithm>
#include <memory>

namespace
{
  // Gives the image the grid of the file: extents, spacing, origin and
  // direction as ITK's image reader would give an image of dimension D (axes
  // the file lacks get extent 1, spacing 1, origin 0 and an identity
  // direction), through the same repair of spacing and direction as every
  // ITK image the toolkit takes in. The pixel type set here is replaced by
  // the caller.
  template <unsigned int D>
  void InitializeGrid(vorn::Image *image, const itk::ImageIOBase *io)
  {
    using GridImage = itk::Image<float, D>;
    const unsigned int fileDimension = io->GetNumberOfDimensions();
    typename GridImage::SizeType size;
    typename GridImage::SpacingType spacing;
    typename GridImage::PointType origin;
    typename GridImage::DirectionType direction;
    direction.SetIdentity();
    for (unsigned int i = 0; i < D; ++i)
    {
      const bool inFile = i < fileDimension;
      size[i] = inFile ? io->GetDimensions(i) : 1;
      spacing[i] = inFile ? io->GetSpacing(i) : 1.0;
      origin[i] = inFile ? io->GetOrigin(i) : 0.0;
    }
    for (unsigned int j = 0; j < std::min(D, fileDimension); ++j)
    {
      const std::vector<double> axis = io->GetDirection(j);
      for (unsigned int i = 0; i < D; ++i)
        direction[i][j] = i < axis.size() && i < fileDimension ? axis[i] : 0.0;
    }
    auto grid = GridImage::New();
    grid->SetRegions(size);
    grid->SetSpacing(spacing);
    grid->SetOrigin(origin);
    grid->SetDirection(direction);
    image->InitializeByItk(grid.GetPointer());
  }

  /** Reads the pixels of a single-file NIfTI of plain, unscaled numbers
   *  (which ITK's IO copies as they are stored) in one pass: the file is
   *  inflated once and its completeness checked on the way. False for any
   *  other file, which the IO reads. */
  bool ReadNiftiInOnePass(const itk::ImageIOBase *io, const std::string &path, char *buffer, std::size_t bytes)
  {
    if (!vorn::NiftiSformGeometry::IsNifti(io) || io->GetNumberOfComponents() != 1)
      return false;
    const vorn::NiftiHeaderBytes read = vorn::ReadNiftiHeader(path);
    if (read.fields == nullptr)
      return false;
    // scl_slope and scl_inter: the IO converts scaled values to float.
    const std::size_t scaling = read.fields->twoByteCodes ? 112 : 176;
    const vorn::NiftiHeader header = read.Header();
    const double slope = header.Value(scaling, 0), inter = header.Value(scaling, 1);
    std::uint64_t voxOffset = 0, pixelBytes = 0;
    if (!((slope == 0 || slope == 1) && inter == 0) || !vorn::NiftiPixelStream::Promise(path, voxOffset, pixelBytes) ||
        pixelBytes != bytes)
      return false;
    vorn::NiftiPixelStream stream(path, voxOffset);
    stream.Read(buffer, bytes);
    stream.Finish();
    const std::size_t size = io->GetComponentSize();
    if (read.swap && size > 1)
      for (std::size_t i = 0; i + size <= bytes; i += size)
        std::reverse(buffer + i, buffer + i + size);
    return true;
  }
} // namespace

vorn::ItkImageReader::ItkImageReader(const CustomMimeType &mimeType, const std::string &description)
  : AbstractFileReader(mimeType, description)
{
}

vorn::ItkImageReader *vorn::ItkImageReader::Clone() const
{
  return new ItkImageReader(*this);
}

std::vector<vorn::BaseData::Pointer> vorn::ItkImageReader::DoRead()
{
  const std::string path = GetInputLocation();
  if (path.empty())
    vornThrow() << "No file name given to the " << GetDescription() << " reader";
  itk::ImageIOBase::Pointer io = IOMimeTypes::CreateItkImageIO(GetMimeType()->GetName());
  if (!io)
    vornThrow() << "Cannot read \"" << path << "\": no ITK image IO for the file type " << GetMimeType()->GetName();

  // Header texts hold numbers that the C library parses.
  LocaleSwitch locale("C");
  if (!io->CanReadFile(path.c_str()))
    vornThrow() << "Cannot read \"" << path << "\": it is not a readable " << GetDescription() << " file";
  ImageIOGeometryCheck::ReadImageInformation(io, path);
  NiftiSformGeometry::Place(io);

  // Trailing axes of extent 1 beyond the fourth carry nothing; a 1-D image
  // becomes a single row.
  const unsigned int fileDimension = io->GetNumberOfDimensions();
  unsigned int dimension = fileDimension;
  while (dimension > 4 && io->GetDimensions(dimension - 1) == 1)
    --dimension;
  if (dimension > 4)
    vornThrow() << "Cannot read \"" << path << "\": it holds an image of " << dimension
                << " dimensions; images of 2 to 4 dimensions can be read";
  dimension = std::max(dimension, 2u);

  const PixelType pixelType(io->GetComponentType(),
                            io->GetPixelType(),
                            io->GetComponentSize(),
                            io->GetNumberOfComponents(),
                            ComponentTypeAsString(io->GetComponentType()),
                            "");
  if (pixelType.GetComponentType() == PixelType::ItkIOComponentType::UNKNOWNCOMPONENTTYPE ||
      pixelType.GetPixelType() == PixelType::ItkIOPixelType::UNKNOWNPIXELTYPE || pixelType.GetSize() == 0)
    vornThrow() << "Cannot read \"" << path << "\": its pixel type is unknown";

  auto image = Image::New();
  if (dimension == 2)
    InitializeGrid<2>(image, io);
  else if (dimension == 3)
    InitializeGrid<3>(image, io);
  else
    InitializeGrid<4>(image, io);
  const TimeGeometry::Pointer grid = image->GetTimeGeometry();
  unsigned int extents[4];
  std::copy(image->GetDimensions(), image->GetDimensions() + 4, extents);
  image->Initialize(pixelType, dimension, extents);
  image->SetTimeGeometry(grid);

  const std::size_t bytes = image->GetChannelSizeInBytes();
  if (io->GetImageSizeInBytes() < 0 || static_cast<std::size_t>(io->GetImageSizeInBytes()) != bytes)
    vornThrow() << "Cannot read \"" << path << "\": its header describes " << io->GetImageSizeInBytes()
                << " bytes of pixels where its extents and pixel type make " << bytes;

  // ITK reads into the buffer the image then uses in place.
  std::shared_ptr<char> memory(new char[bytes], std::default_delete<char[]>());
  itk::ImageIORegion region(fileDimension);
  for (unsigned int i = 0; i < fileDimension; ++i)
  {
    region.SetIndex(i, 0);
    region.SetSize(i, io->GetDimensions(i));
  }
  io->SetIORegion(region);
  if (!ReadNiftiInOnePass(io, path, memory.get(), bytes))
    ImageIOGeometryCheck::ReadComplete(path, [&] { io->Read(memory.get()); });
  image->AdoptChannelMemory(memory.get(), memory);
  return {image.GetPointer()};
}
