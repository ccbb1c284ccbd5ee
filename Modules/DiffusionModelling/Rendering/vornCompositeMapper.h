#ifndef vornCompositeMapper_h
#define vornCompositeMapper_h

#include "vornCopyImageMapper2D.h"
#include "vornOdfVtkMapper2D.h"

#include <vtkSmartPointer.h>

class vtkPropAssembly;

namespace vorn
{
  /** The 2-D mapper of ODF, SH and tensor images: the image slice (a
   *  CopyImageMapper2D) with the ODF glyphs (an OdfVtkMapper2D) on top.
   *  Every call goes to the image mapper first, then to the ODF mapper,
   *  except Update (the ODF mapper's Update, then the image mapper's
   *  GenerateDataForRenderer) and HasVtkProp (the ODF mapper alone). */
  class CompositeMapper : public VtkMapper
  {
  public:
    vornClassMacro(CompositeMapper, VtkMapper);
    itkFactorylessNewMacro(Self);

    using OdfMapperType = OdfVtkMapper2D<float, 252>;

    /** Keeps the node without marking itself modified and hands it to both
     *  inner mappers. */
    void SetDataNode(DataNode *node) override;
    void Update(BaseRenderer *renderer) override;
    bool IsLODEnabled(BaseRenderer *renderer) const override;
    void GenerateDataForRenderer(BaseRenderer *renderer) override;
    /** A new assembly at every call: the glyphs, then the image slice. */
    vtkProp *GetVtkProp(BaseRenderer *renderer) override;
    void VornRenderOverlay(BaseRenderer *renderer) override;
    /** Also marks the renderer modified when its next level of detail is 0. */
    void VornRenderOpaqueGeometry(BaseRenderer *renderer) override;
    void VornRenderTranslucentGeometry(BaseRenderer *renderer) override;
    void VornRenderVolumetricGeometry(BaseRenderer *renderer) override;
    bool HasVtkProp(const vtkProp *prop, BaseRenderer *renderer) override;
    void ReleaseGraphicsResources(BaseRenderer *renderer) override;

    CopyImageMapper2D *GetImageMapper() const { return m_ImageMapper; }
    OdfMapperType *GetOdfMapper() const { return m_OdfMapper; }

  protected:
    CompositeMapper();
    ~CompositeMapper() override;

  private:
    OdfMapperType::Pointer m_OdfMapper;
    CopyImageMapper2D::Pointer m_ImageMapper;
    vtkSmartPointer<vtkPropAssembly> m_Assembly;
  };
} // namespace vorn

#endif
