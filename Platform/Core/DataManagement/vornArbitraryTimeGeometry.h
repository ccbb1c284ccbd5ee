#ifndef vornArbitraryTimeGeometry_h
#define vornArbitraryTimeGeometry_h

#include "vornTimeGeometry.h"

#include <vector>

namespace vorn
{
  /** Time steps of any duration, each with a geometry of its own: step i
   *  spans [minimum time point of i, maximum time point of i). Steps follow
   *  each other without gaps: a step starts where the one before it ends. */
  class ArbitraryTimeGeometry : public TimeGeometry
  {
  public:
    vornClassMacro(ArbitraryTimeGeometry, TimeGeometry);
    itkFactorylessNewMacro(Self);
    vornCloneMacro(ArbitraryTimeGeometry);

    using TimePointType = double;

    void ClearAllGeometries();
    /** The first step starts at `minimumTimePoint`; later steps start where
     *  the one before ends and `minimumTimePoint` is ignored. A maximum not
     *  above the step's start, or a null geometry, throws vorn::Exception. */
    void AppendNewTimeStep(const BaseGeometry *geometry, TimePointType minimumTimePoint, TimePointType maximumTimePoint);

    TimePointType GetMinimumTimePoint(unsigned int timeStep) const;
    TimePointType GetMaximumTimePoint(unsigned int timeStep) const;
    /** The step whose span holds the time point; the last step for points
     *  beyond the end, 0 for points before the start. */
    unsigned int TimePointToTimeStep(TimePointType timePoint) const;

    unsigned int CountTimeSteps() const override { return static_cast<unsigned int>(m_Geometries.size()); }
    BaseGeometry::Pointer GetGeometryForTimeStep(unsigned int timeStep) const override;
    void ReplaceTimeStepGeometries(const BaseGeometry *geometry) override;
    void SetTimeStepGeometry(const BaseGeometry *geometry, unsigned int timeStep) override;

  protected:
    ArbitraryTimeGeometry();
    /** Deep: each geometry is cloned. */
    ArbitraryTimeGeometry(const ArbitraryTimeGeometry &other);
    ~ArbitraryTimeGeometry() override;

  private:
    std::vector<BaseGeometry::Pointer> m_Geometries;
    TimePointType m_MinimumTimePoint = 0.0;
    std::vector<TimePointType> m_MaximumTimePoints;
  };
} // namespace vorn

#endif
