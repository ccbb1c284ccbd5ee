#ifndef vornPeakImageMapper3D_h
#define vornPeakImageMapper3D_h

#include "vornPeakImageMapperBase.h"

namespace vorn
{
  /** Draws a peak image's segments in the 3-D view while "Enable3DPeaks" is
   *  on (read without renderer): all of them, or with a non-zero
   *  "3DClipping" normal only the slab within half the smallest spacing of
   *  that plane. A node without "3DClipping" draws unclipped. */
  class PeakImageMapper3D : public PeakImageMapperBase
  {
  public:
    vornClassMacro(PeakImageMapper3D, PeakImageMapperBase);
    itkFactorylessNewMacro(Self);

    void GenerateDataForRenderer(BaseRenderer *renderer) override;
    /** The renderer's prop assembly; runs no Update. */
    vtkProp *GetVtkProp(BaseRenderer *renderer) override;

    /** The base mapper's defaults, "3DClipping" (zero normal),
     *  "3DClippingPlaneId" -1, "3DClippingPlaneFlip" and "Enable3DPeaks" false. */
    static void SetDefaultProperties(DataNode *node, BaseRenderer *renderer = nullptr, bool overwrite = false);

  protected:
    PeakImageMapper3D() = default;
    ~PeakImageMapper3D() override = default;
  };
} // namespace vorn

#endif
