#ifndef QvornWorkbenchPageLayout_h
#define QvornWorkbenchPageLayout_h

#include "ambrelIPageLayout.h"

class QvornWorkbenchWindow;

/** The host's page layout: a perspective's views open as dock widgets of the
 *  main window; placeholders and views no plug-in declares are left out. */
class QvornWorkbenchPageLayout : public ambrel::IPageLayout
{
public:
  explicit QvornWorkbenchPageLayout(QvornWorkbenchWindow *window) : m_Window(window) {}

  ambrel::SmartPointer<ambrel::IFolderLayout>
  CreateFolder(const QString &folderId, int relationship, float ratio, const QString &refId) override;
  QString GetEditorArea() override;
  void
  AddStandaloneView(const QString &viewId, bool showTitle, int relationship, float ratio, const QString &refId) override;
  void AddStandaloneViewPlaceholder(
    const QString &viewId, int relationship, float ratio, const QString &refId, bool showTitle) override;
  void AddView(const QString &viewId, int relationship, float ratio, const QString &refId, bool standalone) override;

private:
  QvornWorkbenchWindow *m_Window;
};

#endif
