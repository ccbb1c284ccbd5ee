#ifndef vornRenderWindow_h
#define vornRenderWindow_h

#include "vornBaseRenderer.h"

#include <itkObject.h>

#include <string>

class vtkRenderWindow;
class vtkRenderWindowInteractor;

namespace vorn
{
  /** A render window: a VTK render window with one BaseRenderer of the
   *  given name, known to BaseRenderer::GetInstance and to the rendering
   *  manager. Without a VTK window handed in it makes its own, off screen.
   *  Destroying it takes the entries out of both registries and deletes
   *  every local storage that mappers keep for its renderer. */
  class RenderWindow : public itk::Object
  {
  public:
    vornClassMacroItkParent(RenderWindow, itk::Object);

    static Pointer New(vtkRenderWindow *existing = nullptr, const char *name = "unnamed renderer");

    vtkRenderWindow *GetVtkRenderWindow() const { return m_VtkRenderWindow; }
    BaseRenderer *GetRenderer() const { return m_Renderer; }
    SliceNavigationController *GetSliceNavigationController() const;

    /** The window's and the renderer's size, in pixels. */
    void SetSize(int width, int height);

    /** Whether the VTK window can render with OpenGL; when not, `detail`
     *  gets the reason (the window's OpenGL support message, or "No details
     *  available." for a window that keeps none). An X window without an X
     *  display (DISPLAY unset) is not asked, since VTK would abort. */
    bool SupportsOpenGL(std::string &detail) const;

    /** The interactor of the VTK window, made on first request (so a window
     *  that is only drawn never opens an event loop). */
    vtkRenderWindowInteractor *GetInteractor();

  protected:
    RenderWindow(vtkRenderWindow *existing, const char *name);
    ~RenderWindow() override;

  private:
    vtkRenderWindow *m_VtkRenderWindow;
    BaseRenderer::Pointer m_Renderer;
    vtkRenderWindowInteractor *m_Interactor = nullptr;
  };
} // namespace vorn

#endif
