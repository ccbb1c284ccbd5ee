/*
 * Checks the input before the location and logs each message before throwing it, so a normal
 * return means that both are present.
 */
#include "vornModelImageWriter.h"

#include "vornLog.h"

void vorn::RefuseModelImageWrite(const char *writerName, bool hasInput, const std::string &location)
{
  if (!hasInput)
  {
    VORN_ERROR << "Sorry, input to " << writerName << " is nullptr!";
    vornThrow() << "Sorry, input to " << writerName << " is nullptr!";
  }
  if (location.empty())
  {
    VORN_ERROR << "Sorry, filename has not been set!";
    vornThrow() << "Sorry, filename has not been set!";
  }
}
