/*
 * Looks up a block's integer property without adding a key that is absent.
 */
#include "vornDICOMImageBlockDescriptor.h"

int vorn::DICOMImageBlockDescriptor::GetIntProperty(const std::string &key, int defaultValue) const
{
  const auto found = m_IntProperties.find(key);
  return found != m_IntProperties.end() ? found->second : defaultValue;
}
