#ifndef vornPointSetVtkMapper3D_h
#define vornPointSetVtkMapper3D_h

#include "vornPolyDataVtkMapper.h"

#include <functional>

namespace vorn
{
  /** Draws the points of a PointSet (the renderer's time step) as spheres
   *  whose diameter is the node's "pointsize" (float, default 1 mm), in the
   *  node's "color" and "opacity". */
  class PointSetVtkMapper3D : public PolyDataVtkMapper
  {
  public:
    vornClassMacro(PointSetVtkMapper3D, PolyDataVtkMapper);
    itkFactorylessNewMacro(Self);

    void GenerateDataForRenderer(BaseRenderer *renderer) override;

  protected:
    PointSetVtkMapper3D();
    ~PointSetVtkMapper3D() override;

    /** Shows the points that `keep` accepts (all when it is empty). */
    void ShowPoints(BaseRenderer *renderer, const std::function<bool(const Point3D &)> &keep);
  };
} // namespace vorn

#endif
