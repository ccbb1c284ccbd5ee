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

  protected:
    PlanarCircle() = default;
  };
} // namespace vorn

#endif
