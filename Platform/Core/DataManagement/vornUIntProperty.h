#ifndef vornUIntProperty_h
#define vornUIntProperty_h

#include "vornGenericProperty.h"

namespace vorn
{
  /** A property holding one unsigned int. */
  vornDeclareGenericProperty(UIntProperty, unsigned int);
} // namespace vorn

#endif
