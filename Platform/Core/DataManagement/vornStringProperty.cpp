/*
 * Tests C strings for null before a std::string is built from or compared with them.
 */
#include "vornStringProperty.h"

vorn::StringProperty::Pointer vorn::StringProperty::New(const char *text)
{
  // The explicit std::string selects the other overload; a plain const char * would call this one
  // again.
  return New(std::string(text ? text : ""));
}

void vorn::StringProperty::SetValue(const char *text)
{
  if (text == nullptr)
    return;
  if (m_Value != text)
  {
    m_Value = text;
    this->Modified();
  }
}
