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

    static constexpr unsigned int RimPoints = 60;

  protected:
    PlanarEllipse() = default;
    /** The rim through both half-axis points, one corner every 6 degrees; empty before both are set. */
    PolyLineType GeneratePolyLine() const override;
  };
} // namespace vorn

#endif
