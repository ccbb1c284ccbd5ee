#ifndef vornPlanarFigureMapper3D_h
#define vornPlanarFigureMapper3D_h

#include "vornPolyDataVtkMapper.h"

namespace vorn
{
  /** Draws a placed planar figure in 3-D when the node's
   *  "planarfigure.3drendering" is true: its outline in the node's "color"
   *  (white without), and with "planarfigure.3drendering.fill" also its
   *  inside, at the node's "opacity". */
  class PlanarFigureMapper3D : public PolyDataVtkMapper
  {
  public:
    vornClassMacro(PlanarFigureMapper3D, PolyDataVtkMapper);
    itkFactorylessNewMacro(Self);

    void GenerateDataForRenderer(BaseRenderer *renderer) override;

  protected:
    PlanarFigureMapper3D();
    ~PlanarFigureMapper3D() override;
  };
} // namespace vorn

#endif
