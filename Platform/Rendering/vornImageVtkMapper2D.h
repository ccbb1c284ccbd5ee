#ifndef vornImageVtkMapper2D_h
#define vornImageVtkMapper2D_h

#include "vornImage.h"
#include "vornLocalStorageHandler.h"
#include "vornVtkMapper.h"

#include <vtkSmartPointer.h>

class vtkImageActor;
class vtkImageData;
class vtkMatrix4x4;

namespace vorn
{
  /** Draws the slice of an image that a 2-D renderer's world plane cuts,
   *  one display pixel per in-plane voxel, nearest neighbour.
   *
   *  Colours: unsigned char images of 3 or 4 components (RGB, RGBA) show
   *  their own colours; other images show one component (node property
   *  "DisplayChannel", default 0) through the level window "levelwindow"
   *  (LevelWindowProperty) and, when the node has one, the lookup table
   *  "LookupTable" (LookupTableProperty, indexed over its own range by the
   *  value's place in the window); without one in grey. "opacity" sets the
   *  slice's opacity. Outside the image the slice is transparent.
   *
   *  A renderer's slice is rebuilt when its world plane, the time step, the
   *  node, its properties or the image changed. */
  class ImageVtkMapper2D : public VtkMapper
  {
  public:
    vornClassMacro(ImageVtkMapper2D, VtkMapper);
    itkFactorylessNewMacro(Self);

    class LocalStorage : public Mapper::BaseLocalStorage
    {
    public:
      LocalStorage();
      ~LocalStorage() override;

      vtkSmartPointer<vtkImageActor> m_Actor;
      vtkSmartPointer<vtkImageData> m_Slice;
      vtkSmartPointer<vtkMatrix4x4> m_Placement;
      itk::ModifiedTimeType m_PlaneTime = 0;
      unsigned int m_TimeStep = ~0u;
      // The thick-slice setting of the renderer's plane node last drawn.
      int m_ThickSliceMode = 0;
      int m_ThickSliceNumber = 0;
    };

    /** The node's data as an image, or null. */
    const Image *GetInput() const;

    void GenerateDataForRenderer(BaseRenderer *renderer) override;
    vtkProp *GetVtkProp(BaseRenderer *renderer) override;

    /** The base mapper's defaults, "opacity" 1 and a "levelwindow" over the
     *  range of the image's values (time step 0, component "DisplayChannel"). */
    static void SetDefaultProperties(DataNode *node, BaseRenderer *renderer = nullptr, bool overwrite = false);

    LocalStorage *GetLocalStorage(BaseRenderer *renderer) { return m_LSH.GetLocalStorage(renderer); }

  protected:
    ImageVtkMapper2D();
    ~ImageVtkMapper2D() override;

  private:
    LocalStorageHandler<LocalStorage> m_LSH;
  };
} // namespace vorn

#endif
