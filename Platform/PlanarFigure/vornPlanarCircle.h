#ifndef vornPlanarCircle_h
#define vornPlanarCircle_h

#include "vornPlanarFigure.h"

namespace vorn
{
  /** A circle: control point 0 is the centre, control point 1 lies on the rim. */
  class PlanarCircle : public PlanarFigure
  {
  public:
    vornClassMacro(PlanarCircle, PlanarFigure);
    itkFactorylessNewMacro(Self);

    bool IsClosed() const override { return true; }

    /** Corners of the rim's poly-line: one every 6 degrees. */
    static constexpr unsigned int RimPoints = 60;

  protected:
    PlanarCircle() = default;
    /** The rim, starting at angle 0 (the +u direction) counter-clockwise; empty before the rim point is set. */
    PolyLineType GeneratePolyLine() const override;
  };
} // namespace vorn

#endif
