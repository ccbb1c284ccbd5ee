#ifndef vornOdfImage_h
#define vornOdfImage_h

#include "vornImage.h"

namespace vorn
{
  /** An ODF image: one channel of itk::Vector<float,252> per voxel, value j on
   *  direction j of the 252 ODF directions. A new image carries the bool
   *  property "IsOdfImage" = true.
   *
   *  Image display gets an RGBA colour image instead of the ODF values
   *  (direction of the maximum weighted by GFA, alpha = GFA), built on the
   *  first request and kept: later voxel changes show only after
   *  ConstructRgbImage(). Glyph mappers reach the values through
   *  GetNonRgbVtkImageData. */
  class OdfImage : public Image
  {
  public:
    vornClassMacro(OdfImage, Image);
    itkFactorylessNewMacro(Self);

    /** The colour image's voxels; builds the colour image first if absent. */
    vtkImageData *GetVtkImageData(int t = 0, int n = 0) override;
    const vtkImageData *GetVtkImageData(int t = 0, int n = 0) const override;

    /** The ODF values themselves, as vorn::Image gives them. */
    virtual const vtkImageData *GetNonRgbVtkImageData(int t = 0, int n = 0) const;
    virtual vtkImageData *GetNonRgbVtkImageData(int t = 0, int n = 0);

    /** Builds the colour image from the current voxels, replacing the earlier
     *  one. Throws vorn::Exception for an image never initialised; on failure
     *  the earlier colour image stays. */
    virtual void ConstructRgbImage() const;

  protected:
    OdfImage();
    ~OdfImage() override;

  private:
    mutable Image::Pointer m_RgbImage;
  };
} // namespace vorn

#endif
