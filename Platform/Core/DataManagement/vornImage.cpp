/*
 * Holds the pixels of an image of two to four dimensions as one contiguous buffer per channel,
 * along with a descriptor and a time geometry. Initialize with a pixel type fixes the extents and
 * channel count but allocates no pixels; a buffer comes into being on the first write or is taken
 * over from the caller. Copying setters go through GetWritableChannel, importing ones through
 * AdoptChannelMemory unless a copy is needed. Whether the image frees a buffer depends on its
 * owner pointer, which is empty for referenced memory. VTK images are released when channel
 * buffers are replaced.
 */
#include "vornImage.h"

#include "vornCompanionLibrary.h"
#include "vornException.h"
#include "vornProportionalTimeGeometry.h"

#include <cstring>
#include <new>

namespace
{
  template <typename T>
  std::shared_ptr<void> ArrayOwner(void *data)
  {
    // The deleter restores the element type, because deleting an array through void* is undefined.
    return std::shared_ptr<void>(data, [](void *p) { delete[] static_cast<T *>(p); });
  }

  // Pixel buffers handed over under ManageMemory come from ITK, which
  // allocates them as arrays of the pixel type. Every pixel type the toolkit
  // knows is an aggregate of its component type with a trivial destructor,
  // so array delete of the component type releases exactly that allocation.
  std::shared_ptr<void> MakeArrayOwner(void *data, vorn::PixelType::ItkIOComponentType type)
  {
    using C = vorn::PixelType::ItkIOComponentType;
    switch (type)
    {
    case C::UCHAR:
      return ArrayOwner<unsigned char>(data);
    case C::CHAR:
      return ArrayOwner<signed char>(data);
    case C::USHORT:
      return ArrayOwner<unsigned short>(data);
    case C::SHORT:
      return ArrayOwner<short>(data);
    case C::UINT:
      return ArrayOwner<unsigned int>(data);
    case C::INT:
      return ArrayOwner<int>(data);
    case C::ULONG:
      return ArrayOwner<unsigned long>(data);
    case C::LONG:
      return ArrayOwner<long>(data);
    case C::ULONGLONG:
      return ArrayOwner<unsigned long long>(data);
    case C::LONGLONG:
      return ArrayOwner<long long>(data);
    case C::FLOAT:
      return ArrayOwner<float>(data);
    case C::DOUBLE:
      return ArrayOwner<double>(data);
    default:
      return ArrayOwner<unsigned char>(data);
    }
  }
} // namespace

vorn::Image::Image() : m_ImageDescriptor(ImageDescriptor::New()) {}

// Gives the copy its own pixels, even where the source merely references foreign memory. Extents
// and descriptor come first, since GetWritableChannel sizes its buffer from them; channels without
// a buffer stay that way.
vorn::Image::Image(const Image &other)
    : SlicedData(other), m_Dimension(other.m_Dimension), m_ImageDescriptor(ImageDescriptor::New())
{
  std::copy(other.m_Dimensions, other.m_Dimensions + 4, m_Dimensions);
  if (m_Dimension > 0)
    m_ImageDescriptor->Initialize(
        m_Dimension, m_Dimensions, other.GetPixelType(0), other.m_ImageDescriptor->GetNumberOfChannels());
  m_Channels.resize(other.m_Channels.size());
  const std::size_t bytes = other.GetChannelSizeInBytes();
  for (std::size_t n = 0; n < other.m_Channels.size(); ++n)
  {
    if (other.m_Channels[n].data)
      std::memcpy(this->GetWritableChannel(static_cast<unsigned int>(n)), other.m_Channels[n].data, bytes);
  }
}

vorn::Image::~Image()
{
  this->ReleaseVtkImages();
}

