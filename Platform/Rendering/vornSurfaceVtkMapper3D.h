#ifndef vornSurfaceVtkMapper3D_h
#define vornSurfaceVtkMapper3D_h

#include "vornPolyDataVtkMapper.h"

namespace vorn
{
  /** Draws a Surface in 3-D: the poly data of the renderer's time step,
   *  placed by that time step's geometry, in the node's "color" and
   *  "opacity". */
  class SurfaceVtkMapper3D : public PolyDataVtkMapper
  {
  public:
    vornClassMacro(SurfaceVtkMapper3D, PolyDataVtkMapper);
    itkFactorylessNewMacro(Self);

    void GenerateDataForRenderer(BaseRenderer *renderer) override;

  protected:
    SurfaceVtkMapper3D();
    ~SurfaceVtkMapper3D() override;
  };
} // namespace vorn

#endif
