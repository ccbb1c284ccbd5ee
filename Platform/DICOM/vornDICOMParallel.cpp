#include "vornDICOMParallel.h"

#include "vornException.h"

#include <gdcmTrace.h>
#include <itkMultiThreaderBase.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <exception>
#include <filesystem>
#include <mutex>
#include <ostream>
#include <streambuf>
#include <system_error>
#include <thread>

namespace
{
  /** The console text of the running call, per thread; null outside a call
   *  of a parallel loop. */
  thread_local vorn::DICOMConsoleLines *t_Held = nullptr;

  /** Serialises what goes on to the streams that were set before. */
  std::mutex g_ForwardLock;

  /** One of GDCM's three streams while the reading threads hold its text: it
   *  hands what is written to it to the held lines of the writing thread
   *  when that thread runs a call of a parallel loop, and to the stream that
   *  GDCM had before otherwise. It has no buffer of its own, so that every
   *  write reaches xsputn or overflow whole and at once, on the writing
   *  thread. It never reports a failure: GDCM's stream is shared by every
   *  thread, and one bad write must not silence the others for good. */
  class ConsoleBuffer : public std::streambuf
  {
  public:
    ConsoleBuffer(int stream, std::ostream &before) : m_Stream(stream), m_Before(before) {}

  protected:
    std::streamsize xsputn(const char *text, std::streamsize length) override
    {
      if (length <= 0)
        return 0;
      if (t_Held != nullptr)
      {
        auto &parts = t_Held->parts;
        if (parts.empty() || parts.back().first != m_Stream)
          parts.emplace_back(m_Stream, std::string());
        parts.back().second.append(text, static_cast<std::size_t>(length));
        return length;
      }
      const std::lock_guard<std::mutex> lock(g_ForwardLock);
      m_Before.write(text, length);
      return length;
    }

    int_type overflow(int_type c) override
    {
      if (!traits_type::eq_int_type(c, traits_type::eof()))
      {
        const char ch = traits_type::to_char_type(c);
        this->xsputn(&ch, 1);
      }
      return traits_type::not_eof(c);
    }

    int sync() override
    {
      if (t_Held == nullptr)
      {
        const std::lock_guard<std::mutex> lock(g_ForwardLock);
        m_Before.flush();
      }
      return 0;
    }

  private:
    int m_Stream;
    std::ostream &m_Before;
  };

  /** GDCM's streams as the reading threads set them, once for the process.
   *  They are never put back nor destroyed: another thread may be inside
   *  GDCM, holding a reference to one of them, at any time, also at exit. */
  struct HeldConsole
  {
    explicit HeldConsole(std::ostream *before[3])
      : buffers{ConsoleBuffer(0, *before[0]), ConsoleBuffer(1, *before[1]), ConsoleBuffer(2, *before[2])},
        streams{std::ostream(&buffers[0]), std::ostream(&buffers[1]), std::ostream(&buffers[2])}
    {
    }

    ConsoleBuffer buffers[3];
    std::ostream streams[3];
  };

  HeldConsole *g_Console = nullptr;
  std::once_flag g_Installed;

  /** Sets GDCM's streams to the holding ones, the first time only; the
   *  streams GDCM had then (its console, or a host's) receive the text of
   *  every thread that runs no call of a parallel loop. */
  void InstallHeldConsole()
  {
    std::call_once(g_Installed, [] {
      std::ostream *before[3] = {
        &gdcm::Trace::GetDebugStream(), &gdcm::Trace::GetWarningStream(), &gdcm::Trace::GetErrorStream()};
      g_Console = new HeldConsole(before);
      gdcm::Trace::SetDebugStream(g_Console->streams[0]);
      gdcm::Trace::SetWarningStream(g_Console->streams[1]);
      gdcm::Trace::SetErrorStream(g_Console->streams[2]);
    });
  }

  /** Whether GDCM writes to the holding streams. A caller that has set
   *  streams of its own since they were installed keeps them: the text of a
   *  loop could then not be held, and is written in order by running the
   *  loop on the calling thread. */
  bool ConsoleHeld()
  {
    return &gdcm::Trace::GetDebugStream() == &g_Console->streams[0] &&
           &gdcm::Trace::GetWarningStream() == &g_Console->streams[1] &&
           &gdcm::Trace::GetErrorStream() == &g_Console->streams[2];
  }

  /** The held lines of this thread set for a scope, then those before. */
  class HeldLinesScope
  {
  public:
    explicit HeldLinesScope(vorn::DICOMConsoleLines *lines) : m_Before(t_Held) { t_Held = lines; }
    ~HeldLinesScope() { t_Held = m_Before; }
    HeldLinesScope(const HeldLinesScope &) = delete;
    HeldLinesScope &operator=(const HeldLinesScope &) = delete;

