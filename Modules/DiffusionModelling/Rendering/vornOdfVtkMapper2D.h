#ifndef vornOdfVtkMapper2D_h
#define vornOdfVtkMapper2D_h

#include "vornLocalStorageHandler.h"
#include "vornVtkMapper.h"

#include <itkTimeStamp.h>
#include <vnl/vnl_matrix.h>
#include <vtkSmartPointer.h>

#include <string>

class vtkActor;
class vtkAppendPolyData;
class vtkClipPolyData;
class vtkCutter;
class vtkImageData;
class vtkImageProbeFilter;
class vtkLookupTable;
class vtkOdfSource;
class vtkPlane;
class vtkPolyData;
class vtkPolyDataMapper;
class vtkPropAssembly;
class vtkThickPlane;
class vtkTransform;

namespace vorn
{
  /** Draws ODF, SH and tensor images as glyphs on the slice of the three 2-D
   *  views: every shown voxel becomes a closed surface whose radius along each
   *  of the 252 ODF directions follows the voxel's ODF.
   *
   *  Views are told apart by renderer name: "stdmulti.widget0" (index 0,
   *  "VisibleOdfs_T", image axes x and y), "stdmulti.widget1" (1,
   *  "VisibleOdfs_S", y and z), "stdmulti.widget2" (2, "VisibleOdfs_C", x and
   *  z); any other name is index 0. A view whose plane is oblique to all three
   *  image axes cuts the image along the view plane: one glyph for each voxel
   *  the plane passes, one per voxel column along the image axis nearest the
   *  plane's normal, placed where the plane crosses that column (an even grid
   *  on the plane, each glyph inside its voxel) and made of that voxel's own
   *  values.
   *
   *  The glyphs are drawn pressed flat onto the view plane (their outline as
   *  the view sees it, shaded as the surface would be), just in front of the
   *  image slice: a glyph whose fibre crosses the plane is shown whole, not
   *  cut in half by the slice, and tracts and peaks in front of the plane
   *  stay over it.
   *
   *  A view's glyphs are made again only when the node, its own or its
   *  per-renderer properties, the view plane or the visible part of the view
   *  (viewport origin and size) changed.
   *
   *  The slice is cut from a view of the image's raw values that has origin
   *  0, identity direction and the image spacing (index x spacing); glyphs are
   *  placed back in world coordinates through the image geometry.
   *
   *  The glyph source, its transform, the glyph settings of the node being
   *  drawn and the SH bases on the 252 directions are shared by every mapper
   *  of the process (built when the library loads): slices are made one at a
   *  time, in the rendering thread. SH images are evaluated in their own
   *  convention (MRtrix or FSL); an SH image of order 2 (six coefficients)
   *  uses the order-2 basis, a tensor image's six components are a tensor.
   *  The system instantiates <float, 252> only. */
  template <class TPixelType, int NrOdfDirections>
  class OdfVtkMapper2D : public VtkMapper
  {
  public:
    vornClassMacro(OdfVtkMapper2D, VtkMapper);
    itkFactorylessNewMacro(Self);

    /** What a renderer shows (world coordinates, mm). */
    struct OdfDisplayGeometry
    {
      double planeOrigin[3] = {0, 0, 0};
      double planeNormal[3] = {0, 0, 0};
      double unitNormal[3] = {0, 0, 0};
      double extent = 0;
      double halfWidth = 0;
      double halfHeight = 0;
      double center[3] = {0, 0, 0};
      double leftMiddle[3] = {0, 0, 0};
      double topMiddle[3] = {0, 0, 0};
      double measuredOrigin[3] = {0, 0, 0};
      double measuredNormal[3] = {0, 0, 0};
      double viewportSize[2] = {0, 0};
      double viewportOrigin[2] = {0, 0};
    };

    class LocalStorage : public Mapper::BaseLocalStorage
    {
    public:
      LocalStorage();
      ~LocalStorage() override;

      vtkSmartPointer<vtkPropAssembly> m_Assemblies[3];
      // The glyphs in world coordinates, and as drawn (pressed onto the plane).
      vtkSmartPointer<vtkAppendPolyData> m_GlyphAppenders[3];
      vtkSmartPointer<vtkPolyData> m_DrawnGlyphs[3];
      vtkSmartPointer<vtkActor> m_Actors[3];
      vtkSmartPointer<vtkPolyDataMapper> m_PolyMappers[3];
      itk::TimeStamp m_SliceUpdateTime;
    };

    /** The node's defaults: "ShowMaxNumber" 500, "Normalization" "Maximum",
     *  "ScaleBy" "GFA", "Scaling" 1.5 (3.0 for a tensor image), "IndexParam1"
     *  2, "IndexParam2" 1, "visible" true, the three "VisibleOdfs_" false,
     *  "layer" 100, "DoRefresh" true, all set; the colourisation bit (true for
     *  a tensor image), the tensor-ellipsoid and random-placement bits added
     *  only when absent. The renderer and overwrite flag are not used. */
    static void SetDefaultProperties(DataNode *node, BaseRenderer *renderer = nullptr, bool overwrite = false);

