#ifndef vornDoubleProperty_h
#define vornDoubleProperty_h

#include "vornGenericProperty.h"

namespace vorn
{
  /** A property holding one double. */
  vornDeclareGenericProperty(DoubleProperty, double);
} // namespace vorn

#endif
