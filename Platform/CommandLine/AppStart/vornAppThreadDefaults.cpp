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
#include <cstdlib>
#include <cstring>
#include <string>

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
} // namespace