  private:
    vorn::DICOMConsoleLines *m_Before;
  };

  std::atomic<std::size_t> g_FailingThreadStart{0};
} // namespace

void vorn::SetDICOMReadingThreadStartFailureForTesting(std::size_t n)
{
  g_FailingThreadStart = n;
}

std::size_t vorn::DICOMFilesWithinBytes(const std::string &file, std::uintmax_t budget)
{
  std::error_code unknown;
  const std::uintmax_t bytes = std::filesystem::file_size(file, unknown);
  return static_cast<std::size_t>(std::max<std::uintmax_t>(1, budget / std::max<std::uintmax_t>(1, unknown ? 0 : bytes)));
}

unsigned int vorn::DICOMReadingThreads()
{
  return std::max(1u, static_cast<unsigned int>(itk::MultiThreaderBase::GetGlobalDefaultNumberOfThreads()));
}

vorn::DICOMConsoleLines *vorn::DICOMHeldConsoleLines()
{
  return t_Held;
}

vorn::DICOMConsoleSilence::DICOMConsoleSilence() : m_Held(t_Held)
{
  InstallHeldConsole();
  if (ConsoleHeld())
  {
    t_Held = &m_Dropped;
    return;
  }
  m_Switched = true;
  m_Errors = gdcm::Trace::GetErrorFlag();
  m_Warnings = gdcm::Trace::GetWarningFlag();
  gdcm::Trace::SetError(false);
  gdcm::Trace::SetWarning(false);
}

vorn::DICOMConsoleSilence::~DICOMConsoleSilence()
{
  if (m_Switched)
  {
    gdcm::Trace::SetError(m_Errors);
    gdcm::Trace::SetWarning(m_Warnings);
  }
  else
    t_Held = m_Held;
}

void vorn::DICOMConsoleLines::Replay()
{
  for (const auto &part : parts)
  {
    std::ostream &stream = part.first == 0   ? gdcm::Trace::GetDebugStream()
                           : part.first == 1 ? gdcm::Trace::GetWarningStream()
                                             : gdcm::Trace::GetErrorStream();
    stream << part.second;
    stream.flush();
  }
  parts.clear();
}

void vorn::DICOMParallelFor(std::size_t count,
                            unsigned int threads,
                            const std::function<void(std::size_t)> &work,
                            std::vector<DICOMConsoleLines> &lines)
{
  lines.assign(count, DICOMConsoleLines());
  std::size_t workers = std::min<std::size_t>(std::max(1u, threads), count);
  if (workers > 1)
  {
    InstallHeldConsole();
    if (!ConsoleHeld())
      workers = 1;
  }
  if (workers <= 1)
  {
    for (std::size_t i = 0; i < count; ++i)
      work(i);
    return;
  }

  std::atomic<std::size_t> next{0};
  std::vector<std::exception_ptr> failures(count);
  auto run = [&]() {
    for (std::size_t i = next++; i < count; i = next++)
    {
      const HeldLinesScope held(&lines[i]);
      try
      {
        work(i);
      }
      catch (...)
      {
        failures[i] = std::current_exception();
      }
    }
  };
  std::vector<std::thread> pool;
  pool.reserve(workers - 1);
  bool started = true;
  std::string reason;
  try
  {
    const std::size_t failing = g_FailingThreadStart;
    for (std::size_t t = 1; t < workers; ++t)
    {
      if (t == failing)
        throw std::system_error(EAGAIN, std::generic_category(), "thread start failure for testing");
      pool.emplace_back(run);
    }
  }
  catch (const std::system_error &failure)
  {
    started = false;
    reason = failure.code().message();
  }
  catch (const std::exception &failure)
  {
    started = false;
    reason = failure.what();
  }
  if (!started)
  {
    // The threads that did start take no further call and are waited for;
    // the work of the loop is not done, and says so in one line.
    next = count;
    for (std::thread &thread : pool)
      thread.join();
    vornThrow() << "Cannot start the " << workers - 1 << " DICOM reading threads: " << reason;
  }
  run();
  for (std::thread &thread : pool)
    thread.join();
  for (std::size_t i = 0; i < count; ++i)
    if (failures[i])
    {
      for (std::size_t k = 0; k <= i; ++k)
        lines[k].Replay();
      std::rethrow_exception(failures[i]);
    }
}

void vorn::DICOMParallelFor(std::size_t count, unsigned int threads, const std::function<void(std::size_t)> &work)
{
  std::vector<DICOMConsoleLines> lines;
  DICOMParallelFor(count, threads, work, lines);
  for (DICOMConsoleLines &text : lines)
    text.Replay();
}
