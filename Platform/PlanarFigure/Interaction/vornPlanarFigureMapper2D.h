#ifndef vornPlanarFigureMapper2D_h
#define vornPlanarFigureMapper2D_h

#include "vornPlanarFigure.h"
#include "vornPolyDataVtkMapper.h"

#include <vector>

class vtkPolyData;

namespace vorn
{
  /** Draws a placed planar figure in the 2-D renderer whose plane holds it
   *  (parallel, within half a slice) and nothing elsewhere: its outline and
   *  its control points in the node's "color" (white without), thicker while
   *  the node's "selected" is true. */
  class PlanarFigureMapper2D : public PolyDataVtkMapper
  {
  public:
    vornClassMacro(PlanarFigureMapper2D, PolyDataVtkMapper);
    itkFactorylessNewMacro(Self);

    void GenerateDataForRenderer(BaseRenderer *renderer) override;

    /** The outline of the figure in world coordinates: a circle as a closed
     *  run of points around its centre, a polygon as its corners; empty for a
     *  figure that is not placed or has no plane. */
    static std::vector<Point3D> GetWorldOutline(const PlanarFigure &figure);
    /** Puts the figure's outline into the poly data (points and one line,
     *  closed for a closed figure), with `fill` also the inside as a
     *  polygon; false when the figure has no outline. */
    static bool MakeOutline(const PlanarFigure &figure, vtkPolyData *polyData, bool fill);
    /** Whether the plane shows the figure: parallel and within half a slice of it. */
    static bool IsOnPlane(const PlanarFigure &figure, const PlaneGeometry &plane);

  protected:
    PlanarFigureMapper2D();
    ~PlanarFigureMapper2D() override;
  };
} // namespace vorn

#endif
