#ifndef vornPlaneGeometryDataMapper2D_h
#define vornPlaneGeometryDataMapper2D_h

#include "vornPolyDataVtkMapper.h"

namespace vorn
{
  /** Draws a plane (PlaneGeometryData, for example another window's world
   *  plane) in a 2-D renderer as the line where it cuts the renderer's plane,
   *  within the plane's extent, in the node's "color" (white without).
   *  Parallel planes and 3-D renderers show nothing. */
  class PlaneGeometryDataMapper2D : public PolyDataVtkMapper
  {
  public:
    vornClassMacro(PlaneGeometryDataMapper2D, PolyDataVtkMapper);
    itkFactorylessNewMacro(Self);

    void GenerateDataForRenderer(BaseRenderer *renderer) override;

    /** The end points of the cut of `plane` (within its extent) with `cutter`
     *  (an unbounded plane); false when they do not cross. */
    static bool CutLine(const PlaneGeometry &plane, const PlaneGeometry &cutter, Point3D &first, Point3D &second);

  protected:
    PlaneGeometryDataMapper2D();
    ~PlaneGeometryDataMapper2D() override;
  };
} // namespace vorn

#endif
