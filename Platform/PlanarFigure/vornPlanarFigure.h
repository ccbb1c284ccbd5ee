#ifndef vornPlanarFigure_h
#define vornPlanarFigure_h

#include "vornBaseData.h"
#include "vornPlaneGeometry.h"

#include <itkPoint.h>

#include <vector>

namespace vorn
{
  /** A figure drawn in a plane: 2-D control points in mm along the plane's
   *  two in-plane axes, mapped into the world by the plane geometry.
   *
   *  The plane geometry is the figure's geometry of time step 0: moving that
   *  geometry (Translate, a new index-to-world matrix) moves the figure. */
  class PlanarFigure : public BaseData
  {
  public:
    vornClassMacro(PlanarFigure, BaseData);

    using Point2D = itk::Point<ScalarType, 2>;

    /** Installs the plane as the geometry of time step 0, shared, not copied
     *  (null: the figure has no plane again). */
    void SetPlaneGeometry(PlaneGeometry *geometry);
    /** The geometry of time step 0 when it is a plane, else null. */
    PlaneGeometry *GetPlaneGeometry() const;

    unsigned int GetNumberOfControlPoints() const { return static_cast<unsigned int>(m_ControlPoints.size()); }
    /** Throws vorn::Exception for an index out of range. */
    Point2D GetControlPoint(unsigned int index) const;
    /** The control point in world coordinates: origin + u * axis0 + v * axis1
     *  with unit in-plane axes. Throws vorn::Exception without plane or for an
     *  index out of range. */
    Point3D GetWorldControlPoint(unsigned int index) const;

    /** Inserts a control point before `position`; -1 (or any position at or
     *  past the end) appends it. The figure counts as placed from then on. */
    void AddControlPoint(const Point2D &point, int position = -1);
    /** Sets an existing control point. A missing one throws vorn::Exception,
     *  unless createIfMissing is set: then the point is created, together with
     *  any points missing before it (at the same position). */
    virtual void SetControlPoint(unsigned int index, const Point2D &point, bool createIfMissing = false);
    /** Keeps the first n control points; missing ones are added at (0, 0). */
    void ResetNumberOfControlPoints(unsigned int n);

    /** Whether the last control point joins the first. */
    virtual bool IsClosed() const = 0;

    /** Placement: a new figure has no control points and is not placed; it
     *  is placed once it has its first control point (PlaceFigure starts
     *  over with that one point). */
    bool IsPlaced() const { return !m_ControlPoints.empty(); }
    void PlaceFigure(const Point2D &point);
    /** Removes every control point; the figure is no longer placed. */
    void ClearControlPoints();

  protected:
    PlanarFigure();
    /** Copies the control points; the base copies properties and geometry. */
    PlanarFigure(const PlanarFigure &other);
    ~PlanarFigure() override;

    /** Stores a point without further rules (for subclasses that constrain points). */
    void StoreControlPoint(unsigned int index, const Point2D &point);

  private:
    void CheckIndex(unsigned int index) const;

    std::vector<Point2D> m_ControlPoints;
  };
} // namespace vorn

#endif
