#ifndef vornFiberBundleMapper3D_h
#define vornFiberBundleMapper3D_h

#include "vornFiberBundle.h"
#include "vornLocalStorageHandler.h"
#include "vornVtkMapper.h"

#include <vtkSmartPointer.h>

class vtkActor;
class vtkLookupTable;
class vtkOpenGLPolyDataMapper;
class vtkPolyData;
class vtkPropAssembly;

namespace vorn
{
  /** Draws a fiber bundle in a 3-D view as lines, tubes ("shape.tuberadius"
   *  > 0, "shape.tubesides") or ribbons ("shape.ribbonwidth" > 0; tubes win),
   *  in its point colours, lit by the node's "light." properties, optionally
   *  cut by the plane of "3DClipping" (flipped by "3DClippingPlaneFlip").
   *
   *  Lighting and opacity apply at every call; geometry and clipping plane
   *  only when the bundle's 3-D update time is newer than the renderer's
   *  last generation. A changed shape property advances that time. */
  class FiberBundleMapper3D : public VtkMapper
  {
  public:
    vornClassMacro(FiberBundleMapper3D, VtkMapper);
    itkFactorylessNewMacro(Self);

    class LocalStorage3D : public Mapper::BaseLocalStorage
    {
    public:
      LocalStorage3D();
      ~LocalStorage3D() override;

      vtkSmartPointer<vtkActor> m_Actor;
      vtkSmartPointer<vtkOpenGLPolyDataMapper> m_Mapper;
      vtkSmartPointer<vtkPropAssembly> m_Assembly;
      itk::TimeStamp m_LastUpdateTime;
    };

    /** The node's data (a fiber bundle when drawn). */
    BaseData *GetInput();

    void GenerateDataForRenderer(BaseRenderer *renderer) override;
    /** Rebuilds the renderer's geometry and clipping plane. */
    void InternalGenerateData(BaseRenderer *renderer);
    /** The renderer's prop assembly (no update is run). */
    vtkProp *GetVtkProp(BaseRenderer *renderer) override;
    void UpdateShaderParameter(BaseRenderer *renderer);

    /** The base mapper's defaults and the 17 of this mapper. */
    static void SetDefaultProperties(DataNode *node, BaseRenderer *renderer = nullptr, bool overwrite = false);

    LocalStorage3D *FindLocalStorage(BaseRenderer *renderer) const
    {
      return m_LocalStorageHandler.FindLocalStorage(renderer);
    }
    /** What the last generation drew: the fibers, or their tubes or ribbons. */
    vtkPolyData *GetPolyData() const;

  protected:
    FiberBundleMapper3D();
    ~FiberBundleMapper3D() override;

  private:
    LocalStorageHandler<LocalStorage3D> m_LocalStorageHandler;
    vtkSmartPointer<vtkLookupTable> m_Lut;
    float m_TubeRadius = 0.0f;
    int m_TubeSides = 15;
    int m_LineWidth = 1;
    float m_RibbonWidth = 0.0f;
    vtkSmartPointer<vtkPolyData> m_PolyData;
    FiberBundle *m_Bundle = nullptr;
  };
} // namespace vorn

#endif
