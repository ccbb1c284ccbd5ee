#ifndef vornImage_h
#define vornImage_h

#include "vornImageDataItem.h"
#include "vornImageDescriptor.h"
#include "vornPixelType.h"
#include "vornSlicedData.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

class vtkImageData;

namespace vorn
{
  class Image;
} // namespace vorn

/** The core's VTK library's entry point (libVornCoreVtk, loaded at the first
 *  call): Image::GetVtkImageData's work. */
extern "C" vtkImageData *vornCoreVtkImageData(vorn::Image *image, int t, int n);

namespace vorn
{
  class ImageAccessorBase;

  /** An image of 2 to 4 dimensions (x, y, z, t) with one or more channels.
   *
   *  Pixel memory: one contiguous buffer per channel over all time steps,
   *  time step t starting GetVolumeSizeInBytes() * t bytes in. Buffers are
   *  allocated (zero-filled) on first write access: SetVolume, SetChannel, a
   *  write accessor or GetVtkImageData. Until then a read accessor gives no
   *  data (null).
   *
   *  Buffer ownership, chosen when memory is handed in (SetImportVolume,
   *  SetImportChannel):
   *  - CopyMemory: the voxels are copied into the image's own buffer.
   *  - ManageMemory: the image takes the buffer over and frees it with array
   *    delete of the component type (the way ITK allocates pixel buffers).
   *  - ReferenceMemory: the image uses the buffer in place and never frees
   *    it; the lender keeps it alive while the image uses it.
   *  Memory is used in place only when it covers a whole channel (an image of
   *  one time step, or SetImportChannel); a volume handed in for one time
   *  step of several is copied (and, under ManageMemory, freed at once).
   *  AdoptChannelMemory uses a buffer in place and keeps its owner alive.
   *
   *  Re-initialisation releases the buffers and keeps the property list.
   *  Clone() is deep. */
  class Image : public SlicedData
  {
  public:
    vornClassMacro(Image, SlicedData);
    itkFactorylessNewMacro(Self);
    vornCloneMacro(Image);

    enum ImportMemoryManagementType
    {
      CopyMemory = 0,
      ManageMemory = 1,
      ReferenceMemory = 2
    };

    /** Sets pixel type, dimension (2 to 4) and extents (`dimension` values)
     *  and the number of channels; gives every time step the default image
     *  geometry (origin 0, spacing 1, identity, image-geometry flag on, bounds
     *  [0, n]). Throws vorn::Exception, leaving the image as it was, for a
     *  dimension out of range, a zero extent, no channels, a pixel type
     *  without size, or a size that does not fit in memory addresses. */
    void Initialize(const PixelType &type,
                    unsigned int dimension,
                    const unsigned int *dimensions,
                    unsigned int channels = 1);

    /** Completes an initialisation made in steps (as InitializeByItk does):
     *  checks that every time step has a sliced geometry and marks the image
     *  modified. It discards nothing. */
    void Initialize() override;

    /** Re-initialises this image as the voxel grid of an ITK image: pixel
     *  type, extents, spacing, origin, direction, slices and time steps; no
     *  pixel values. Negative tDim/sDim take the extents from the ITK image.
     *  A null ITK image changes nothing. Defined in
     *  vornImageInitializeByItk.h; the common ITK image types are compiled
     *  into libVornCore. */
    template <typename ItkImageType>
    void InitializeByItk(const ItkImageType *itkImage, int channels = 1, int tDim = -1, int sDim = -1);

    bool IsInitialized() const override { return m_Dimension > 0; }

    unsigned int GetDimension() const { return m_Dimension; }
    /** Extent along axis i; 1 for axes beyond the dimension. */
    unsigned int GetDimension(int i) const;
    /** Four extents (x, y, z, t); axes beyond the dimension have extent 1. */
    const unsigned int *GetDimensions() const { return m_Dimensions; }
    unsigned int GetNumberOfChannels() const;
    /** Pixel type of channel n; throws vorn::Exception for a channel that does not exist. */
    PixelType GetPixelType(int n = 0) const;
    const ImageDescriptor *GetImageDescriptor() const { return m_ImageDescriptor; }

    /** Bytes of one volume (one time step) of one channel. */
    std::size_t GetVolumeSizeInBytes() const;
    /** Bytes of one channel over all time steps. */
    std::size_t GetChannelSizeInBytes() const;

    // Pixel data in. A null buffer, an uninitialised image or a time step or
    // channel out of range throw vorn::Exception.
    /** Copies one volume into time step t of channel n. */
    void SetVolume(const void *data, int t = 0, int n = 0);
    /** Copies a whole channel (all time steps). */
    void SetChannel(const void *data, int n = 0);
    void SetImportVolume(void *data, int t = 0, int n = 0, ImportMemoryManagementType mode = CopyMemory);
    void SetImportChannel(void *data, int n = 0, ImportMemoryManagementType mode = CopyMemory);
    /** Uses `data` in place as the memory of channel n (all time steps) and
     *  holds `owner` until the image lets go of that memory. */
    void AdoptChannelMemory(void *data, std::shared_ptr<void> owner, int n = 0);

    /** The current memory of a volume or of a whole channel (null data when the
     *  image has none there yet). Allocates nothing. */
    ImageDataItem::Pointer GetVolumeData(int t = 0, int n = 0) const;
    ImageDataItem::Pointer GetChannelData(int n = 0) const;

    /** The voxels of time step t, channel n as vtkImageData without a copy,
     *  with the geometry of that time step (origin, spacing, direction).
     *  Owned by the image and valid while the image keeps its memory.
     *  Made by the core's VTK library (libVornCoreVtk), loaded at the first
     *  call, so that a program that never asks for VTK data does not load VTK. */
    virtual vtkImageData *GetVtkImageData(int t = 0, int n = 0);
    virtual const vtkImageData *GetVtkImageData(int t = 0, int n = 0) const;

  protected:
    Image();
    Image(const Image &other);
    ~Image() override;

    void PrintSelf(std::ostream &os, itk::Indent indent) const override;

  private:
    friend class ImageAccessorBase;
    friend vtkImageData *(::vornCoreVtkImageData)(Image *image, int t, int n);

    struct ChannelMemory
    {
      void *data = nullptr;
      std::shared_ptr<void> owner; // frees or keeps alive the memory; empty for borrowed memory
    };

    void CheckChannelAndTimeStep(int t, int n, const char *operation) const;
    void CheckData(const void *data, const char *operation) const;
    /** The channel's memory, allocated when missing. */
    void *GetWritableChannel(unsigned int n) const;
    void ReleaseVtkImages() const;

    unsigned int m_Dimension = 0;
    unsigned int m_Dimensions[4] = {1, 1, 1, 1};
    ImageDescriptor::Pointer m_ImageDescriptor;
    mutable std::vector<ChannelMemory> m_Channels;
    mutable std::vector<vtkImageData *> m_VtkImages;
    /** Detaches a VTK image from the memory and deletes it: set by the core's
     *  VTK library when it makes the first one (atomic: images on several
     *  threads may make their first at once). */
    static std::atomic<void (*)(vtkImageData *)> s_ReleaseVtkImage;
  };
} // namespace vorn

#endif
