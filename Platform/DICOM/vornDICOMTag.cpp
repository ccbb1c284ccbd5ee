/*
 * Formats a tag as text; 16-bit halves need eleven characters.
 */
#include "vornDICOMTag.h"

#include <cstdio>

std::string vorn::DICOMTag::ToString() const
{
  char text[16];
  std::snprintf(text, sizeof(text), "(%04X,%04X)", m_Group, m_Element);
  return text;
}
