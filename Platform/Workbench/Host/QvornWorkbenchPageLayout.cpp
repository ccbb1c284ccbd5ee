/*
 * Turns the layout calls of a perspective into ShowView calls on the main window, so of all their
 * arguments only the view id counts. Sides, ratios and reference parts are ignored. A view added
 * through a folder takes the same way as one added to the page.
 */
#include "QvornWorkbenchPageLayout.h"

#include "QvornWorkbenchWindow.h"

namespace
{
  class Folder : public ambrel::IFolderLayout
  {
  public:
    explicit Folder(QvornWorkbenchWindow *window) : m_Window(window) {}
    void AddView(const QString &viewId) override { m_Window->ShowView(viewId); }

  private:
    QvornWorkbenchWindow *m_Window;
  };
} // namespace

ambrel::SmartPointer<ambrel::IFolderLayout> QvornWorkbenchPageLayout::CreateFolder(const QString &,
                                                                                   int,
                                                                                   float,
                                                                                   const QString &)
{
  // The folder holds just the window pointer, so the window must outlive it.
  return std::make_shared<Folder>(m_Window);
}

QString QvornWorkbenchPageLayout::GetEditorArea()
{
  return "org.ambrel.ui.editorss";
}

void QvornWorkbenchPageLayout::AddStandaloneView(const QString &viewId, bool, int, float, const QString &)
{
  m_Window->ShowView(viewId);
}

void QvornWorkbenchPageLayout::AddStandaloneViewPlaceholder(const QString &, int, float, const QString &, bool) {}

void QvornWorkbenchPageLayout::AddView(const QString &viewId, int, float, const QString &, bool)
{
  m_Window->ShowView(viewId);
}
