#include "vornItkImageReader.h"

#include "vornIOMimeTypes.h"
#include "vornImage.h"
#include "vornImageIOGeometryCheck.h"
#include "vornImageInitializeByItk.h"
#include "vornLocaleSwitch.h"
#include "vornNiftiSformGeometry.h"
#include "vornOnePassNiftiImageIO.h"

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
  // NIfTI files through the toolkit's NIfTI IO: one pass, and the header's
  // scaling as NiftiLayout reads it.
  if (NiftiSformGeometry::IsNifti(io.GetPointer()))
    io = OnePassNiftiImageIO::New().GetPointer();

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
  if (!OnePassNiftiImageIO::ReadPlainPixels(io, path, memory.get(), bytes))
    ImageIOGeometryCheck::ReadOnce(io, path, [&] { io->Read(memory.get()); });
  image->AdoptChannelMemory(memory.get(), memory);
  return {image.GetPointer()};
}