void vorn::Image::Initialize(const PixelType &type,
                             unsigned int dimension,
                             const unsigned int *dimensions,
                             unsigned int channels)
{
  if (dimension < 2 || dimension > 4)
    vornThrow() << "Cannot initialise an image of dimension " << dimension << ": the dimension must be 2, 3 or 4.";
  if (dimensions == nullptr)
    vornThrow() << "Cannot initialise an image without extents.";
  if (channels == 0)
    vornThrow() << "Cannot initialise an image without channels.";
  if (type.GetSize() == 0)
    vornThrow() << "Cannot initialise an image with pixel type " << type.GetPixelTypeAsString()
                << ": a pixel has no size.";
  // Unused axes keep extent 1, so a 2-D image has one slice and one time step in the later size
  // products.
  unsigned int extents[4] = {1, 1, 1, 1};
  std::size_t bytes = type.GetSize();
  for (unsigned int i = 0; i < dimension; ++i)
  {
    if (dimensions[i] == 0)
      vornThrow() << "Cannot initialise an image with extent 0 along axis " << i << ".";
    extents[i] = dimensions[i];
    // Checks the size of one channel over all time steps: 512 x 512 x 100 x 10 pixels of 2 bytes
    // come to 524288000 bytes. Later products of the same factors can therefore do without the
    // check.
    if (__builtin_mul_overflow(bytes, static_cast<std::size_t>(dimensions[i]), &bytes))
      vornThrow() << "Cannot initialise an image of " << dimensions[0] << " x " << dimensions[1]
                  << (dimension > 2 ? " x " + std::to_string(dimensions[2]) : std::string())
                  << (dimension > 3 ? " x " + std::to_string(dimensions[3]) : std::string()) << " pixels of "
                  << type.GetSize() << " bytes: the size does not fit in memory addresses.";
  }

  // The default image geometry: voxel centres at integer indices, bounds [0, n].
  auto plane = PlaneGeometry::New();
  PlaneGeometry::BoundsArrayType bounds;
  bounds[0] = 0.0;
  bounds[1] = extents[0];
  bounds[2] = 0.0;
  bounds[3] = extents[1];
  bounds[4] = 0.0;
  bounds[5] = 1.0;
  plane->SetBounds(bounds);
  plane->SetImageGeometry(true);
  auto sliced = SlicedGeometry3D::New();
  sliced->InitializeEvenlySpaced(plane, extents[2]);
  auto timeGeometry = ProportionalTimeGeometry::New();
  timeGeometry->Initialize(sliced, extents[3]);

  // Members change from here on, after the checks and the geometry have succeeded, so a rejected
  // call leaves the former image intact. The VTK images go before the buffers they were made from.
  this->ReleaseVtkImages();
  // Clearing first drops the old buffers; resize alone would keep them with sizes that may no
  // longer fit.
  m_Channels.clear();
  m_Channels.resize(channels);
  m_Dimension = dimension;
  std::copy(extents, extents + 4, m_Dimensions);
  m_ImageDescriptor->Initialize(dimension, extents, type, channels);
  this->SetTimeGeometry(timeGeometry);
  this->Modified();
}

void vorn::Image::Initialize()
{
  // Changes no extents or pixels; it insists on a sliced geometry at each time step and then marks
  // the image modified.
  for (unsigned int t = 0; t < this->GetTimeSteps(); ++t)
  {
    if (this->GetSlicedGeometry(t) == nullptr)
      vornThrow() << "Image time step " << t << " has no sliced geometry.";
  }
  this->Modified();
}

unsigned int vorn::Image::GetDimension(int i) const
{
  // Axes beyond the dimension count as extent 1, as do negative ones, so GetDimension(2) on a 2-D
  // image gives 1.
  return (i >= 0 && i < static_cast<int>(m_Dimension)) ? m_Dimensions[i] : 1;
}

unsigned int vorn::Image::GetNumberOfChannels() const
{
  return static_cast<unsigned int>(m_Channels.size());
}

vorn::PixelType vorn::Image::GetPixelType(int n) const
{
  if (n < 0)
    vornThrow() << "Channel " << n << " does not exist.";
  return m_ImageDescriptor->GetChannelTypeById(static_cast<unsigned int>(n));
}

std::size_t vorn::Image::GetVolumeSizeInBytes() const
{
  if (m_Dimension == 0)
    return 0;
  // The cast widens the first factor so that the product is formed in std::size_t, not in unsigned
  // int.
  return static_cast<std::size_t>(m_Dimensions[0]) * m_Dimensions[1] * m_Dimensions[2] *
         this->GetPixelType(0).GetSize();
}

std::size_t vorn::Image::GetChannelSizeInBytes() const
{
  return this->GetVolumeSizeInBytes() * m_Dimensions[3];
}

