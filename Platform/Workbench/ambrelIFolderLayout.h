#ifndef ambrelIFolderLayout_h
#define ambrelIFolderLayout_h

#include <QString>

namespace ambrel
{
  /** A folder of a page layout: views stacked in one place, shown as tabs. */
  class IFolderLayout
  {
  public:
    virtual ~IFolderLayout() = default;
    virtual void AddView(const QString &viewId) = 0;
  };
} // namespace ambrel

#endif
