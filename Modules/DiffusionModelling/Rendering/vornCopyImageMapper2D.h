#ifndef vornCopyImageMapper2D_h
#define vornCopyImageMapper2D_h

#include "vornImageVtkMapper2D.h"

namespace vorn
{
  /** The image-slice part of the composite mapper of ODF, SH and tensor
   *  images: the toolkit's 2-D image mapper under a class of its own. */
  class CopyImageMapper2D : public ImageVtkMapper2D
  {
  public:
    vornClassMacro(CopyImageMapper2D, ImageVtkMapper2D);
    itkFactorylessNewMacro(Self);

  protected:
    CopyImageMapper2D();
    ~CopyImageMapper2D() override;
  };
} // namespace vorn

#endif
