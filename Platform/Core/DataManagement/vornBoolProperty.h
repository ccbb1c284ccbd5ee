#ifndef vornBoolProperty_h
#define vornBoolProperty_h

#include "vornGenericProperty.h"

namespace vorn
{
  /** A property holding one bool. */
  vornDeclareGenericProperty(BoolProperty, bool);
} // namespace vorn

#endif
