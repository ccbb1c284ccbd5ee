#ifndef vornImageToImageFilter_h
#define vornImageToImageFilter_h

#include "vornImageSource.h"

namespace vorn
{
  /** Base of the filters from toolkit images to toolkit images: input 0 is
   *  the image set with SetInput; Update() runs GenerateData. */
  class ImageToImageFilter : public ImageSource
  {
  public:
    vornClassMacro(ImageToImageFilter, ImageSource);
    itkFactorylessNewMacro(Self);

    virtual void SetInput(const Image *image);
    virtual void SetInput(unsigned int index, const Image *image);
    /** The image set at that index, null if none. */
    const Image *GetInput(unsigned int index = 0) const;

  protected:
    ImageToImageFilter();
    ~ImageToImageFilter() override;

  private:
    ImageToImageFilter(const Self &) = delete;
    void operator=(const Self &) = delete;
  };
} // namespace vorn

#endif
