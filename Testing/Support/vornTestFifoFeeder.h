#ifndef vornTestFifoFeeder_h
#define vornTestFifoFeeder_h

// A FIFO's other end for tests: whoever opens the FIFO for reading is fed
// the bytes (none: it reads the end at once) and counted, so that a test can
// tell a reader that opened it, and no reader waits on it for ever.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <csignal>
#include <string>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace vorn
{
  namespace testing
  {
    /** Feeds `bytes` into the FIFO at path, as `cat file > fifo` would, each
     *  time a reader opens it, until the object ends; never waits for one. */
    class FifoFeeder
    {
    public:
      FifoFeeder(const std::string &path, std::string bytes)
        : m_Thread([this, path, bytes = std::move(bytes)] {
            // A reader that stops early must not end the test.
            std::signal(SIGPIPE, SIG_IGN);
            while (!m_Stop)
            {
              const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
              if (fd < 0)
              {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                continue;
              }
              ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
              for (std::size_t done = 0; done < bytes.size();)
              {
                const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
                if (wrote <= 0)
                  break;
                done += static_cast<std::size_t>(wrote);
              }
              ::close(fd);
              ++m_Fed;
            }
          })
      {
      }
      ~FifoFeeder()
      {
        m_Stop = true;
        m_Thread.join();
      }
      int Fed() const { return m_Fed; }

    private:
      std::atomic<bool> m_Stop{false};
      std::atomic<int> m_Fed{0};
      std::thread m_Thread;
    };
  } // namespace testing
} // namespace vorn

#endif
