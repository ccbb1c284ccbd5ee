#ifndef vornPlanarPolygon_h
#define vornPlanarPolygon_h

#include "vornPlanarFigure.h"

namespace vorn
{
  /** A closed polygon whose corners are the control points, in order. */
  class PlanarPolygon : public PlanarFigure
  {
  public:
    vornClassMacro(PlanarPolygon, PlanarFigure);
    itkFactorylessNewMacro(Self);

    bool IsClosed() const override { return true; }

  protected:
    PlanarPolygon() = default;
  };
} // namespace vorn

#endif
