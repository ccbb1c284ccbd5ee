#ifndef vornTestRunProgram_h
#define vornTestRunProgram_h

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include "vornTestTemporaryDirectory.h"

extern char **environ;

namespace vorn
{
  namespace testing
  {
    struct ProgramResult
    {
      int exitCode = -1; // the exit status, or -1 when the program did not exit normally
      std::string out;
      std::string err;
    };

    /** The path of a program built into the project's bin folder, where the
     *  test programs land too. (Found at run time: a build path compiled in
     *  would make every checkout miss the compiler cache.) */
    inline std::string BuiltProgram(const std::string &name)
    {
      return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / name).string();
    }

    /** Runs a program with the given arguments (no shell involved) and returns
     *  its exit code and what it printed on standard output and error. With a
     *  `bound` above zero, a program still running after it (waiting on its
     *  input, say) is killed: exit code -1, and standard error says so. */
    inline ProgramResult RunProgram(const std::string &program,
                                    const std::vector<std::string> &arguments,
                                    std::chrono::seconds bound = std::chrono::seconds(0))
    {
      TemporaryDirectory folder;
      const std::string outFile = folder.File("out.txt");
      const std::string errFile = folder.File("err.txt");

      posix_spawn_file_actions_t actions;
      posix_spawn_file_actions_init(&actions);
      posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
      posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

      std::vector<std::string> args;
      args.push_back(program);
      args.insert(args.end(), arguments.begin(), arguments.end());
      std::vector<char *> argv;
      for (std::string &a : args)
        argv.push_back(a.data());
      argv.push_back(nullptr);

      pid_t pid = 0;
      const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
      posix_spawn_file_actions_destroy(&actions);
      if (spawned != 0)
        throw std::runtime_error("cannot start " + program);

      int status = 0;
      const auto end = std::chrono::steady_clock::now() + bound;
      for (;;)
      {
        const pid_t ended = waitpid(pid, &status, bound.count() > 0 ? WNOHANG : 0);
        if (ended < 0)
          throw std::runtime_error("cannot wait for " + program);
        if (ended == pid)
          break;
        if (std::chrono::steady_clock::now() > end)
        {
          kill(pid, SIGKILL);
          waitpid(pid, &status, 0);
          ProgramResult killed;
          killed.err = program + " was killed: still running after " + std::to_string(bound.count()) + " s";
          return killed;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }

      auto slurp = [](const std::string &file) {
        std::ifstream in(file);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
      };
      ProgramResult result;
      result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      result.out = slurp(outFile);
      result.err = slurp(errFile);
      return result;
    }
  } // namespace testing
} // namespace vorn

#endif