    /** Follows the node's data (its raw values), then GenerateDataForRenderer. */
    void Update(BaseRenderer *renderer) override;
    bool IsLODEnabled(BaseRenderer *) const override { return true; }
    void GenerateDataForRenderer(BaseRenderer *renderer) override;
    /** The prop assembly of the renderer's view index. */
    vtkProp *GetVtkProp(BaseRenderer *renderer) override;
    void VornRenderOverlay(BaseRenderer *renderer) override;
    void VornRenderOpaqueGeometry(BaseRenderer *renderer) override;
    void VornRenderTranslucentGeometry(BaseRenderer *renderer) override;
    void VornRenderVolumetricGeometry(BaseRenderer *) override {}

    /** Cuts, crops and samples the slice the renderer shows and glyphs it. */
    virtual void Slice(BaseRenderer *renderer, OdfDisplayGeometry geometry);
    /** Snaps a plane (image coordinates) onto the axis that strictly
     *  dominates its normal: the other normal components become 0 (the rest
     *  is not rescaled) and the origin moves to at least 0.4 and at most
     *  d - 1.4 voxels along that axis. Without a strictly largest component
     *  nothing changes. */
    static void SnapToDominantAxis(double origin[3], double normal[3], const int dimensions[3], const double spacing[3]);
    /** 0, 1 or 2 by renderer name. */
    virtual int GetIndex(BaseRenderer *renderer);

    /** Copies the node's glyph settings into the shared ones. */
    void ApplyPropertySettings();
    OdfDisplayGeometry MeasureDisplayedGeometry(BaseRenderer *renderer);
    bool IsVisibleOdfs(BaseRenderer *renderer);
    /** The view plane is parallel to none of the image's axis planes (an
     *  oblique image under world-aligned views, or a turned view): the glyphs
     *  then sit on the view plane itself, one per voxel it passes, instead of
     *  on the nearest image slice. */
    bool IsPlaneRotated(BaseRenderer *renderer);

    /** The glyph callback of the masked programmable glyph filter (its
     *  argument): loads the current voxel's ODF into the shared source. */
    static void GlyphMethod(void *arg);

    /** The shared glyph source and transform. */
    static vtkOdfSource *GetOdfSource();
    static vtkTransform *GetOdfTransform();
    /** The shared SH basis of an even order 2 .. 12 on the 252 directions
     *  (252 rows), in the MRtrix or the FSL convention. */
    static const vnl_matrix<float> &GetShBasis(int order, bool mrtrix);
    /** Builds the shared members; runs when the library loads, later calls
     *  do nothing. */
    static void InitializeClassMembers();

    /** The renderer's storage, created on first use. */
    LocalStorage *GetLocalStorage(BaseRenderer *renderer) { return m_LocalStorageHandler.GetLocalStorage(renderer); }
    /** The view of the image's raw values the slices are cut from, or null. */
    vtkImageData *GetVtkImage() const { return m_VtkImage; }
    int GetShowMaxNumber() const { return m_ShowMaxNumber; }

  protected:
    OdfVtkMapper2D();
    ~OdfVtkMapper2D() override;

  private:
    vtkSmartPointer<vtkPolyData> SlicePolyData(int index, const double normal[3]);
    /** Presses the view's glyphs onto its plane, in front of the node's slice. */
    void PressOntoThePlane(BaseRenderer *renderer, const double worldOrigin[3], const double worldNormal[3]);

    int m_ShowMaxNumber = 500;
    vtkSmartPointer<vtkPlane> m_Planes[3];
    vtkSmartPointer<vtkCutter> m_Cutters[3];
    vtkSmartPointer<vtkThickPlane> m_HeightSlabs[3];
    vtkSmartPointer<vtkClipPolyData> m_HeightClippers[3];
    vtkSmartPointer<vtkThickPlane> m_WidthSlabs[3];
    vtkSmartPointer<vtkClipPolyData> m_WidthClippers[3];
    // Counted: the view stays valid whatever happens to the node's data.
    vtkSmartPointer<vtkImageData> m_VtkImage;
    // The raw image the view was made of, and its change time then.
    vtkImageData *m_ViewedImage = nullptr;
    vtkMTimeType m_ViewedImageTime = 0;
    // For the glyph callback: the data's SH convention and whether six values are SH coefficients.
    bool m_IsShImage = false;
    bool m_ShMrtrix = true;
    OdfDisplayGeometry m_LastDisplayGeometries[3];
    LocalStorageHandler<LocalStorage> m_LocalStorageHandler;
    vtkSmartPointer<vtkImageProbeFilter> m_Probe;
  };

  extern template class OdfVtkMapper2D<float, 252>;
} // namespace vorn

#endif
