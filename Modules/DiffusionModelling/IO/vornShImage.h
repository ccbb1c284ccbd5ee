#ifndef vornShImage_h
#define vornShImage_h

#include "vornImage.h"
#include "vornShConvention.h"

namespace vorn
{
  /** A spherical-harmonic coefficient image: one channel of
   *  itk::Vector<float,N> per voxel, N = (L+1)(L+2)/2 coefficients of the even
   *  order L = 2, 4, ..., 12 in the index order of vorn::sh, expressed in the
   *  basis that the SH convention names (MRTRIX unless set otherwise). A new
   *  image carries the bool property "IsShImage" = true.
   *
   *  Order and count are derived from the pixel type on first use and cached;
   *  the caches are not reset when the image is initialised again. Image
   *  display gets an RGBA colour image (as for tensor and ODF images), built on
   *  the first request in the convention of that moment and kept until
   *  ConstructRgbImage(). */
  class ShImage : public Image
  {
  public:
    vornClassMacro(ShImage, Image);
    itkFactorylessNewMacro(Self);

    /** The same enumeration every SH filter takes: FSL = 0, MRTRIX = 1. */
    using SH_CONVENTION = ShConvention::SH_CONVENTION;
    static constexpr SH_CONVENTION FSL = ShConvention::FSL;
    static constexpr SH_CONVENTION MRTRIX = ShConvention::MRTRIX;

    /** The coefficients per voxel; derives and caches count and order when
     *  needed. 0 (nothing cached) for an image never initialised. */
    int NumCoefficients();
    /** The SH order L derived from the count (3 for 10 coefficients); 0 for an
     *  image never initialised. */
    int ShOrder();

    SH_CONVENTION GetShConvention() const { return m_ShConvention; }
    /** Stores the convention; the colour image is not rebuilt. */
    void SetShConvention(SH_CONVENTION convention) { m_ShConvention = convention; }

    /** The colour image's voxels; builds the colour image first if absent. */
    vtkImageData *GetVtkImageData(int t = 0, int n = 0) override;
    const vtkImageData *GetVtkImageData(int t = 0, int n = 0) const override;

    /** The coefficients themselves, as vorn::Image gives them. */
    virtual const vtkImageData *GetNonRgbVtkImageData(int t = 0, int n = 0) const;
    virtual vtkImageData *GetNonRgbVtkImageData(int t = 0, int n = 0);

    /** Builds the colour image for the image's order, replacing the earlier
     *  one. Throws vorn::Exception "SH order larger 12 not supported" for a
     *  count other than 6, 15, 28, 45, 66 or 91, and vorn::Exception for an
     *  image never initialised; on failure the earlier colour image stays. */
    virtual void ConstructRgbImage() const;

    /** The colour build for order L (2, 4, ..., 12); the image must hold
     *  (L+1)(L+2)/2 coefficients. */
    template <int L>
    void Construct() const;

  protected:
    ShImage();
    ~ShImage() override;

    /** The cached order and count, as they stand, then the base's lines. */
    void PrintSelf(std::ostream &os, itk::Indent indent) const override;

  private:
    mutable Image::Pointer m_RgbImage;
    int m_ShOrder = 0;
    int m_NumCoefficients = 0;
    SH_CONVENTION m_ShConvention = MRTRIX;
  };
} // namespace vorn

#endif
