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
// one the process was started with. So the default can only be given to a
// process at its start: when neither a wait policy nor a spin count is set,
// the program starts itself again, at once, with OMP_WAIT_POLICY=PASSIVE added
// (a function in .preinit_array runs before any library's start-up code, so
// nothing has run twice). What the user set stays as it is; where the program
// cannot start itself again it runs on as it is.
#include <cstring>

#include <unistd.h>

namespace
{
  constexpr char PassiveDefault[] = "OMP_WAIT_POLICY=PASSIVE";

  bool IsSet(char **env, const char *prefix)
  {
    const std::size_t length = std::strlen(prefix);
    for (char **e = env; e != nullptr && *e != nullptr; ++e)
      if (std::strncmp(*e, prefix, length) == 0)
        return true;
    return false;
  }

  void SetPassiveWaitDefault(int, char **argv, char **env)
  {
    // The C library's getenv does not work yet: the environment is read from
    // the array the process was started with.
    if (env == nullptr || IsSet(env, "OMP_WAIT_POLICY=") || IsSet(env, "GOMP_SPINCOUNT="))
      return;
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
} // namespace
