#ifndef vornConsoleProgress_h
#define vornConsoleProgress_h

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

namespace vorn
{
  /**
   * Progress of one long step on standard error. On a terminal one line is
   * rewritten in place as the percentage grows; otherwise a few plain lines
   * are written (at 25, 50, 75 and 100 %), so a log file stays short. Nothing
   * is written while the process-wide quiet setting is on.
   *
   * Advance() may be called from many threads at once: the count is atomic
   * and only the thread that crosses a new step prints.
   */
  class ConsoleProgress
  {
  public:
    ConsoleProgress(std::string label, std::uint64_t total);
    ~ConsoleProgress();

    ConsoleProgress(const ConsoleProgress &) = delete;
    ConsoleProgress &operator=(const ConsoleProgress &) = delete;

    void Advance(std::uint64_t steps = 1);
    /** For work that reports a fraction (ITK's progress events): 0 .. 1. */
    void SetFraction(double fraction);
    /** Writes 100 % and ends the line; called by the destructor if not before,
     *  unless the step ends by an exception: then the line is only ended. */
    void Finish();
    /** For a step that failed: ends the line where it stands (on a terminal)
     *  and writes nothing more, so no 100 % follows a failure. */
    void Abandon();

    std::uint64_t GetTotal() const { return m_Total; }

    static void SetQuiet(bool quiet);
    static bool IsQuiet();
    /** Where progress goes; standard error unless a test sets another stream. */
    static void SetStream(std::FILE *stream);
    /** Whether the stream is a terminal (updates in place) or not (plain lines). */
    static bool StreamIsTerminal();

  private:
    void Show(unsigned percent);

    std::string m_Label;
    std::uint64_t m_Total;
    std::atomic<std::uint64_t> m_Done{0};
    std::atomic<unsigned> m_Shown{0};
    std::mutex m_Mutex;
    bool m_Terminal;
    bool m_Active;
    bool m_Finished = false;
    bool m_StartShown = false;
    int m_UncaughtAtStart;
  };
} // namespace vorn

#endif
