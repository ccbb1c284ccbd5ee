#ifndef vornPlanarEllipse_h
#define vornPlanarEllipse_h

#include "vornPlanarFigure.h"

namespace vorn
{
  /** An ellipse, as used for the fiducials of fiber phantoms: control point 0
   *  is the centre, 1 and 2 the ends of the two half axes, 3 the twist
   *  reference. A new ellipse has no control points.
   *
   *  Setting point 0 moves the other points with it, so the ellipse keeps its
   *  shape and place relative to the centre. With treat-as-circle on, setting
   *  point 1 gives point 2 the same distance from the centre (its direction
   *  kept; perpendicular to axis 1 when it lies on the centre). The bool
   *  property "initiallyplaced" marks an ellipse built by program. */
  class PlanarEllipse : public PlanarFigure
  {
  public:
    vornClassMacro(PlanarEllipse, PlanarFigure);
    itkFactorylessNewMacro(Self);
    vornCloneMacro(PlanarEllipse);

    bool IsClosed() const override { return true; }

    void SetControlPoint(unsigned int index, const Point2D &point, bool createIfMissing = false) override;

    bool GetTreatAsCircle() const { return m_TreatAsCircle; }
    void SetTreatAsCircle(bool treatAsCircle);

  protected:
    PlanarEllipse() = default;
    PlanarEllipse(const PlanarEllipse &other) = default;

  private:
    bool m_TreatAsCircle = false;
  };
} // namespace vorn

#endif
