#ifndef vornVtkMapper_h
#define vornVtkMapper_h

#include "vornBaseRenderer.h"
#include "vornMapper.h"

class vtkActor;
class vtkProp;

namespace vorn
{
  class BaseData;

  /** Base of the mappers that draw through VTK props. The renderer calls
   *  Update, then puts GetVtkProp into its VTK renderer.
   *
   *  Base Update: nothing for an invisible node ("visible" false for the
   *  renderer) or a node without data; else CalculateTimeStep and
   *  GenerateDataForRenderer. */
  class VtkMapper : public Mapper
  {
  public:
    vornClassMacro(VtkMapper, Mapper);

    virtual void Update(BaseRenderer *renderer);
    /** Builds the renderer's VTK state. Base: nothing. */
    virtual void GenerateDataForRenderer(BaseRenderer *renderer);
    /** The prop shown in the renderer. */
    virtual vtkProp *GetVtkProp(BaseRenderer *renderer) = 0;

    /** The passes of a renderer's frame: each renders the prop of this
     *  mapper when it is visible. Mappers made of other mappers forward them. */
    virtual void VornRenderOverlay(BaseRenderer *renderer);
    virtual void VornRenderOpaqueGeometry(BaseRenderer *renderer);
    virtual void VornRenderTranslucentGeometry(BaseRenderer *renderer);
    virtual void VornRenderVolumetricGeometry(BaseRenderer *renderer);

    /** Whether the prop is (part of) the prop this mapper shows in the renderer. */
    virtual bool HasVtkProp(const vtkProp *prop, BaseRenderer *renderer);
    /** Base: false. */
    virtual bool IsLODEnabled(BaseRenderer *renderer) const;
    /** Moves the prop to the data's geometry. Base: nothing (the data are
     *  drawn in world coordinates; the renderer moves no prop). */
    virtual void UpdateVtkTransform(BaseRenderer *renderer);
    /** Base: ApplyColorAndOpacityProperties. */
    virtual void ApplyProperties(vtkActor *actor, BaseRenderer *renderer);
    /** "color" and "opacity" of the node (for the renderer) onto the actor. */
    void ApplyColorAndOpacityProperties(BaseRenderer *renderer, vtkActor *actor);
    /** Base: nothing. */
    virtual void ReleaseGraphicsResources(BaseRenderer *renderer);
    virtual void GenerateData() {}
    virtual void ResetMapper(BaseRenderer *) {}

    /** The node's bool property (default "visible") for the renderer; true when absent. */
    bool IsVisible(BaseRenderer *renderer, const char *name = "visible") const;
    BaseData *GetDataObject() const;

    /** The renderer's time step, clamped to the data's time steps. */
    void CalculateTimeStep(BaseRenderer *renderer);
    unsigned int GetTimestep() const { return m_TimeStep; }

  protected:
    VtkMapper();
    ~VtkMapper() override;

  private:
    unsigned int m_TimeStep = 0;
  };
} // namespace vorn

#endif
