/*
 * Ties a VTK render window to one BaseRenderer and keeps both registered for as long as the object
 * lives. The constructor creates the renderer and enters the window in the two registries; the
 * destructor undoes this before it gives up the window. The interactor is created lazily and
 * belongs to this object.
 */
#include "vornRenderWindow.h"

#include "vornRenderingManager.h"

#include <vtkOpenGLRenderWindow.h>
#include <vtkRenderWindow.h>
#include <vtkRenderWindowInteractor.h>

#include <cstdlib>
#include <cstring>

vorn::RenderWindow::Pointer vorn::RenderWindow::New(vtkRenderWindow *existing, const char *name)
{
  Pointer window = new RenderWindow(existing, name);
  // The new object starts with one reference and the smart pointer adds another; dropping the
  // first leaves the pointer as sole owner.
  window->UnRegister();
  return window;
}

vorn::RenderWindow::RenderWindow(vtkRenderWindow *existing, const char *name)
  : m_VtkRenderWindow(existing != nullptr ? existing : vtkRenderWindow::New())
{
  // Takes a reference on a window handed in, as New already did for an own one, so the single
  // Delete in the destructor balances both cases.
  if (existing != nullptr)
    existing->Register(nullptr);
  else
    m_VtkRenderWindow->OffScreenRenderingOn();
  m_Renderer = BaseRenderer::New(name, m_VtkRenderWindow);
  int *size = m_VtkRenderWindow->GetSize();
  if (size[0] > 0 && size[1] > 0)
    m_Renderer->Resize(size[0], size[1]);
  BaseRenderer::AddInstance(m_VtkRenderWindow, m_Renderer);
  RenderingManager::GetInstance()->AddRenderWindow(m_VtkRenderWindow);
}

vorn::RenderWindow::~RenderWindow()
{
  // Deregistration comes first, so neither registry can hand out the window during teardown. The
  // local storages go while renderer and window still exist, and the window's reference is given
  // up last.
  RenderingManager::GetInstance()->RemoveRenderWindow(m_VtkRenderWindow);
  BaseRenderer::RemoveInstance(m_VtkRenderWindow);
  m_Renderer->RemoveAllLocalStorages();
  if (m_Interactor != nullptr)
  {
    m_Interactor->SetRenderWindow(nullptr);
    m_Interactor->Delete();
  }
  m_VtkRenderWindow->SetInteractor(nullptr);
  m_Renderer->ReleaseRenderWindow();
  m_Renderer = nullptr;
  m_VtkRenderWindow->Delete();
}

vorn::SliceNavigationController *vorn::RenderWindow::GetSliceNavigationController() const
{
  return m_Renderer->GetSliceNavigationController();
}

void vorn::RenderWindow::SetSize(int width, int height)
{
  if (width <= 0 || height <= 0)
    return;
  m_VtkRenderWindow->SetSize(width, height);
  m_Renderer->Resize(width, height);
}

vtkRenderWindowInteractor *vorn::RenderWindow::GetInteractor()
{
  if (m_Interactor == nullptr)
  {
    m_Interactor = vtkRenderWindowInteractor::New();
    m_Interactor->SetRenderWindow(m_VtkRenderWindow);
  }
  return m_Interactor;
}

bool vorn::RenderWindow::SupportsOpenGL(std::string &detail) const
{
  const char *display = std::getenv("DISPLAY");
  // The empty string counts as unset. This test must come before SupportsOpenGL is called on the
  // window.
  if (std::strstr(m_VtkRenderWindow->GetClassName(), "XOpenGL") != nullptr && (display == nullptr || *display == 0))
  {
    detail = "no X display to render on (DISPLAY is not set)";
    return false;
  }
  if (m_VtkRenderWindow->SupportsOpenGL())
    return true;
  auto *openGLWindow = vtkOpenGLRenderWindow::SafeDownCast(m_VtkRenderWindow);
  detail = openGLWindow != nullptr ? openGLWindow->GetOpenGLSupportMessage() : "No details available.";
  if (detail.empty())
    detail = "No details available.";
  return false;
}
