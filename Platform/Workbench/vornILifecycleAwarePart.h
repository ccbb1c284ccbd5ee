#ifndef vornILifecycleAwarePart_h
#define vornILifecycleAwarePart_h

#include <QtPlugin>

namespace vorn
{
  /** Views that want to know when they are activated, deactivated, shown
   *  and hidden derive from this besides QvornAbstractView. */
  class ILifecycleAwarePart
  {
  public:
    virtual ~ILifecycleAwarePart() = default;
    virtual void OnPartActivated() = 0;
    virtual void OnPartDeactivated() = 0;
    virtual void OnPartVisible() = 0;
    virtual void OnPartHidden() = 0;
  };
} // namespace vorn

Q_DECLARE_INTERFACE(vorn::ILifecycleAwarePart, "org.vorn.ILifecycleAwarePart")

#endif
