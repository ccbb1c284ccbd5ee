#include "vornHeldStandardError.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace
{
  /** What a child that runs `body` writes on standard error, in order. */
  std::string ChildStandardError(const std::function<void()> &body)
  {
    int ends[2];
    if (pipe(ends) != 0)
      return "<no pipe>";
    const pid_t pid = fork();
    if (pid == 0)
    {
      close(ends[0]);
      dup2(ends[1], STDERR_FILENO);
      body();
      std::_Exit(0);
    }
    close(ends[1]);
    std::string text;
    char buffer[256];
    for (ssize_t got; (got = read(ends[0], buffer, sizeof(buffer))) > 0;)
      text.append(buffer, static_cast<std::size_t>(got));
    close(ends[0]);
    waitpid(pid, nullptr, 0);
    return text;
  }
} // namespace

TEST(HeldStandardError, WritesOutAfterTheHoldUnlessDroppedAndBeforeAnAbort)
{
  // Held back while it lasts (a C library's fprintf and a raw write alike),
  // then written out after what came later on the real stream.
  EXPECT_EQ(ChildStandardError([] {
              {
                vorn::HeldStandardError held;
                std::fprintf(stderr, "library ");
                std::fflush(stderr);
                (void)!write(STDERR_FILENO, "chatter\n", 8);
                {
                  vorn::HeldStandardError nested;
                }
              }
              std::fprintf(stderr, "after\n");
            }),
            "library chatter\nafter\n");

  // Dropped: the failure it explains is reported instead.
  EXPECT_EQ(ChildStandardError([] {
              {
                vorn::HeldStandardError held;
                std::fprintf(stderr, "** ERROR: wrote only 12 bytes\n");
                held.Drop();
              }
              std::fprintf(stderr, "one line\n");
            }),
            "one line\n");

  // A process that aborts while holding still shows what was said.
  EXPECT_EQ(ChildStandardError([] {
              vorn::HeldStandardError held;
              std::fprintf(stderr, "a report before the end\n");
              std::abort();
            }),
            "a report before the end\n");
}
