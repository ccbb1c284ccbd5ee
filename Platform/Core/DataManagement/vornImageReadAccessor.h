#ifndef vornImageReadAccessor_h
#define vornImageReadAccessor_h

#include "vornImageAccessorBase.h"

namespace vorn
{
  /** Read access to an image's pixel memory; see ImageAccessorBase. Gives no
   *  data (null) while the image has never been given voxels. */
  class ImageReadAccessor : public ImageAccessorBase
  {
  public:
    explicit ImageReadAccessor(itk::SmartPointer<const Image> image,
                               const ImageDataItem *item = nullptr,
                               int options = 0);
    ~ImageReadAccessor() override;
  };
} // namespace vorn

#endif
