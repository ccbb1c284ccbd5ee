#ifndef vornFiberBundleMapper2D_h
#define vornFiberBundleMapper2D_h

#include "vornFiberBundle.h"
#include "vornLocalStorageHandler.h"
#include "vornVtkMapper.h"

#include <vtkSmartPointer.h>

class vtkActor;
class vtkOpenGLPolyDataMapper;

namespace vorn
{
  /** Draws a fiber bundle in a 2-D view: the whole bundle goes to the
   *  poly-data mapper and two clipping planes keep the slab around the
   *  current slice, half as thick as "Fiber2DSliceThickness" times the
   *  length of the slice's normal (its slice thickness). Fibers keep their
   *  own point colours ("FIBER_COLORS").
   *
   *  A renderer's VTK state is regenerated when its world plane or the
   *  bundle's 2-D update time is newer than its last generation. A change
   *  of "shape.linewidth" (absent or below 1: width 1) advances the bundle's
   *  2-D time, so every 2-D view of it regenerates. */
  class FiberBundleMapper2D : public VtkMapper
  {
  public:
    vornClassMacro(FiberBundleMapper2D, VtkMapper);
    itkFactorylessNewMacro(Self);

    class FBXLocalStorage : public Mapper::BaseLocalStorage
    {
    public:
      FBXLocalStorage();
      ~FBXLocalStorage() override;

      vtkSmartPointer<vtkActor> m_Actor;
      vtkSmartPointer<vtkOpenGLPolyDataMapper> m_Mapper;
      itk::TimeStamp m_LastUpdateTime;
    };

    /** The node's data as a fiber bundle, or null. */
    FiberBundle *GetInput();

    void Update(BaseRenderer *renderer) override;
    void GenerateDataForRenderer(BaseRenderer *renderer) override;
    /** Updates for the renderer, then its actor. */
    vtkProp *GetVtkProp(BaseRenderer *renderer) override;
    /** No shader parameters: the clipping planes do the work. */
    void UpdateShaderParameter(BaseRenderer *renderer);

    /** The base mapper's defaults, "Fiber2DSliceThickness" 1.0,
     *  "Fiber2DfadeEFX" true and "color" white. */
    static void SetDefaultProperties(DataNode *node, BaseRenderer *renderer = nullptr, bool overwrite = false);

    /** The renderer's storage, or null; creates nothing. */
    FBXLocalStorage *FindLocalStorage(BaseRenderer *renderer) const
    {
      return m_LocalStorageHandler.FindLocalStorage(renderer);
    }

  protected:
    FiberBundleMapper2D();
    ~FiberBundleMapper2D() override;

  private:
    LocalStorageHandler<FBXLocalStorage> m_LocalStorageHandler;
    int m_LineWidth = 1;
    bool m_ThicknessErrorLogged = false;
    bool m_FadeErrorLogged = false;
  };
} // namespace vorn

#endif
