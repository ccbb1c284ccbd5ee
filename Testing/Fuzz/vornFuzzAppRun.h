#ifndef vornFuzzAppRun_h
#define vornFuzzAppRun_h

// Runs an app on a mutant under a bound of time (and, where given, of address
// space), and tells how the run ended: by itself with an exit code, by a
// signal of its own (a crash), or killed by the time bound (a hang). The
// bound is set from the seed's own run, so that a kill means a hang and not a
// loaded machine. A mutant whose run failed is kept for a replay.

#include "vornTestTemporaryDirectory.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vorn
{
  namespace testing
  {
    struct BoundedRun
    {
      int exitCode = -1;   // the exit status where the app ended by itself, else -1
      int signal = 0;      // the signal that ended it, where one did
      bool killed = false; // ended by the time bound
      double seconds = 0;
      std::string out;
      std::string err;

      /** Ended by itself with 0 or 1: no signal, no kill. */
      bool Ended() const { return !killed && signal == 0 && (exitCode == 0 || exitCode == 1); }

      std::string Describe() const
      {
        std::ostringstream text;
        if (killed)
          text << "killed by the time bound after " << seconds << " s (a hang)";
        else if (signal != 0)
          text << "ended by signal " << signal << " (" << strsignal(signal) << ") after " << seconds << " s";
        else
          text << "exit " << exitCode << " after " << seconds << " s";
        text << "\n--- stdout\n" << out.substr(0, 4000) << "\n--- stderr\n" << err.substr(0, 4000);
        return text.str();
      }
    };

    /** Runs program with arguments (no shell), standard input empty; ends it
     *  with SIGKILL after `seconds`. With `addressSpace` > 0 the program's
     *  address space is limited to that many bytes (an allocation beyond it
     *  fails in the program, which must report it). */
    inline BoundedRun RunBounded(const std::string &program,
                                 const std::vector<std::string> &arguments,
                                 double seconds,
                                 unsigned long long addressSpace = 0)
    {
      TemporaryDirectory folder;
      const std::string outFile = folder.File("out.txt"), errFile = folder.File("err.txt");
      std::vector<std::string> args{program};
      args.insert(args.end(), arguments.begin(), arguments.end());
      std::vector<char *> argv;
      for (std::string &a : args)
        argv.push_back(a.data());
      argv.push_back(nullptr);

      const auto start = std::chrono::steady_clock::now();
      const pid_t pid = fork();
      if (pid < 0)
        throw std::runtime_error("cannot start " + program);
      if (pid == 0)
      {
        // Only calls that are safe between fork and exec.
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0)
          _exit(126);
        if (addressSpace > 0)
        {
          const rlimit limit{addressSpace, addressSpace};
          if (setrlimit(RLIMIT_AS, &limit) != 0)
            _exit(126);
        }
        execv(program.c_str(), argv.data());
        _exit(127);
      }

      BoundedRun run;
      const auto deadline = start + std::chrono::duration<double>(seconds);
      int status = 0;
      for (auto pause = std::chrono::milliseconds(1);; pause = std::min(pause * 2, std::chrono::milliseconds(50)))
      {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
          break;
        if (done < 0)
          throw std::runtime_error("cannot wait for " + program);
        if (std::chrono::steady_clock::now() > deadline)
        {
          kill(pid, SIGKILL);
          waitpid(pid, &status, 0);
          run.killed = true;
          break;
        }
        std::this_thread::sleep_for(pause);
      }
      run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (!run.killed)
      {
        if (WIFEXITED(status))
          run.exitCode = WEXITSTATUS(status);
        else if (WIFSIGNALED(status))
          run.signal = WTERMSIG(status);
      }
      const auto slurp = [](const std::string &file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
      };
      run.out = slurp(outFile);
      run.err = slurp(errFile);
      return run;
    }

    /** The time bound for a mutant's run: many times the seed's own run (a
     *  mutant may ask for a little more work, and the machine may be busy
     *  with other tests), and never less than `floor` seconds. */
    inline double TimeBound(double seedSeconds, double floor = 60)
    {
      return std::max(floor, 30 * seedSeconds);
    }

    /** Keeps the files of a mutant whose run failed: in VORN_FUZZ_KEEP where
     *  it is set, else in a folder of the system's temporary folder that
     *  stays. Returns the folder, for the failure message. */
    inline std::string KeepMutant(const std::string &test, unsigned int mutant, const std::vector<std::string> &files)
    {
      const char *keep = std::getenv("VORN_FUZZ_KEEP");
      const std::filesystem::path root =
        keep ? std::filesystem::path(keep) : std::filesystem::temp_directory_path() / "vorn-fuzz-kept";
      std::string name = test;
      std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '-');
      const std::filesystem::path folder = root / (name + "-mutant-" + std::to_string(mutant));
      std::error_code error;
      std::filesystem::create_directories(folder, error);
      for (const std::string &file : files)
        std::filesystem::copy_file(file, folder / std::filesystem::path(file).filename(),
                                   std::filesystem::copy_options::overwrite_existing, error);
      return folder.string();
    }
  } // namespace testing
} // namespace vorn

#endif
