#ifndef vornPeakImageMapper2D_h
#define vornPeakImageMapper2D_h

#include "vornPeakImageMapperBase.h"

namespace vorn
{
  /** Draws a peak image's segments in a 2-D view, cut by two clipping planes
   *  to the slab within half the smallest spacing (single precision) of the
   *  slice. "color" is not read: the segments keep their own colours. A
   *  renderer without a plane, or poly-data that cannot be built, draws
   *  nothing. */
  class PeakImageMapper2D : public PeakImageMapperBase
  {
  public:
    vornClassMacro(PeakImageMapper2D, PeakImageMapperBase);
    itkFactorylessNewMacro(Self);

    void GenerateDataForRenderer(BaseRenderer *renderer) override;
    /** Updates, then gives the renderer's actor. */
    vtkProp *GetVtkProp(BaseRenderer *renderer) override;

    /** The base mapper's defaults, "color" (1, 1, 1), "shape.linewidth" 1.0. */
    static void SetDefaultProperties(DataNode *node, BaseRenderer *renderer = nullptr, bool overwrite = false);

  protected:
    PeakImageMapper2D() = default;
    ~PeakImageMapper2D() override = default;
  };
} // namespace vorn

#endif
