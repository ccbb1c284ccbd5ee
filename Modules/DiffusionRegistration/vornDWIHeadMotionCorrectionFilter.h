#ifndef vornDWIHeadMotionCorrectionFilter_h
#define vornDWIHeadMotionCorrectionFilter_h

#include "vornImageToImageFilter.h"

namespace vorn
{
  /** Corrects a DWI for head motion: every volume is registered affinely onto
   *  the reference volume (the first volume of the lowest b-value), resampled
   *  onto its grid, and its gradient direction turned by the rotation part of
   *  its matrix. The reference volume is taken over as it is.
   *
   *  Update() makes a new corrected image each time (GetCorrectedImage); the
   *  pipeline output stays empty and the input is not changed. Progress is
   *  logged, one line per volume. An input that is no DWI, or has no b-value
   *  map, throws vorn::Exception before anything is built; every failure
   *  leaves the result of an earlier run in place. */
  class DWIHeadMotionCorrectionFilter : public ImageToImageFilter
  {
  public:
    vornClassMacro(DWIHeadMotionCorrectionFilter, ImageToImageFilter);
    itkFactorylessNewMacro(Self);

    Image::Pointer GetCorrectedImage() const { return m_CorrectedImage; }

    /** The seed of every volume's metric sampling (>= 0), or -1 (the
     *  default): drawn from the clock, so that two runs may differ a little. */
    itkSetMacro(RegistrationSeed, int);
    itkGetConstMacro(RegistrationSeed, int);

    /** Only the generic step: the filter announces no output information. */
    void UpdateOutputInformation() override;

  protected:
    DWIHeadMotionCorrectionFilter();
    ~DWIHeadMotionCorrectionFilter() override;

    void GenerateData() override;

  private:
    Image::Pointer m_CorrectedImage;
    int m_RegistrationSeed = -1;

    DWIHeadMotionCorrectionFilter(const Self &) = delete;
    void operator=(const Self &) = delete;
  };
} // namespace vorn

#endif
