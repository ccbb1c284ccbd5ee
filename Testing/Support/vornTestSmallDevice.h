#ifndef vornTestSmallDevice_h
#define vornTestSmallDevice_h

// A device too small for an app's output, and what an app that meets one
// must do: fail in one line naming the output, and leave the folder as it was.

#include "vornTestRunProgram.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vorn
{
  namespace testing
  {
    /** Every entry of the folder with its bytes ("<folder>" for a folder). */
    inline std::map<std::string, std::string> FolderContent(const std::filesystem::path &folder)
    {
      std::map<std::string, std::string> content;
      for (const std::filesystem::directory_entry &entry : std::filesystem::directory_iterator(folder))
      {
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        content[entry.path().filename().string()] = entry.is_directory() ? "<folder>" : text.str();
      }
      return content;
    }

    /** Runs a program with the arguments, its output to files; under a file
     *  size limit of `limit` bytes where it is above 0, with SIGXFSZ ignored
     *  (a write past the limit fails with EFBIG, as one onto a full device
     *  fails with ENOSPC). */
    inline ProgramResult RunUnderFileSizeLimit(const std::string &program, std::vector<std::string> args, rlim_t limit)
    {
      TemporaryDirectory logs;
      const std::string out = logs.File("out"), err = logs.File("err");
      args.insert(args.begin(), program);
      std::vector<char *> argv;
      for (std::string &a : args)
        argv.push_back(a.data());
      argv.push_back(nullptr);
      const pid_t pid = fork();
      if (pid == 0)
      {
        dup2(open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
        dup2(open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
        if (limit > 0)
        {
          signal(SIGXFSZ, SIG_IGN);
          const struct rlimit bound = {limit, limit};
          setrlimit(RLIMIT_FSIZE, &bound);
        }
        execv(program.c_str(), argv.data());
        _exit(127);
      }
      int status = 0;
      waitpid(pid, &status, 0);
      ProgramResult result;
      result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      auto slurp = [](const std::string &file) {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
      };
      result.out = slurp(out);
      result.err = slurp(err);
      return result;
    }

    /** A folder whose device holds `bytes`: a tmpfs where this process may
     *  mount one (root with the right to mount), else a plain folder and a
     *  file size limit of `bytes` for the programs run into it. */
    class SmallDevice
    {
    public:
      SmallDevice(const std::filesystem::path &at, std::size_t bytes) : m_Path(at)
      {
        std::filesystem::create_directories(at);
        const std::string options = "size=" + std::to_string(bytes);
        m_Mounted = mount("tmpfs", at.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
        m_Limit = m_Mounted ? 0 : bytes;
      }
      ~SmallDevice()
      {
        if (m_Mounted)
          umount2(m_Path.c_str(), MNT_DETACH);
      }
      SmallDevice(const SmallDevice &) = delete;
      SmallDevice &operator=(const SmallDevice &) = delete;

      const std::filesystem::path &Path() const { return m_Path; }
      /** The file size limit the programs run under (0 on a tmpfs). */
      rlim_t Limit() const { return m_Limit; }
      /** Whether the device is a tmpfs of its own (so that Fill can fill it). */
      bool IsMounted() const { return m_Mounted; }
      std::string What() const { return m_Mounted ? "on a small tmpfs" : "under a file size limit"; }

      void Clear() const
      {
        for (const std::filesystem::directory_entry &entry : std::filesystem::directory_iterator(m_Path))
          std::filesystem::remove_all(entry.path());
      }

      /** Takes the room that is left on a tmpfs with a file "filling" (of
       *  zeros), so that not one more byte can be written; false where the
       *  device is no tmpfs. */
      bool Fill() const
      {
        if (!m_Mounted)
          return false;
        const int file = open((m_Path / "filling").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const std::vector<char> zeros(4096, 0);
        for (std::size_t size = zeros.size(); file >= 0 && size > 0; size /= 2)
          while (write(file, zeros.data(), size) == static_cast<ssize_t>(size))
          {
          }
        if (file >= 0)
          close(file);
        return file >= 0;
      }

      /** Runs a program with the arguments, its output to files; under the
       *  device's file size limit, if any (RunUnderFileSizeLimit). */
      ProgramResult Run(const std::string &program, std::vector<std::string> args) const
      {
        return RunUnderFileSizeLimit(program, std::move(args), m_Limit);
      }

    private:
      std::filesystem::path m_Path;
      bool m_Mounted = false;
      rlim_t m_Limit = 0;
    };

    /** Exit 1 and one line on standard error (progress lines aside) that
     *  names the output and a full device or the file size limit; no
     *  library's complaint and no staging path on either stream. */
    inline void ExpectFullDeviceRefusal(const ProgramResult &result, const std::string &output)
    {
      EXPECT_EQ(result.exitCode, 1);
      EXPECT_NE(result.err.find("Cannot write \"" + output + "\": "), std::string::npos) << result.err;
      EXPECT_TRUE(result.err.find("the device is full") != std::string::npos ||
                  result.err.find("the file size limit") != std::string::npos)
        << result.err;
      std::istringstream lines(result.err);
      std::vector<std::string> said;
      for (std::string line; std::getline(lines, line);)
        if (line.empty() || line.back() != '%')
          said.push_back(line);
      EXPECT_EQ(said.size(), 1u) << result.err;
      for (const char *noise : {"ERROR", "[nrrd]", "** ", ".vorn-write-"})
        EXPECT_EQ(result.out.find(noise), std::string::npos) << noise << " in: " << result.out;
    }
  } // namespace testing
} // namespace vorn

#endif
