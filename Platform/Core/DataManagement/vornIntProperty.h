#ifndef vornIntProperty_h
#define vornIntProperty_h

#include "vornGenericProperty.h"

namespace vorn
{
  /** A property holding one int. */
  vornDeclareGenericProperty(IntProperty, int);
} // namespace vorn

#endif
