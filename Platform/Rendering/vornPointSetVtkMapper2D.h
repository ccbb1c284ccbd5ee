#ifndef vornPointSetVtkMapper2D_h
#define vornPointSetVtkMapper2D_h

#include "vornPointSetVtkMapper3D.h"

namespace vorn
{
  /** Draws the points of a PointSet that lie within half a slice thickness
   *  of the 2-D renderer's plane, as PointSetVtkMapper3D draws them. */
  class PointSetVtkMapper2D : public PointSetVtkMapper3D
  {
  public:
    vornClassMacro(PointSetVtkMapper2D, PointSetVtkMapper3D);
    itkFactorylessNewMacro(Self);

    void GenerateDataForRenderer(BaseRenderer *renderer) override;

  protected:
    PointSetVtkMapper2D();
    ~PointSetVtkMapper2D() override;
  };
} // namespace vorn

#endif
