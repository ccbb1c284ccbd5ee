#ifndef vornSlicedData_h
#define vornSlicedData_h

#include "vornBaseData.h"
#include "vornSlicedGeometry3D.h"

namespace vorn
{
  /** Data arranged in slices: the geometry of every time step is a
   *  SlicedGeometry3D. A plain geometry or time geometry handed in is
   *  converted into sliced geometries describing the same box. */
  class SlicedData : public BaseData
  {
  public:
    vornClassMacro(SlicedData, BaseData);

    /** The sliced geometry of a time step, or null out of range. */
    SlicedGeometry3D *GetSlicedGeometry(unsigned int timeStep = 0) const;

    void SetGeometry(BaseGeometry *geometry) override;
    void SetTimeGeometry(TimeGeometry *timeGeometry) override;

    /** Moves the geometry of every time step to the given origin. */
    void SetOrigin(const Point3D &origin);

  protected:
    SlicedData();
    SlicedData(const SlicedData &other);
    ~SlicedData() override;
  };
} // namespace vorn

#endif
