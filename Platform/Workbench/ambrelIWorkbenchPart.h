#ifndef ambrelIWorkbenchPart_h
#define ambrelIWorkbenchPart_h

#include <QString>

namespace ambrel
{
  /** A part of the workbench window, here the source of a selection. */
  class IWorkbenchPart
  {
  public:
    virtual ~IWorkbenchPart() = default;
    virtual QString GetPartId() const = 0;
  };
} // namespace ambrel

#endif
