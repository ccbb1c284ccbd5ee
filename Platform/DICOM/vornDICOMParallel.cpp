#include "vornDICOMParallel.h"

#include <gdcmTrace.h>
#include <itkMultiThreaderBase.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <ostream>
#include <streambuf>
#include <thread>

namespace
{
  /** The console text of the running call, per thread. */
  thread_local vorn::DICOMConsoleLines *t_Held = nullptr;

  /** Hands what is written to it to the held lines of the writing thread. */
  class HoldingBuffer : public std::streambuf
  {
  public:
    explicit HoldingBuffer(int stream) : m_Stream(stream) {}

  protected:
    std::streamsize xsputn(const char *text, std::streamsize length) override
    {
      if (t_Held != nullptr && length > 0)
      {
        auto &parts = t_Held->parts;
        if (parts.empty() || parts.back().first != m_Stream)
          parts.emplace_back(m_Stream, std::string());
        parts.back().second.append(text, static_cast<std::size_t>(length));
      }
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

  private:
    int m_Stream;
  };

  /** GDCM's streams turned to the holding buffers for the lifetime of the
   *  object, then back to what they were. */
  class HeldConsole
  {
  public:
    HeldConsole()
      : m_Buffers{HoldingBuffer(0), HoldingBuffer(1), HoldingBuffer(2)},
        m_Holding{std::ostream(&m_Buffers[0]), std::ostream(&m_Buffers[1]), std::ostream(&m_Buffers[2])}
    {
      m_Original[0] = &gdcm::Trace::GetDebugStream();
      m_Original[1] = &gdcm::Trace::GetWarningStream();
      m_Original[2] = &gdcm::Trace::GetErrorStream();
      gdcm::Trace::SetDebugStream(m_Holding[0]);
      gdcm::Trace::SetWarningStream(m_Holding[1]);
      gdcm::Trace::SetErrorStream(m_Holding[2]);
    }

    ~HeldConsole()
    {
      gdcm::Trace::SetDebugStream(*m_Original[0]);
      gdcm::Trace::SetWarningStream(*m_Original[1]);
      gdcm::Trace::SetErrorStream(*m_Original[2]);
    }

    HeldConsole(const HeldConsole &) = delete;
    HeldConsole &operator=(const HeldConsole &) = delete;

  private:
    HoldingBuffer m_Buffers[3];
    std::ostream m_Holding[3];
    std::ostream *m_Original[3];
  };
} // namespace

unsigned int vorn::DICOMReadingThreads()
{
  return std::max(1u, static_cast<unsigned int>(itk::MultiThreaderBase::GetGlobalDefaultNumberOfThreads()));
}

vorn::DICOMConsoleLines *vorn::DICOMHeldConsoleLines()
{
  return t_Held;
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
  const std::size_t workers = std::min<std::size_t>(std::max(1u, threads), count);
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
      t_Held = &lines[i];
      try
      {
        work(i);
      }
      catch (...)
      {
        failures[i] = std::current_exception();
      }
      t_Held = nullptr;
    }
  };
  {
    const HeldConsole held;
    std::vector<std::thread> pool;
    pool.reserve(workers - 1);
    for (std::size_t t = 1; t < workers; ++t)
      pool.emplace_back(run);
    run();
    for (std::thread &thread : pool)
      thread.join();
  }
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
