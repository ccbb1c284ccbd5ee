#ifndef ambrelSmartPointer_h
#define ambrelSmartPointer_h

#include <memory>

namespace ambrel
{
  /** Shared references of the application framework's interfaces. */
  template <class T>
  using SmartPointer = std::shared_ptr<T>;
} // namespace ambrel

#endif
