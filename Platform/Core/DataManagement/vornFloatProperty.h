#ifndef vornFloatProperty_h
#define vornFloatProperty_h

#include "vornGenericProperty.h"

namespace vorn
{
  /** A property holding one float. */
  vornDeclareGenericProperty(FloatProperty, float);
} // namespace vorn

#endif
