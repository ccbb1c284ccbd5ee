#ifndef ambrelIPerspectiveFactory_h
#define ambrelIPerspectiveFactory_h

#include "ambrelIPageLayout.h"

#include <QtPlugin>

namespace ambrel
{
  /** A perspective: places views in a page layout. */
  class IPerspectiveFactory
  {
  public:
    virtual ~IPerspectiveFactory() = default;
    virtual void CreateInitialLayout(SmartPointer<IPageLayout> layout) = 0;
  };
} // namespace ambrel

Q_DECLARE_INTERFACE(ambrel::IPerspectiveFactory, "org.ambrel.ui.IPerspectiveFactory")

#endif
