#ifndef vornTrackingHandlerPeaks_h
#define vornTrackingHandlerPeaks_h

#include "vornTrackingDataHandler.h"

#include <itkImage.h>

namespace vorn
{
  /** Tracking on a peak image: a 4-D float image whose fourth axis holds
   *  three components per peak. The streamline follows the peak nearest to
   *  its last step (the longest at the seed); peaks shorter than the cutoff
   *  do not count. Probabilistic runs add N(0, jitter x |component|) to each
   *  component. Also serves as the tractography prior. */
  class TrackingHandlerPeaks : public TrackingDataHandler
  {
  public:
    using PeakImageType = itk::Image<float, 4>;

    TrackingHandlerPeaks();
    ~TrackingHandlerPeaks() override;

    void SetPeakImage(PeakImageType::ConstPointer image);

    DirectionType ProposeDirection(const PointType &point,
                                   const DirectionType &lastDirection,
                                   RandomGenerator &random) const override;

  protected:
    void InitData() override;
    void UpdateFromParameters() override;

  private:
    /** The peak of a voxel nearest to the reference (sign-aligned, with its
     *  length), or zero when none reaches the cutoff or the angular threshold. */
    DirectionType NearestPeak(std::size_t voxel, const DirectionType &reference) const;

    PeakImageType::ConstPointer m_PeakImage;
    unsigned int m_NumPeaks = 0;
    bool m_Probabilistic = false;
    bool m_Interpolate = true;
    float m_Cutoff = 0.1f;
    float m_Jitter = 0;
    float m_AngularDot = 0;
  };
} // namespace vorn

#endif
