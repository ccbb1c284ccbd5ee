#ifndef vornSurfaceVtkMapper2D_h
#define vornSurfaceVtkMapper2D_h

#include "vornPolyDataVtkMapper.h"

namespace vorn
{
  /** Draws a Surface in a 2-D renderer as the outline where the renderer's
   *  plane cuts it (the poly data of the renderer's time step, placed by its
   *  geometry), in the node's "color" and "opacity". */
  class SurfaceVtkMapper2D : public PolyDataVtkMapper
  {
  public:
    vornClassMacro(SurfaceVtkMapper2D, PolyDataVtkMapper);
    itkFactorylessNewMacro(Self);

    void GenerateDataForRenderer(BaseRenderer *renderer) override;

  protected:
    SurfaceVtkMapper2D();
    ~SurfaceVtkMapper2D() override;
  };
} // namespace vorn

#endif
