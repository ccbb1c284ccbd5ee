#include "vornStagedPaths.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>

#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
  // The registry is a fixed table the signal handler can read without taking
  // a lock or allocating: a slot's state says whether its path is complete.
  constexpr int SlotCount = 256;
  enum SlotState : int
  {
    Free = 0,
    Filling,
    StagedFile,
    StagedFolder
  };

  std::atomic<int> g_States[SlotCount];
  pid_t g_Owners[SlotCount];
  char g_Paths[SlotCount][PATH_MAX];

  constexpr int HandledSignals[] = {SIGTERM, SIGINT, SIGHUP};
  struct sigaction g_Previous[sizeof(HandledSignals) / sizeof(HandledSignals[0])];
  std::terminate_handler g_PreviousTerminate = nullptr;
  std::once_flag g_Installed;

  struct linux_dirent64
  {
    ino64_t d_ino;
    off64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[];
  };

  // The files in the folder (and any empty folder), then the folder itself.
  // open, getdents64, unlinkat, lseek, close and rmdir only: all may run in a
  // signal handler.
  void RemoveFolder(const char *path)
  {
    const int folder = ::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder >= 0)
    {
      alignas(linux_dirent64) char buffer[4096];
      // Entries removed while the listing is read can hide others: read it
      // again from the start until a pass removes nothing.
      for (bool removed = true; removed;)
      {
        removed = false;
        ::lseek(folder, 0, SEEK_SET);
        for (long length; (length = ::syscall(SYS_getdents64, folder, buffer, sizeof(buffer))) > 0;)
          for (long at = 0; at < length;)
          {
            const auto *entry = reinterpret_cast<const linux_dirent64 *>(buffer + at);
            at += entry->d_reclen;
            const char *name = entry->d_name;
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
              continue;
            if (::unlinkat(folder, name, 0) == 0 || ::unlinkat(folder, name, AT_REMOVEDIR) == 0)
              removed = true;
          }
      }
      ::close(folder);
    }
    ::rmdir(path);
  }

  void RemoveStagedPaths()
  {
    const int saved = errno;
    const pid_t self = ::getpid();
    for (int slot = 0; slot < SlotCount; ++slot)
    {
      const int state = g_States[slot].load(std::memory_order_acquire);
      if ((state != StagedFile && state != StagedFolder) || g_Owners[slot] != self)
        continue;
      if (state == StagedFile)
        ::unlink(g_Paths[slot]);
      else
        RemoveFolder(g_Paths[slot]);
    }
    errno = saved;
  }

  void OnSignal(int signal, siginfo_t *info, void *context)
  {
    RemoveStagedPaths();
    for (std::size_t i = 0; i < sizeof(HandledSignals) / sizeof(HandledSignals[0]); ++i)
    {
      if (HandledSignals[i] != signal)
        continue;
      const struct sigaction &previous = g_Previous[i];
      if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr)
      {
        previous.sa_sigaction(signal, info, context);
        return;
      }
      if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN)
      {
        previous.sa_handler(signal);
        return;
      }
    }
    // End as the signal would have ended the process without us: the default
    // action, delivered as soon as the signal is unblocked.
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
    ::raise(signal);
    sigset_t pending;
    sigemptyset(&pending);
    sigaddset(&pending, signal);
    ::sigprocmask(SIG_UNBLOCK, &pending, nullptr);
  }

  void OnTerminate()
  {
    RemoveStagedPaths();
    if (g_PreviousTerminate != nullptr)
      g_PreviousTerminate();
    std::abort();
  }

  void Install()
  {
    for (std::size_t i = 0; i < sizeof(HandledSignals) / sizeof(HandledSignals[0]); ++i)
    {
      struct sigaction current = {};
      if (::sigaction(HandledSignals[i], nullptr, &current) != 0)
        continue;
      // A signal the program ignores must stay ignored (nohup, a shell's
      // background job and SIGINT).
      if ((current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_IGN)
        continue;
      g_Previous[i] = current;
      struct sigaction ours = {};
      ours.sa_sigaction = OnSignal;
      ours.sa_flags = SA_SIGINFO | SA_RESTART;
      sigemptyset(&ours.sa_mask);
      for (int other : HandledSignals)
        sigaddset(&ours.sa_mask, other);
      ::sigaction(HandledSignals[i], &ours, nullptr);
    }
    g_PreviousTerminate = std::set_terminate(OnTerminate);
    std::atexit(RemoveStagedPaths);
  }
} // namespace

vorn::StagedPath::StagedPath(const std::string &path, Kind kind) : m_Slot(-1)
{
  if (path.empty() || path.size() >= PATH_MAX)
    return;
  std::call_once(g_Installed, Install);
  for (int slot = 0; slot < SlotCount; ++slot)
  {
    int expected = Free;
    if (!g_States[slot].compare_exchange_strong(expected, Filling, std::memory_order_acq_rel))
      continue;
    std::memcpy(g_Paths[slot], path.c_str(), path.size() + 1);
    g_Owners[slot] = ::getpid();
    g_States[slot].store(kind == Kind::File ? StagedFile : StagedFolder, std::memory_order_release);
    m_Slot = slot;
    return;
  }
}

vorn::StagedPath::~StagedPath()
{
  Release();
}

void vorn::StagedPath::Release()
{
  if (m_Slot < 0)
    return;
  g_States[m_Slot].store(Free, std::memory_order_release);
  m_Slot = -1;
}
