#ifndef vornVolumeMapperVtkSmart3D_h
#define vornVolumeMapperVtkSmart3D_h

#include "vornImage.h"
#include "vornVtkMapper.h"

#include <vtkSmartPointer.h>

class vtkColorTransferFunction;
class vtkImageData;
class vtkPiecewiseFunction;
class vtkSmartVolumeMapper;
class vtkVolume;

namespace vorn
{
  /** Volume rendering of an image in a 3-D renderer, shown only while the
   *  node's bool property "volumerendering" is true (default false). Grey
   *  ramp and opacity ramp over the level window "levelwindow". One volume
   *  for all renderers. */
  class VolumeMapperVtkSmart3D : public VtkMapper
  {
  public:
    vornClassMacro(VolumeMapperVtkSmart3D, VtkMapper);
    itkFactorylessNewMacro(Self);

    const Image *GetInput() const;

    void GenerateDataForRenderer(BaseRenderer *renderer) override;
    vtkProp *GetVtkProp(BaseRenderer *renderer) override;

    /** The base mapper's defaults and "volumerendering" false. */
    static void SetDefaultProperties(DataNode *node, BaseRenderer *renderer = nullptr, bool overwrite = false);

  protected:
    VolumeMapperVtkSmart3D();
    ~VolumeMapperVtkSmart3D() override;

  private:
    vtkSmartPointer<vtkVolume> m_Volume;
    vtkSmartPointer<vtkSmartVolumeMapper> m_SmartVolumeMapper;
    vtkSmartPointer<vtkImageData> m_Voxels;
    vtkSmartPointer<vtkColorTransferFunction> m_Colors;
    vtkSmartPointer<vtkPiecewiseFunction> m_Opacities;
  };
} // namespace vorn

#endif
