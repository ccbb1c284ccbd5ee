#ifndef vornPlanarFigureMapper2D_h
#define vornPlanarFigureMapper2D_h

#include "vornLocalStorageHandler.h"
#include "vornPlanarFigure.h"
#include "vornVtkMapper.h"

#include <vtkSmartPointer.h>

#include <vector>

class vtkActor2D;
class vtkPolyData;
class vtkPropAssembly;

namespace vorn
{
  /** Draws a placed planar figure in the 2-D renderer whose plane holds it
   *  (parallel, within half a slice) and nothing elsewhere: its outline and
   *  its control points in the node's "color" (white without), thicker while
   *  the node's "selected" is true.
   *
   *  A figure is drawn over everything else in the window (images, glyphs,
   *  peaks, fibers), as an overlay, and inside a dark rim, so that it shows
   *  on white data as well as on black. */
  class PlanarFigureMapper2D : public VtkMapper
  {
  public:
    vornClassMacro(PlanarFigureMapper2D, VtkMapper);
    itkFactorylessNewMacro(Self);

    class LocalStorage : public Mapper::BaseLocalStorage
    {
    public:
      LocalStorage();
      ~LocalStorage() override;

      // Strokes as polygons in display pixels (OpenGL core profiles draw
      // no lines wider than one pixel): the dark rim below, the line over it.
      vtkSmartPointer<vtkPolyData> m_RimPolyData;
      vtkSmartPointer<vtkPolyData> m_LinePolyData;
      vtkSmartPointer<vtkActor2D> m_Rim;
      vtkSmartPointer<vtkActor2D> m_Line;
      vtkSmartPointer<vtkPropAssembly> m_Assembly;
    };

    void GenerateDataForRenderer(BaseRenderer *renderer) override;
    vtkProp *GetVtkProp(BaseRenderer *renderer) override;
    LocalStorage *GetLocalStorage(BaseRenderer *renderer) { return m_LSH.GetLocalStorage(renderer); }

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

  private:
    LocalStorageHandler<LocalStorage> m_LSH;
  };
} // namespace vorn

#endif
