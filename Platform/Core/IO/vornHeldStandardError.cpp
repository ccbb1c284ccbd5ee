#include "vornHeldStandardError.h"

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <mutex>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace
{
  std::mutex g_Lock;
  int g_Holders = 0;
  int g_Saved = -1;  // the real standard error while it is held back
  int g_Holding = -1; // the memory file that takes what is written meanwhile
  bool g_Dropped = false;

  void CopyOut(int from, int to)
  {
    char buffer[4096];
    ::lseek(from, 0, SEEK_SET);
    for (ssize_t got; (got = ::read(from, buffer, sizeof(buffer))) != 0;)
    {
      if (got < 0)
      {
        if (errno == EINTR)
          continue;
        return;
      }
      for (ssize_t done = 0; done < got;)
      {
        const ssize_t put = ::write(to, buffer + done, static_cast<std::size_t>(got - done));
        if (put < 0 && errno == EINTR)
          continue;
        if (put <= 0)
          return;
        done += put;
      }
    }
  }
} // namespace

vorn::HeldStandardError::HeldStandardError()
{
  const std::lock_guard<std::mutex> lock(g_Lock);
  if (g_Holders++ > 0)
    return;
  g_Dropped = false;
  std::cerr.flush();
  std::fflush(stderr);
  const int holding = ::memfd_create("vorn-held-stderr", MFD_CLOEXEC);
  if (holding < 0)
    return;
  const int saved = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  if (saved < 0 || ::dup2(holding, STDERR_FILENO) < 0)
  {
    if (saved >= 0)
      ::close(saved);
    ::close(holding);
    return;
  }
  g_Saved = saved;
  g_Holding = holding;
}

vorn::HeldStandardError::~HeldStandardError()
{
  const std::lock_guard<std::mutex> lock(g_Lock);
  if (--g_Holders > 0 || g_Saved < 0)
    return;
  std::cerr.flush();
  std::fflush(stderr);
  ::dup2(g_Saved, STDERR_FILENO);
  ::close(g_Saved);
  if (!g_Dropped)
    CopyOut(g_Holding, STDERR_FILENO);
  ::close(g_Holding);
  g_Saved = g_Holding = -1;
}

void vorn::HeldStandardError::Drop()
{
  const std::lock_guard<std::mutex> lock(g_Lock);
  g_Dropped = true;
}
