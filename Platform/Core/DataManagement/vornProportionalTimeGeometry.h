#ifndef vornProportionalTimeGeometry_h
#define vornProportionalTimeGeometry_h

#include "vornTimeGeometry.h"

#include <vector>

namespace vorn
{
  /** Time steps of equal duration, each with a geometry of its own. */
  class ProportionalTimeGeometry : public TimeGeometry
  {
  public:
    vornClassMacro(ProportionalTimeGeometry, TimeGeometry);
    itkFactorylessNewMacro(Self);
    vornCloneMacro(ProportionalTimeGeometry);

    /** `timeSteps` time steps, each with its own clone of `geometry`. A null
     *  geometry or zero time steps throw vorn::Exception. */
    void Initialize(const BaseGeometry *geometry, unsigned long timeSteps);
    /** One time step holding the given geometry itself, not a clone (a planar
     *  figure's plane): changes through either pointer show in both. A null
     *  geometry throws vorn::Exception. */
    void InitializeShared(BaseGeometry *geometry);

    unsigned int CountTimeSteps() const override { return static_cast<unsigned int>(m_Geometries.size()); }
    BaseGeometry::Pointer GetGeometryForTimeStep(unsigned int timeStep) const override;
    void ReplaceTimeStepGeometries(const BaseGeometry *geometry) override;
    void SetTimeStepGeometry(const BaseGeometry *geometry, unsigned int timeStep) override;

  protected:
    ProportionalTimeGeometry();
    /** Deep: each geometry is cloned. */
    ProportionalTimeGeometry(const ProportionalTimeGeometry &other);
    ~ProportionalTimeGeometry() override;

    void PrintSelf(std::ostream &os, itk::Indent indent) const override;

  private:
    std::vector<BaseGeometry::Pointer> m_Geometries;
  };
} // namespace vorn

#endif
