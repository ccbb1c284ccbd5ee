#ifndef ambrelPageLayoutRecorder_h
#define ambrelPageLayoutRecorder_h

#include "ambrelIPageLayout.h"

#include <QStringList>

namespace ambrel
{
  /** A page layout that records each call as one line of text, for
   *  comparing a perspective's steps in tests, e.g.
   *  "AddStandaloneViewPlaceholder(id, 1, 0.3, editorarea, 0)". */
  class PageLayoutRecorder : public IPageLayout
  {
  public:
    static const char *EditorAreaId() { return "org.ambrel.ui.editorss"; }

    QStringList calls;

    SmartPointer<IFolderLayout>
    CreateFolder(const QString &folderId, int relationship, float ratio, const QString &refId) override;
    QString GetEditorArea() override;
    void
    AddStandaloneView(const QString &viewId, bool showTitle, int relationship, float ratio, const QString &refId) override;
    void AddStandaloneViewPlaceholder(
      const QString &viewId, int relationship, float ratio, const QString &refId, bool showTitle) override;
    void AddView(const QString &viewId, int relationship, float ratio, const QString &refId, bool standalone) override;
  };
} // namespace ambrel

#endif
