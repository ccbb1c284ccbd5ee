/*
 * Turns counts or fractions into a percentage and writes it for one step. Advance and SetFraction
 * drop values that are not above the last one shown without taking the lock; Show decides again
 * under the mutex and does the printing. Reaching 100 or calling Abandon sets m_Finished, after
 * which nothing more is written. Quiet and terminal mode are read once, at construction, while the
 * stream is looked up at each write.
 */
#include "vornConsoleProgress.h"

#include <algorithm>
#include <exception>

#include <unistd.h>

namespace
{
  std::atomic<bool> g_Quiet{false};
  std::atomic<std::FILE *> g_Stream{nullptr};

  std::FILE *Stream()
  {
    std::FILE *s = g_Stream.load();
    return s ? s : stderr;
  }
} // namespace

void vorn::ConsoleProgress::SetQuiet(bool quiet)
{
  g_Quiet = quiet;
}

bool vorn::ConsoleProgress::IsQuiet()
{
  return g_Quiet;
}

void vorn::ConsoleProgress::SetStream(std::FILE *stream)
{
  g_Stream = stream;
}

bool vorn::ConsoleProgress::StreamIsTerminal()
{
  return isatty(fileno(Stream())) != 0;
}

vorn::ConsoleProgress::ConsoleProgress(std::string label, std::uint64_t total)
  : m_Label(std::move(label)),
    m_Total(total),
    m_Terminal(StreamIsTerminal()),
    m_Active(!IsQuiet()),
    m_UncaughtAtStart(std::uncaught_exceptions())
{
  if (m_Active)
    Show(0);
}

// Compares counts instead of testing for zero, so an object created while another exception is
// already unwinding can still finish normally.
vorn::ConsoleProgress::~ConsoleProgress()
{
  // A step that ends by an exception does not claim to be done.
  if (std::uncaught_exceptions() == m_UncaughtAtStart)
    Finish();
  else
    Abandon();
}

void vorn::ConsoleProgress::Advance(std::uint64_t steps)
{
  if (!m_Active || m_Total == 0)
    return;
  const std::uint64_t done = m_Done.fetch_add(steps) + steps;
  // Rounds down and caps at 100: 3 of 8 gives 300 / 8 = 37, and 9 of 8 gives 100.
  const unsigned percent = static_cast<unsigned>(std::min<std::uint64_t>(100, done * 100 / m_Total));
  if (percent > m_Shown.load(std::memory_order_relaxed))
    Show(percent);
}

void vorn::ConsoleProgress::SetFraction(double fraction)
{
  if (!m_Active)
    return;
  // Written as a negation so that NaN also becomes 0; converting NaN to an integer is undefined.
  if (!(fraction > 0))
    fraction = 0;
  if (fraction > 1)
    fraction = 1;
  const unsigned percent = static_cast<unsigned>(fraction * 100);
  if (percent > m_Shown.load(std::memory_order_relaxed))
    Show(percent);
}

void vorn::ConsoleProgress::Finish()
{
  if (!m_Active)
    return;
  Show(100);
}

void vorn::ConsoleProgress::Abandon()
{
  if (!m_Active)
    return;
  std::lock_guard<std::mutex> lock(m_Mutex);
  if (m_Finished)
    return;
  m_Finished = true;
  if (m_Terminal && m_StartShown)
  {
    std::FILE *out = Stream();
    std::fputc('\n', out);
    std::fflush(out);
  }
}

void vorn::ConsoleProgress::Show(unsigned percent)
{
  std::lock_guard<std::mutex> lock(m_Mutex);
  if (m_Finished)
    return;
  const unsigned shown = m_Shown.load();
  // Another thread may have shown a higher value before this one got the lock. The first call
  // passes even though 0 is not above the initial 0.
  if (m_StartShown && percent <= shown)
    return;
  std::FILE *out = Stream();
  if (m_Terminal)
  {
    std::fprintf(out, "\r%s: %3u%%", m_Label.c_str(), percent);
    if (percent >= 100)
      std::fputc('\n', out);
  }
  else
  {
    // Plain lines at the start and at each quarter.
    const bool quarter = percent / 25 > shown / 25 || !m_StartShown;
    // Going from 30 to 60 moves from quarter 1 to 2 and prints 50%; from 60 to 70 prints nothing.
    if (quarter)
      std::fprintf(out, "%s: %u%%\n", m_Label.c_str(), percent / 25 * 25);
  }
  std::fflush(out);
  m_StartShown = true;
  m_Shown = percent;
  if (percent >= 100)
    m_Finished = true;
}
