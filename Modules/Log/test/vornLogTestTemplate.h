/*
 * A header-only statement, so each including library compiles its own instance.
 */
#ifndef vornLogTestTemplate_h
#define vornLogTestTemplate_h

#include "vornLog.h"

template <typename T>
void LogFromTemplate(T value)
{
  VORN_INFO << "template " << value;
}

#endif
