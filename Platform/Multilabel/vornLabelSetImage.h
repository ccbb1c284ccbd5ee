#ifndef vornLabelSetImage_h
#define vornLabelSetImage_h

#include "vornImage.h"

namespace vorn
{
  /** A segmentation: a 3-D image of unsigned short labels (0 is no label). */
  class LabelSetImage : public Image
  {
  public:
    vornClassMacro(LabelSetImage, Image);
    itkFactorylessNewMacro(Self);

    /** Takes the grid (extents, origin, spacing, direction) and the voxel
     *  values of a 3-D scalar image as labels. Throws itk::ExceptionObject for
     *  a null image or one that is not a 3-D scalar image, leaving this image
     *  as it was. */
    void InitializeByLabeledImage(Image::Pointer image);

  protected:
    LabelSetImage();
    ~LabelSetImage() override;
  };
} // namespace vorn

#endif
