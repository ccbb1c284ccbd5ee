// Compiled into every command-line app (vorn_add_app), never into a library.
//
// OpenMP threads that have run out of work spin before they sleep. On a busy
// machine that spinning takes the cores the app and everybody else need, and
// between the OpenMP teams of one step and the ITK thread pool of the next it
// keeps twice the cores busy. The apps therefore wait passively by default.
//
// libgomp reads its settings from the environment in its own start-up code,
// before main, and the C library's start-up code (which runs before it, and
// after anything the program could run first) resets the environment to the
// array the process was started with. That array cannot grow, but its entries
// can be changed in place before the C library takes it: so when neither a
// wait policy nor a spin count is set, a function in .preinit_array (it runs
// before any library's start-up code) lends the slot of an entry that only
// shells keep for themselves ("_", the last command; OLDPWD; SHLVL) to
// OMP_WAIT_POLICY=PASSIVE, and the program's own first constructor, which
// runs after every library's start-up code, puts the lent entry back. Only
// when the environment holds none of these entries does the program start
// itself again, at once, with the default added (the dynamic loader then
// loads every library a second time, which costs about a tenth of a second).
// What the user set stays as it is; where the program cannot start itself
// again it runs on as it is.
//
// The apps' large buffers (images, their copies, the layout of a written image) are
// mapped afresh by the C library and filled at once. On virtual machines a fault on
// a fresh 4 KiB page costs tens of microseconds, so that filling a 100 MB
// image took longer than the fit that writes it. Blocks from 32 MiB up are
// therefore advised for transparent huge pages as they are allocated (before
// anything is written to them): they are then mapped 2 MiB at a time. The
// blocks still come from, and go back to, the C library's allocator; the
// allocation functions in their plain forms are the app's own. Sanitizer
// builds keep theirs.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

namespace
{
  constexpr char PassiveDefault[] = "OMP_WAIT_POLICY=PASSIVE";

  // The entry whose slot carries the default until the libraries have read it.
  char *lentEntry = nullptr;

  char **Find(char **env, const char *prefix)
  {
    const std::size_t length = std::strlen(prefix);
    for (char **e = env; e != nullptr && *e != nullptr; ++e)
      if (std::strncmp(*e, prefix, length) == 0)
        return e;
    return nullptr;
  }

  void SetPassiveWaitDefault(int, char **argv, char **env)
  {
    // The C library's getenv does not work yet: the environment is read from
    // the array the process was started with.
    if (env == nullptr || Find(env, "OMP_WAIT_POLICY=") || Find(env, "GOMP_SPINCOUNT="))
      return;
    for (const char *shellOwn : {"_=", "OLDPWD=", "SHLVL="})
      if (char **slot = Find(env, shellOwn))
      {
        lentEntry = *slot;
        *slot = const_cast<char *>(PassiveDefault);
        return;
      }
    std::size_t count = 0;
    while (env[count] != nullptr)
      ++count;
    // No allocation this early: the new environment lives on this stack frame,
    // which execve copies.
    char *extended[count + 2];
    for (std::size_t k = 0; k < count; ++k)
      extended[k] = env[k];
    extended[count] = const_cast<char *>(PassiveDefault);
    extended[count + 1] = nullptr;
    execve("/proc/self/exe", argv, extended);
  }

  __attribute__((section(".preinit_array"), used)) void (*const vornAppThreadDefaults)(int, char **, char **) =
    &SetPassiveWaitDefault;

  // Every library has started (libgomp has its settings): the lent entry goes
  // back, unless something has set that variable since. The string lives in
  // the process's start-up block for its whole life, as putenv needs.
  __attribute__((constructor(101))) void ReturnLentEntry()
  {
    if (lentEntry == nullptr)
      return;
    const char *equals = std::strchr(lentEntry, '=');
    const std::string name(lentEntry, static_cast<std::size_t>(equals - lentEntry));
    if (std::getenv(name.c_str()) == nullptr)
      putenv(lentEntry);
    lentEntry = nullptr;
  }

  constexpr std::size_t HugeBlock = std::size_t(32) << 20;
  constexpr std::uintptr_t HugePage = std::uintptr_t(2) << 20;

  /** Advises the whole huge pages inside a fresh block (the pages at its
   *  ends stay small). */
  void AdviseHugePages(void *block, std::size_t size)
  {
    const auto address = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t begin = (address + HugePage - 1) / HugePage * HugePage;
    const std::uintptr_t end = (address + size) / HugePage * HugePage;
    if (begin < end)
      madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
  }
} // namespace

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
namespace
{
  /** The standard library's behaviour: the new-handler is called until the
   *  allocation succeeds or there is none, then std::bad_alloc is thrown. */
  void *Allocate(std::size_t size)
  {
    if (size == 0)
      size = 1;
    for (;;)
    {
      if (void *block = std::malloc(size))
      {
        if (size >= HugeBlock)
          AdviseHugePages(block, size);
        return block;
      }
      const std::new_handler handler = std::get_new_handler();
      if (handler == nullptr)
        throw std::bad_alloc();
      handler();
    }
  }

  void *AllocateOrNull(std::size_t size) noexcept
  {
    try
    {
      return Allocate(size);
    }
    catch (...)
    {
      return nullptr;
    }
  }
} // namespace

// Every plain form, so that an allocation and its release always meet in the
// same pair (malloc and free), also for tools that replace the standard
// library's forms. The aligned forms stay the standard library's.
void *operator new(std::size_t size) { return Allocate(size); }
void *operator new[](std::size_t size) { return Allocate(size); }
void *operator new(std::size_t size, const std::nothrow_t &) noexcept { return AllocateOrNull(size); }
void *operator new[](std::size_t size, const std::nothrow_t &) noexcept { return AllocateOrNull(size); }
void operator delete(void *block) noexcept { std::free(block); }
void operator delete[](void *block) noexcept { std::free(block); }
void operator delete(void *block, std::size_t) noexcept { std::free(block); }
void operator delete[](void *block, std::size_t) noexcept { std::free(block); }
void operator delete(void *block, const std::nothrow_t &) noexcept { std::free(block); }
void operator delete[](void *block, const std::nothrow_t &) noexcept { std::free(block); }
#endif
