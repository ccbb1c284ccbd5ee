#ifndef vornPeakImageMapperBase_h
#define vornPeakImageMapperBase_h

#include "vornLocalStorageHandler.h"
#include "vornPeakImage.h"
#include "vornVtkMapper.h"

#include <vtkSmartPointer.h>

class vtkActor;
class vtkLookupTable;
class vtkOpenGLPolyDataMapper;
class vtkPolyData;
class vtkPropAssembly;

namespace vorn
{
  /** What the 2-D and 3-D peak mappers share: per renderer an actor, its
   *  poly-data mapper and (for the 3-D view) a prop assembly; one lookup
   *  table; the image's poly-data, built on first draw and shared by both
   *  mappers and every renderer; regeneration at every Update of a visible
   *  node; the slab of two clipping planes. */
  class PeakImageMapperBase : public VtkMapper
  {
  public:
    vornClassMacro(PeakImageMapperBase, VtkMapper);

    class LocalStorage : public Mapper::BaseLocalStorage
    {
    public:
      LocalStorage();
      ~LocalStorage() override;
      vtkSmartPointer<vtkActor> m_Actor;
      vtkSmartPointer<vtkOpenGLPolyDataMapper> m_Mapper;
      vtkSmartPointer<vtkPropAssembly> m_Assembly;
    };

    /** The node's data as a peak image, or null. */
    PeakImage *GetInput();

    /** GenerateDataForRenderer whenever the node is visible in the renderer;
     *  no time-stamp test. */
    void Update(BaseRenderer *renderer) override;
    /** Nothing: the segments are in world coordinates. */
    void UpdateVtkTransform(BaseRenderer *) override {}

    LocalStorage *FindLocalStorage(BaseRenderer *renderer) const
    {
      return m_LocalStorageHandler.FindLocalStorage(renderer);
    }

  protected:
    PeakImageMapperBase();
    ~PeakImageMapperBase() override;

    LocalStorage *GetLocalStorage(BaseRenderer *renderer) { return m_LocalStorageHandler.GetLocalStorage(renderer); }

    /** The image's segments, built when its handle is empty; null when there
     *  are none or building failed (an Error line naming the node). */
    vtkSmartPointer<vtkPolyData> GetPeakPolyData();

    /** Colours by "FIBER_COLORS" through the lookup table, the poly-data as
     *  input; the actor gets the mapper and "shape.linewidth" (read without
     *  renderer, 1 when absent). */
    void SetUpMapper(LocalStorage *storage, vtkPolyData *polyData);

    /** The storage's mapper draws an empty poly-data. */
    static void DrawNothing(LocalStorage *storage);

    /** Replaces the mapper's clipping planes by the slab of half width h
     *  around the plane through origin with the normal (normalised unless
     *  shorter than the double epsilon). */
    static void ClipToSlab(vtkOpenGLPolyDataMapper *mapper, const Point3D &origin, Vector3D normal, double h);

    /** Smallest component of the image's spacing at time step 0. */
    static double SmallestSpacing(const PeakImage *image);

  private:
    LocalStorageHandler<LocalStorage> m_LocalStorageHandler;
    vtkSmartPointer<vtkLookupTable> m_Lut;
  };
} // namespace vorn

#endif
