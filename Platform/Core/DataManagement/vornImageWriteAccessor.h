#ifndef vornImageWriteAccessor_h
#define vornImageWriteAccessor_h

#include "vornImageAccessorBase.h"

namespace vorn
{
  /** Write access to an image's pixel memory; see ImageAccessorBase. Memory
   *  the image does not have yet is allocated, zero-filled. */
  class ImageWriteAccessor : public ImageAccessorBase
  {
  public:
    explicit ImageWriteAccessor(itk::SmartPointer<Image> image, const ImageDataItem *item = nullptr, int options = 0);
    ~ImageWriteAccessor() override;

    void *GetData() const { return m_Data; }
  };
} // namespace vorn

#endif
