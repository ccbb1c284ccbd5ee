/*
 * Counts live scopes in a thread-local integer, so nested scopes end independently.
 */
#include "vornQuietConsole.h"

namespace
{
  thread_local int t_QuietScopes = 0;
}

vorn::QuietConsole::QuietConsole()
{
  ++t_QuietScopes;
}

vorn::QuietConsole::~QuietConsole()
{
  --t_QuietScopes;
}

bool vorn::QuietConsole::IsActive()
{
  return t_QuietScopes > 0;
}
