#ifndef vornImageDataItem_h
#define vornImageDataItem_h

#include "vornCommon.h"
#include "vornPixelType.h"

#include <itkLightObject.h>

#include <cstddef>
#include <memory>

namespace vorn
{
  /** A view of a piece of an image's pixel memory (one volume or one whole
   *  channel), as Image::GetVolumeData and GetChannelData give it. The view
   *  keeps the memory it shows alive, also when the image lets go of it;
   *  memory that the image only borrows (ReferenceMemory) stays the lender's.
   *  GetData() is null while the image has no voxels there yet. */
  class ImageDataItem : public itk::LightObject
  {
  public:
    using Self = ImageDataItem;
    using Pointer = itk::SmartPointer<Self>;
    using ConstPointer = itk::SmartPointer<const Self>;
    const char *GetNameOfClass() const override { return "ImageDataItem"; }

    static Pointer New(void *data, std::size_t size, const PixelType &type, std::shared_ptr<void> keepAlive);

    void *GetData() const { return m_Data; }
    /** Bytes covered. */
    std::size_t GetSize() const { return m_Size; }
    const PixelType &GetPixelType() const { return m_PixelType; }

  protected:
    ImageDataItem(void *data, std::size_t size, const PixelType &type, std::shared_ptr<void> keepAlive);
    ~ImageDataItem() override;

  private:
    void *m_Data;
    std::size_t m_Size;
    PixelType m_PixelType;
    std::shared_ptr<void> m_KeepAlive;
  };
} // namespace vorn

#endif
