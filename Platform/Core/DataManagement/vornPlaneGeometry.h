#ifndef vornPlaneGeometry_h
#define vornPlaneGeometry_h

#include "vornBaseGeometry.h"

namespace vorn
{
  /** One slice of a 3-D geometry: its bounds span x and y in index units and
   *  z from 0 to 1; the third matrix column is the plane normal scaled by the
   *  slice thickness. */
  class PlaneGeometry : public BaseGeometry
  {
  public:
    vornClassMacro(PlaneGeometry, BaseGeometry);
    itkFactorylessNewMacro(Self);
    vornCloneMacro(PlaneGeometry);

    /** The third matrix column: unit normal times the slice thickness. */
    Vector3D GetNormal() const;

  protected:
    PlaneGeometry() = default;
    PlaneGeometry(const PlaneGeometry &other) = default;
  };
} // namespace vorn

#endif
