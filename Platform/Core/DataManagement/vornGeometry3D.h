#ifndef vornGeometry3D_h
#define vornGeometry3D_h

#include "vornBaseGeometry.h"

namespace vorn
{
  /** A plain 3-D geometry. Fresh: origin 0, spacing 1, identity direction,
   *  bounds 0 to 1 on each axis, image-geometry flag off. */
  class Geometry3D : public BaseGeometry
  {
  public:
    vornClassMacro(Geometry3D, BaseGeometry);
    itkFactorylessNewMacro(Self);
    vornCloneMacro(Geometry3D);

  protected:
    Geometry3D() = default;
    Geometry3D(const Geometry3D &other) = default;
  };
} // namespace vorn

#endif
