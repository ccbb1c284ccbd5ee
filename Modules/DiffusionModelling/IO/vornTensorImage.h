#ifndef vornTensorImage_h
#define vornTensorImage_h

#include "vornImage.h"

namespace vorn
{
  /** A diffusion tensor image: one channel of itk::DiffusionTensor3D<float>
   *  (xx, xy, xz, yy, yz, zz) per voxel.
   *
   *  Image display gets an RGBA colour image instead of the tensors (principal
   *  direction weighted by FA, alpha = FA), built on the first request and kept:
   *  later voxel changes show only after ConstructRgbImage(). Glyph mappers
   *  reach the tensors through GetNonRgbVtkImageData. */
  class TensorImage : public Image
  {
  public:
    vornClassMacro(TensorImage, Image);
    itkFactorylessNewMacro(Self);

    /** The colour image's voxels; builds the colour image first if absent. */
    vtkImageData *GetVtkImageData(int t = 0, int n = 0) override;
    const vtkImageData *GetVtkImageData(int t = 0, int n = 0) const override;

    /** The tensors themselves, as vorn::Image gives them. */
    virtual vtkImageData *GetNonRgbVtkImageData(int t = 0, int n = 0);

    /** Builds the colour image from the current voxels, replacing the earlier
     *  one. Throws vorn::Exception for an image never initialised; on failure
     *  the earlier colour image stays. */
    virtual void ConstructRgbImage() const;

  protected:
    TensorImage();
    ~TensorImage() override;

  private:
    mutable Image::Pointer m_RgbImage;
  };
} // namespace vorn

#endif
