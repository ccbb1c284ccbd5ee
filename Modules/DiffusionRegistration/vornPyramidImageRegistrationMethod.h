#ifndef vornPyramidImageRegistrationMethod_h
#define vornPyramidImageRegistrationMethod_h

#include "vornCommon.h"
#include "vornImage.h"

#include <itkImage.h>
#include <itkObject.h>
#include <vnl/vnl_matrix_fixed.h>

#include <vector>

namespace vorn
{
  /** Rigid (6 parameters) or affine (12 parameters) registration of two 3-D
   *  scalar images over a resolution pyramid (ITK's v4 framework).
   *
   *  Parameters: affine, the matrix row by row then the translation
   *  (itk::AffineTransform); rigid, the angles about x, y, z in radians then
   *  the translation (itk::Euler3DTransform). The centre is the world origin;
   *  the transform maps fixed-image points into the moving image.
   *
   *  The final parameters remember how many values they hold: reading them
   *  (GetParameters, GetLastRotationMatrix, the resampling) after switching
   *  UseAffine throws vorn::Exception instead of reading past them. A failed
   *  registration keeps the previous result. With UseFixedImageMask the metric
   *  uses the fixed points where the mask image is zero (the mask is
   *  inverted); the switch without a mask throws before registering. The
   *  pyramid depends on the smallest extent m of the fixed image: m > 95 four
   *  levels, > 47 three, > 23 two, else one. A rigid registration with
   *  CenterOfMassInitialization (off by default) starts from the offset of the
   *  intensity centres of mass, and the stored parameters still describe the
   *  whole mapping.
   *
   *  No locks, no threads of its own (ITK's inside the registration). */
  class PyramidImageRegistrationMethod : public itk::Object
  {
  public:
    vornClassMacroItkParent(PyramidImageRegistrationMethod, itk::Object);
    itkFactorylessNewMacro(Self);

    using RotationMatrixType = vnl_matrix_fixed<double, 3, 3>;

    /** A null image is ignored: the previous image stays. */
    void SetFixedImage(Image::Pointer image);
    void SetMovingImage(Image::Pointer image);
    /** Null removes the mask. */
    void SetFixedImageMask(Image::Pointer mask) { m_FixedImageMask = mask; }

    void SetUseMutualInformation(bool use) { m_UseMutualInformation = use; }
    bool GetUseMutualInformation() const { return m_UseMutualInformation; }
    void SetUseAffine(bool use) { m_UseAffine = use; }
    bool GetUseAffine() const { return m_UseAffine; }
    void SetUseWindowedSinc(bool use) { m_UseWindowedSinc = use; }
    bool GetUseWindowedSinc() const { return m_UseWindowedSinc; }
    void SetUseNearestNeighbor(bool use) { m_UseNearestNeighbor = use; }
    bool GetUseNearestNeighbor() const { return m_UseNearestNeighbor; }
    void SetUseFixedImageMask(bool use) { m_UseFixedImageMask = use; }
    bool GetUseFixedImageMask() const { return m_UseFixedImageMask; }
    void SetLogDetails(bool log) { m_LogDetails = log; }
    bool GetLogDetails() const { return m_LogDetails; }
    void SetCenterOfMassInitialization(bool use) { m_CenterOfMassInitialization = use; }
    bool GetCenterOfMassInitialization() const { return m_CenterOfMassInitialization; }

    /** One registration on the caller's thread. Pixel types: short, unsigned
     *  short, float, double, in any pair; other types, vector images and
     *  other dimensions throw (AccessByItkException or vorn::Exception). */
    void Update();

    /** Copies the final parameters into params, which must hold 12 doubles
     *  (UseAffine) or 6. Throws vorn::Exception before any registration and
     *  when UseAffine no longer matches the stored result. */
    void GetParameters(double *params) const;

    /** The matrix of the final transform (for affine: its linear part); the
     *  identity before any registration. */
    RotationMatrixType GetLastRotationMatrix() const;

    /** The moving image resampled with the final transform onto the fixed
     *  image's grid, with the moving image's pixel type. */
    Image::Pointer GetResampledMovingImage();

    /** image resampled onto the fixed image's grid with the given parameters
     *  (12 doubles when UseAffine, else 6), which serve for this call only. */
    Image::Pointer GetResampledMovingImage(Image::Pointer image, double *parameters);

    /** The pyramid for a fixed image whose smallest extent is m: levels,
     *  first shrink factor, convergence window, minimum convergence value,
     *  maximum step. */
    struct Schedule
    {
      unsigned int levels;
      unsigned int firstShrinkFactor;
      unsigned int convergenceWindow;
      double minimumConvergenceValue;
      double maximumStep;
      std::vector<unsigned int> shrinkFactors;
    };
    static Schedule ScheduleForExtent(unsigned long smallestExtent);

  protected:
    PyramidImageRegistrationMethod();
    ~PyramidImageRegistrationMethod() override;

    template <typename TFixedPixel, unsigned int VFixedDimension, typename TMovingPixel, unsigned int VMovingDimension>
    void RegisterTwoImagesV4(itk::Image<TFixedPixel, VFixedDimension> *fixed,
                             itk::Image<TMovingPixel, VMovingDimension> *moving);

    template <typename TPixel, unsigned int VDimension>
    void ResampleVornImage(itk::Image<TPixel, VDimension> *input, Image::Pointer &output);

  private:
    Image::Pointer ResampleWithCurrentParameters(Image *image);

    Image::Pointer m_FixedImage;
    Image::Pointer m_MovingImage;
    Image::Pointer m_FixedImageMask;
    bool m_UseMutualInformation = true;
    bool m_UseAffine = true;
    bool m_UseWindowedSinc = false;
    bool m_UseNearestNeighbor = false;
    bool m_UseFixedImageMask = false;
    /** Empty until a registration succeeded; 6 or 12 values. */
    std::vector<double> m_FinalParameters;
    bool m_LogDetails = false;
    bool m_CenterOfMassInitialization = false;

    PyramidImageRegistrationMethod(const Self &) = delete;
    void operator=(const Self &) = delete;
  };
} // namespace vorn

#endif