void vorn::Image::CheckChannelAndTimeStep(int t, int n, const char *operation) const
{
  if (m_Dimension == 0)
    vornThrow() << operation << ": the image is not initialised.";
  if (n < 0 || n >= static_cast<int>(m_Channels.size()))
    vornThrow() << operation << ": channel " << n << " does not exist; the image has " << m_Channels.size()
                << " channels.";
  if (t < 0 || t >= static_cast<int>(m_Dimensions[3]))
    vornThrow() << operation << ": time step " << t << " does not exist; the image has " << m_Dimensions[3]
                << " time steps.";
}

void vorn::Image::CheckData(const void *data, const char *operation) const
{
  if (data == nullptr)
    vornThrow() << operation << ": no pixel data given (null buffer).";
}

// Allocates the channel on first use and fills it with zeros, so time steps not yet written read
// as 0 bytes. The nothrow form lets a failed allocation surface as an exception that names the
// size and channel.
void *vorn::Image::GetWritableChannel(unsigned int n) const
{
  ChannelMemory &channel = m_Channels[n];
  if (channel.data == nullptr)
  {
    const std::size_t bytes = this->GetChannelSizeInBytes();
    char *memory = new (std::nothrow) char[bytes]();
    if (memory == nullptr)
      vornThrow() << "Cannot allocate " << bytes << " bytes for image channel " << n << ".";
    channel.owner = std::shared_ptr<void>(memory, std::default_delete<char[]>());
    channel.data = memory;
  }
  return channel.data;
}

void vorn::Image::SetVolume(const void *data, int t, int n)
{
  this->CheckChannelAndTimeStep(t, n, "SetVolume");
  this->CheckData(data, "SetVolume");
  const std::size_t bytes = this->GetVolumeSizeInBytes();
  // Time steps lie one after another: with volumes of 52428800 bytes, step 3 starts at byte
  // 157286400.
  char *target = static_cast<char *>(this->GetWritableChannel(n)) + bytes * t;
  // The caller may pass the channel's own memory: an identical address needs no copy, and memmove
  // copes with a partial overlap.
  if (target != data)
    std::memmove(target, data, bytes);
  this->Modified();
}

void vorn::Image::SetChannel(const void *data, int n)
{
  this->CheckChannelAndTimeStep(0, n, "SetChannel");
  this->CheckData(data, "SetChannel");
  void *target = this->GetWritableChannel(n);
  if (target != data)
    std::memmove(target, data, this->GetChannelSizeInBytes());
  this->Modified();
}

void vorn::Image::SetImportVolume(void *data, int t, int n, ImportMemoryManagementType mode)
{
  this->CheckChannelAndTimeStep(t, n, "SetImportVolume");
  this->CheckData(data, "SetImportVolume");
  // In-place use needs a single time step, as a channel is one buffer for all of them. With
  // several steps the volume is copied even for ReferenceMemory.
  if (mode != CopyMemory && t == 0 && m_Dimensions[3] == 1)
  {
    // The volume is the whole channel: use it in place.
    this->SetImportChannel(data, n, mode);
    return;
  }
  // Taken over: the image frees the buffer once it holds a copy.
  const std::shared_ptr<void> handedOver =
      mode == ManageMemory ? MakeArrayOwner(data, this->GetPixelType(n).GetComponentType()) : nullptr;
  // Should SetVolume throw, handedOver still frees the buffer on the way out.
  this->SetVolume(data, t, n);
}

void vorn::Image::SetImportChannel(void *data, int n, ImportMemoryManagementType mode)
{
  this->CheckChannelAndTimeStep(0, n, "SetImportChannel");
  this->CheckData(data, "SetImportChannel");
  // Wrapping an already owned buffer in a second owner would free it twice. An unowned one passed
  // with ManageMemory goes on, so that AdoptChannelMemory can attach an owner.
  if (m_Channels[n].data == data && (m_Channels[n].owner || mode != ManageMemory))
    return; // the channel already uses this memory, and frees it if it should
  switch (mode)
  {
  case ManageMemory:
    this->AdoptChannelMemory(data, MakeArrayOwner(data, this->GetPixelType(n).GetComponentType()), n);
    break;
  case ReferenceMemory:
    this->AdoptChannelMemory(data, nullptr, n);
    break;
  default:
    this->SetChannel(data, n);
    break;
  }
}

