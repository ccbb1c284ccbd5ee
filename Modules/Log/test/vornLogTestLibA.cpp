/*
 * Logs one direct statement and one template statement from inside library A.
 */
#include "vornLogTestTemplate.h"

void LogFromLibA()
{
  VORN_INFO << "library A";
  LogFromTemplate(1);
}
