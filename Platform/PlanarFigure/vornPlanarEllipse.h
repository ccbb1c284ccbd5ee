#ifndef vornPlanarEllipse_h
#define vornPlanarEllipse_h

#include "vornPlanarFigure.h"

namespace vorn
{
  /** An ellipse: control point 0 is the centre, control points 1 and 2 lie on
   *  the two half-axes (the fiducials of fiber phantoms). */
  class PlanarEllipse : public PlanarFigure
  {
  public:
    vornClassMacro(PlanarEllipse, PlanarFigure);
    itkFactorylessNewMacro(Self);

    bool IsClosed() const override { return true; }

  protected:
    PlanarEllipse() = default;
  };
} // namespace vorn

#endif