// A null owner means that the caller must keep the buffer alive while the image uses it. The
// buffer has to cover the whole channel, all time steps included.
void vorn::Image::AdoptChannelMemory(void *data, std::shared_ptr<void> owner, int n)
{
  this->CheckChannelAndTimeStep(0, n, "AdoptChannelMemory");
  this->CheckData(data, "AdoptChannelMemory");
  ChannelMemory &channel = m_Channels[n];
  // When both owners exist, the combined one holds them in its deleter's captures, so they are let
  // go together with the last reference to it.
  if (channel.data == data)
  {
    // Already in use: keep whatever keeps it alive, and the new owner too.
    if (!channel.owner)
      channel.owner = std::move(owner);
    else if (owner)
      channel.owner = std::shared_ptr<void>(nullptr, [a = channel.owner, b = std::move(owner)](void *) {});
    return;
  }
  // The VTK images belong to the previous buffer, so they go before it is replaced; assigning the
  // owner then drops this channel's hold on that buffer.
  this->ReleaseVtkImages();
  channel.data = data;
  channel.owner = std::move(owner);
  this->Modified();
}

vorn::ImageDataItem::Pointer vorn::Image::GetVolumeData(int t, int n) const
{
  this->CheckChannelAndTimeStep(t, n, "GetVolumeData");
  const ChannelMemory &channel = m_Channels[n];
  const std::size_t bytes = this->GetVolumeSizeInBytes();
  // Reading allocates nothing: a channel without a buffer gives an item with null data.
  void *data = channel.data ? static_cast<char *>(channel.data) + bytes * t : nullptr;
  return ImageDataItem::New(data, bytes, this->GetPixelType(n), channel.owner);
}

vorn::ImageDataItem::Pointer vorn::Image::GetChannelData(int n) const
{
  this->CheckChannelAndTimeStep(0, n, "GetChannelData");
  const ChannelMemory &channel = m_Channels[n];
  return ImageDataItem::New(channel.data, this->GetChannelSizeInBytes(), this->GetPixelType(n), channel.owner);
}

vtkImageData *vorn::Image::GetVtkImageData(int t, int n)
{
  // The function is looked up in the companion library on the first call and kept for later ones,
  // for all images.
  static const auto make = VORN_COMPANION_FUNCTION("VornCoreVtk", vornCoreVtkImageData);
  return make(this, t, n);
}

const vtkImageData *vorn::Image::GetVtkImageData(int t, int n) const
{
  return const_cast<Image *>(this)->GetVtkImageData(t, n);
}

// Starts as null. ReleaseVtkImages calls it just for non-null entries of m_VtkImages, so an image
// without them does not need it.
std::atomic<void (*)(vtkImageData *)> vorn::Image::s_ReleaseVtkImage{nullptr};

void vorn::Image::ReleaseVtkImages() const
{
  // Made by the core's VTK library, which set the function that lets them go.
  for (vtkImageData *image : m_VtkImages)
    if (image)
      s_ReleaseVtkImage.load(std::memory_order_relaxed)(image);
  m_VtkImages.clear();
}

void vorn::Image::PrintSelf(std::ostream &os, itk::Indent indent) const
{
  Superclass::PrintSelf(os, indent);
  // An uninitialised image has no channel 0 whose pixel type could be printed.
  if (m_Dimension == 0)
  {
    os << indent << "Not initialised" << std::endl;
    return;
  }
  os << indent << "Dimension: " << m_Dimension << std::endl;
  os << indent << "Dimensions:";
  for (unsigned int i = 0; i < m_Dimension; ++i)
    os << " " << m_Dimensions[i];
  os << std::endl;
  os << indent << "Pixel type: " << this->GetPixelType(0).GetPixelTypeAsString() << std::endl;
  os << indent << "Channels: " << m_Channels.size() << std::endl;
  if (const BaseGeometry *geometry = this->GetGeometry(0))
  {
    const Point3D origin = geometry->GetOrigin();
    const Vector3D spacing = geometry->GetSpacing();
    os << indent << "Origin: " << origin[0] << " " << origin[1] << " " << origin[2] << std::endl;
    os << indent << "Spacing: " << spacing[0] << " " << spacing[1] << " " << spacing[2] << std::endl;
  }
}
