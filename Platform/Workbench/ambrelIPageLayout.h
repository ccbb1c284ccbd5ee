#ifndef ambrelIPageLayout_h
#define ambrelIPageLayout_h

#include "ambrelIFolderLayout.h"
#include "ambrelSmartPointer.h"

#include <QString>

namespace ambrel
{
  /** What a perspective fills: views placed relative to the editor area (the
   *  render windows) or to views placed before. */
  class IPageLayout
  {
  public:
    static constexpr int LEFT = 1;
    static constexpr int RIGHT = 2;
    static constexpr int TOP = 3;
    static constexpr int BOTTOM = 4;

    virtual ~IPageLayout() = default;
    virtual SmartPointer<IFolderLayout>
    CreateFolder(const QString &folderId, int relationship, float ratio, const QString &refId) = 0;
    virtual QString GetEditorArea() = 0;
    virtual void
    AddStandaloneView(const QString &viewId, bool showTitle, int relationship, float ratio, const QString &refId) = 0;
    virtual void AddStandaloneViewPlaceholder(
      const QString &viewId, int relationship, float ratio, const QString &refId, bool showTitle) = 0;
    /** Places a view (shown with its title and tab) beside the reference part. */
    virtual void AddView(const QString &viewId, int relationship, float ratio, const QString &refId, bool standalone) = 0;
  };
} // namespace ambrel

#endif
