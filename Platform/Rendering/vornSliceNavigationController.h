#ifndef vornSliceNavigationController_h
#define vornSliceNavigationController_h

#include "vornAnatomicalPlane.h"
#include "vornBaseController.h"
#include "vornPlaneGeometry.h"
#include "vornSlicedGeometry3D.h"
#include "vornTimeGeometry.h"

namespace vorn
{
  /** Cuts the world geometry of a 2-D render window into slices and holds
   *  the slice it shows.
   *
   *  From the input world geometry (time step 0) and the default view
   *  direction, Update builds a stack of evenly spaced planes. Their first
   *  two axes are screen right and up in the radiological convention
   *  (axial: patient left to the right, anterior up; coronal: patient left
   *  to the right, superior up; sagittal: posterior to the right, superior
   *  up), each taken from the geometry axis closest to it; the stack steps
   *  along the remaining geometry axis. The planes of an image geometry pass through
   *  voxel centres, so a plane's normal (GetNormal) is the unit normal times
   *  the slice thickness, the spacing along the stepping axis. The stepper
   *  runs over the slices and starts in the middle; GetCurrentPlaneGeometry
   *  is the plane at its position. */
  class SliceNavigationController : public BaseController
  {
  public:
    vornClassMacro(SliceNavigationController, BaseController);
    itkFactorylessNewMacro(Self);

    /** The geometry to slice; Update takes it up. */
    void SetInputWorldTimeGeometry(const TimeGeometry *geometry);
    const TimeGeometry *GetInputWorldTimeGeometry() const { return m_InputWorldTimeGeometry; }

    /** Changes the direction and marks the controller modified only when it differs. */
    void SetDefaultViewDirection(AnatomicalPlane direction);
    AnatomicalPlane GetDefaultViewDirection() const { return m_DefaultViewDirection; }

    /** Rebuilds the slices from the input geometry and the view direction;
     *  without input geometry there are no slices. */
    void Update();

    /** The stack of slices, or null before the first Update with a geometry. */
    const SlicedGeometry3D *GetCreatedWorldGeometry() const { return m_CreatedWorldGeometry; }

    /** The plane of the current slice, or null when there are no slices. The
     *  object stays the same; its transform follows the slice. */
    const PlaneGeometry *GetCurrentPlaneGeometry() const;

    /** Moves to the slice nearest to the point. */
    void SelectSliceByPoint(const Point3D &point);

    /** Turns the slices to the given normal and moves them so that the
     *  current slice passes through the point. The slices keep the current
     *  thickness and cover the input geometry's box; the screen right keeps
     *  as close to the current one as the new plane allows. A normal parallel
     *  to the current one only selects the slice through the point (the
     *  window's orientation stays). A zero normal changes nothing. */
    void ReorientSlices(const Point3D &point, const Vector3D &normal);

    /** The latest change of the controller, its stepper or its current plane. */
    itk::ModifiedTimeType GetMTime() const override;

  protected:
    SliceNavigationController();
    ~SliceNavigationController() override;

  private:
    void UpdateCurrentPlane() const;

    TimeGeometry::ConstPointer m_InputWorldTimeGeometry;
    AnatomicalPlane m_DefaultViewDirection = AnatomicalPlane::Axial;
    SlicedGeometry3D::Pointer m_CreatedWorldGeometry;
    PlaneGeometry::Pointer m_CurrentPlane;
    mutable unsigned int m_CurrentPlaneSlice = ~0u;
    mutable itk::ModifiedTimeType m_CurrentPlaneSource = 0;
  };
} // namespace vorn

#endif
