#ifndef vornTimeGeometry_h
#define vornTimeGeometry_h

#include "vornBaseGeometry.h"

#include <vector>

namespace vorn
{
  /** The geometries of a data object over its time steps. */
  class TimeGeometry : public itk::Object
  {
  public:
    vornClassMacroItkParent(TimeGeometry, itk::Object);
    itkCloneMacro(Self);

    virtual unsigned int CountTimeSteps() const = 0;
    bool IsValidTimeStep(unsigned int timeStep) const { return timeStep < this->CountTimeSteps(); }

    /** The geometry of a time step itself (changing it changes the data's
     *  geometry), or null for a time step out of range. */
    virtual BaseGeometry::Pointer GetGeometryForTimeStep(unsigned int timeStep) const = 0;

    /** Gives every time step its own clone of the geometry. */
    virtual void ReplaceTimeStepGeometries(const BaseGeometry *geometry) = 0;
    /** Gives one time step a clone of the geometry; throws vorn::Exception out of range. */
    virtual void SetTimeStepGeometry(const BaseGeometry *geometry, unsigned int timeStep) = 0;

    /** The latest change of the time geometry or of any of its geometries. */
    itk::ModifiedTimeType GetMTime() const override;

  protected:
    TimeGeometry();
    ~TimeGeometry() override;

    using GeometryList = std::vector<BaseGeometry::Pointer>;
    /** Every entry of `geometries` (one, when empty) becomes its own clone of
     *  `geometry`; null throws vorn::Exception. */
    static void ReplaceGeometries(GeometryList &geometries, const BaseGeometry *geometry);
    /** Entry `timeStep` becomes a clone; null or out of range throws vorn::Exception. */
    static void SetGeometry(GeometryList &geometries, const BaseGeometry *geometry, unsigned int timeStep);
  };
} // namespace vorn

#endif
