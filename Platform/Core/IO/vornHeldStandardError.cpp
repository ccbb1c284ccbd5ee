#include "vornHeldStandardError.h"

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <mutex>

#include <csignal>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace
{
  std::mutex g_HeldLock;
  int g_HeldCount = 0;
  int g_RealStderr = -1;  // the real standard error while it is held back
  int g_HeldBytes = -1; // the memory file that takes what is written meanwhile
  bool g_HeldDropped = false;

  // A process that ends by a fault or abort() while standard error is held
  // back still shows what was said before (a sanitizer's report, say).
  constexpr int HeldFatalSignals[] = {SIGABRT, SIGSEGV, SIGBUS, SIGILL, SIGFPE};
  using HeldSignalAction = struct sigaction;
  HeldSignalAction g_PreviousFatal[sizeof(HeldFatalSignals) / sizeof(HeldFatalSignals[0])];

  void CopyHeldBytes(int from, int to);

  void OnFatalSignalWhileHeld(int signal)
  {
    const int saved = errno;
    if (g_RealStderr >= 0)
    {
      ::dup2(g_RealStderr, STDERR_FILENO);
      CopyHeldBytes(g_HeldBytes, STDERR_FILENO);
      g_RealStderr = -1;
    }
    // The handler before ours (or the default action) takes the signal when
    // the faulting instruction runs again, or when abort() raises it again.
    for (std::size_t i = 0; i < sizeof(HeldFatalSignals) / sizeof(HeldFatalSignals[0]); ++i)
      if (HeldFatalSignals[i] == signal)
        ::sigaction(signal, &g_PreviousFatal[i], nullptr);
    errno = saved;
  }

  void CopyHeldBytes(int from, int to)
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
  const std::lock_guard<std::mutex> lock(g_HeldLock);
  if (g_HeldCount++ > 0)
    return;
  g_HeldDropped = false;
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
  g_RealStderr = saved;
  g_HeldBytes = holding;
  struct sigaction ours = {};
  ours.sa_handler = OnFatalSignalWhileHeld;
  sigemptyset(&ours.sa_mask);
  for (std::size_t i = 0; i < sizeof(HeldFatalSignals) / sizeof(HeldFatalSignals[0]); ++i)
    ::sigaction(HeldFatalSignals[i], &ours, &g_PreviousFatal[i]);
}

vorn::HeldStandardError::~HeldStandardError()
{
  const std::lock_guard<std::mutex> lock(g_HeldLock);
  if (--g_HeldCount > 0 || g_RealStderr < 0)
    return;
  for (std::size_t i = 0; i < sizeof(HeldFatalSignals) / sizeof(HeldFatalSignals[0]); ++i)
    ::sigaction(HeldFatalSignals[i], &g_PreviousFatal[i], nullptr);
  std::cerr.flush();
  std::fflush(stderr);
  ::dup2(g_RealStderr, STDERR_FILENO);
  ::close(g_RealStderr);
  if (!g_HeldDropped)
    CopyHeldBytes(g_HeldBytes, STDERR_FILENO);
  ::close(g_HeldBytes);
  g_RealStderr = g_HeldBytes = -1;
}

void vorn::HeldStandardError::Drop()
{
  const std::lock_guard<std::mutex> lock(g_HeldLock);
  g_HeldDropped = true;
}
