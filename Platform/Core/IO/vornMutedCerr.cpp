#include "vornMutedCerr.h"

#include <iostream>
#include <mutex>
#include <streambuf>

namespace
{
  thread_local int t_CerrMutedDepth = 0;

  /** std::cerr's buffer while muting is possible: unbuffered, it hands each
   *  write of a thread that is not muted to the buffer before it, and drops
   *  the rest. It holds no state a write changes, so threads may write
   *  through it at once, as through the standard stream's own buffer. */
  class MutingBuffer : public std::streambuf
  {
  public:
    MutingBuffer(std::streambuf *next, MutingBuffer *earlier) : m_Next(next), m_Earlier(earlier) {}

  protected:
    int_type overflow(int_type c) override
    {
      if (t_CerrMutedDepth > 0 || traits_type::eq_int_type(c, traits_type::eof()))
        return traits_type::not_eof(c);
      return m_Next->sputc(traits_type::to_char_type(c));
    }

    std::streamsize xsputn(const char_type *text, std::streamsize count) override
    {
      return t_CerrMutedDepth > 0 ? count : m_Next->sputn(text, count);
    }

    int sync() override { return m_Next->pubsync(); }

  private:
    std::streambuf *m_Next;
    MutingBuffer *m_Earlier; // kept: a caller may put it back on std::cerr
  };

  std::mutex g_CerrBufferLock;
  MutingBuffer *g_LatestCerrBuffer = nullptr; // never freed: std::cerr may write through it up to the end

  void SetMutingBuffer()
  {
    const std::lock_guard<std::mutex> lock(g_CerrBufferLock);
    if (dynamic_cast<MutingBuffer *>(std::cerr.rdbuf()) != nullptr)
      return;
    g_LatestCerrBuffer = new MutingBuffer(std::cerr.rdbuf(), g_LatestCerrBuffer);
    std::cerr.rdbuf(g_LatestCerrBuffer);
  }

  // Set while the library loads, before any thread of the process writes.
  [[maybe_unused]] const bool g_CerrMutingBufferSet = [] {
    SetMutingBuffer();
    return true;
  }();
} // namespace

vorn::MutedCerr::MutedCerr()
{
  if (t_CerrMutedDepth == 0)
    SetMutingBuffer();
  ++t_CerrMutedDepth;
}

vorn::MutedCerr::~MutedCerr()
{
  --t_CerrMutedDepth;
}
