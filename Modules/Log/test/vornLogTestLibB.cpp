/*
 * Logs the same pair from library B, passing 2 to the template.
 */
#include "vornLogTestTemplate.h"

void LogFromLibB()
{
  VORN_INFO << "library B";
  LogFromTemplate(2);
}
