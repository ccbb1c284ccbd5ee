#ifndef vornRenderingTestHelper_h
#define vornRenderingTestHelper_h

#include "vornAntiAliasing.h"
#include "vornBaseRenderer.h"
#include "vornDataStorage.h"
#include "vornRenderWindow.h"
#include "vornTestNotRunException.h"

#include <string>

class vtkRenderer;
class vtkRenderWindow;

namespace vorn
{
  class BaseProperty;

  /** A render window of its own, off screen, with a data storage of its own:
   *  load or add data, render it through the toolkit's mappers, save the
   *  picture as PNG or compare it with a reference image (VTK's "-V"/"-T"
   *  command-line convention).
   *
   *  The constructors throw TestNotRunException ("OpenGL not supported: "
   *  and the reason) on a machine that cannot render. Adding nodes or files,
   *  a view direction and the 3-D mapper slot re-initialise the views to the
   *  bounding geometry of the storage; SetMapperIDToRender2D and
   *  ReorientSlices do not. */
  class RenderingTestHelper
  {
  public:
    RenderingTestHelper(int width, int height, AntiAliasing antiAliasing = AntiAliasing::None);
    /** Also loads the data files named before the first "-T" or "-V". */
    RenderingTestHelper(int width, int height, int argc, char *argv[], AntiAliasing antiAliasing = AntiAliasing::None);
    ~RenderingTestHelper();
    RenderingTestHelper(const RenderingTestHelper &) = delete;
    RenderingTestHelper &operator=(const RenderingTestHelper &) = delete;

    /** Makes window and storage anew (replacing those it had). */
    void Initialize(int width, int height, AntiAliasing antiAliasing = AntiAliasing::None);

    vtkRenderWindow *GetVtkRenderWindow();
    vtkRenderer *GetVtkRenderer();
    DataStorage::Pointer GetDataStorage();
    RenderWindow *GetRenderWindow() { return m_RenderWindow; }

    void SetMapperID(BaseRenderer::StandardMapperSlot id);
    void SetMapperIDToRender2D();
    void SetMapperIDToRender3D();
    void SetViewDirection(AnatomicalPlane viewDirection);
    void ReorientSlices(Point3D point, Vector3D vector);

    void AddNodeToStorage(itk::SmartPointer<DataNode> node);
    /** Loads a file into the storage; a failure is logged ("Failed loading
     *  test data '<name>': <reason>") and the helper stays usable. */
    void AddToStorage(const std::string &fileName);
    void SetInputFileNames(int argc, char *argv[]);
    /** Sets the property on the first image node of the storage; without one
     *  it logs an error and changes nothing. */
    void SetImageProperty(const char *propertyKey, BaseProperty *property);

    void SetAutomaticallyCloseRenderWindow(bool automaticallyCloseRenderWindow);

    /** Draws once; without nodes logs "No images loaded in data storage!"
     *  and draws nothing. Returns whether it drew. */
    bool Render();
    /** Writes the window's picture as PNG, double buffering left as it was;
     *  throws vorn::Exception naming the file when it cannot be written. */
    void SaveAsPNG(std::string fileName);
    void SaveReferenceScreenShot(std::string fileName);
    /** Renders and compares with VTK's regression test (its options from
     *  argv); true only when VTK reports a pass, false also when nothing was
     *  drawn. */
    bool CompareRenderWindowAgainstReference(int argc, char *argv[], double threshold = 10.0);

  private:
    void InitializeViews();

    RenderWindow::Pointer m_RenderWindow;
    DataStorage::Pointer m_DataStorage;
    bool m_AutomaticallyCloseRenderWindow = true;
  };
} // namespace vorn

#endif
