/*
 * Checks the exact text that progress reports leave in a stream that is not a terminal. Each case
 * redirects the shared stream to a temporary file, lets the progress object go out of scope, and
 * then reads the file back. The redirection and the quiet flag are static, so they must be undone
 * after each case.
 */
#include "vornConsoleProgress.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace
{
  // Progress written into a temporary file (not a terminal): plain lines.
  struct CapturedProgress
  {
    // Initialised before the constructor body runs, which passes it on as the stream.
    std::FILE *file = std::tmpfile();
    CapturedProgress() { vorn::ConsoleProgress::SetStream(file); }
    ~CapturedProgress()
    {
      // The stream is detached before the file is closed, so no later report writes to a closed
      // file.
      vorn::ConsoleProgress::SetStream(nullptr);
      vorn::ConsoleProgress::SetQuiet(false);
      std::fclose(file);
    }
    std::string Text()
    {
      // C streams need a flush or a reposition between writing and reading.
      std::fflush(file);
      std::rewind(file);
      std::string text;
      char buffer[256];
      size_t n;
      while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, n);
      return text;
    }
  };
} // namespace

TEST(ConsoleProgress, NotATerminalGivesAPlainLineAtEachQuarterFromManyThreads)
{
  CapturedProgress captured;
  {
    vorn::ConsoleProgress progress("Tracking", 4000);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
      threads.emplace_back([&progress] {
        for (int i = 0; i < 1000; ++i)
          progress.Advance();
      });
    // All threads are joined before the progress object they refer to is destroyed.
    for (auto &t : threads)
      t.join();
  }
  EXPECT_EQ(captured.Text(), "Tracking: 0%\nTracking: 25%\nTracking: 50%\nTracking: 75%\nTracking: 100%\n");
}

TEST(ConsoleProgress, QuietWritesNothingAndFractionsClamp)
{
  {
    CapturedProgress captured;
    vorn::ConsoleProgress::SetQuiet(true);
    {
      vorn::ConsoleProgress progress("Sampling", 10);
      progress.Advance(10);
    }
    EXPECT_EQ(captured.Text(), "");
  }
  CapturedProgress captured;
  {
    vorn::ConsoleProgress progress("Fit", 0);
    // Out-of-range fractions count as 0 and 1, and 0.6 is reported as the quarter below it, 50%.
    // The repeated Finish adds no second line.
    progress.SetFraction(-1);
    progress.SetFraction(0.6);
    progress.SetFraction(7);
    progress.Finish();
    progress.Finish();
  }
  EXPECT_EQ(captured.Text(), "Fit: 0%\nFit: 50%\nFit: 100%\n");
}

TEST(ConsoleProgress, AStepThatThrowsDoesNotClaimToBeDone)
{
  CapturedProgress captured;
  try
  {
    vorn::ConsoleProgress progress("Fit", 100);
    // 30 of 100 steps pass the first quarter only. The destructor that runs while the exception
    // unwinds must not add 100%.
    progress.Advance(30);
    throw std::runtime_error("voxel 7 failed");
  }
  catch (const std::runtime_error &)
  {
  }
  EXPECT_EQ(captured.Text(), "Fit: 0%\nFit: 25%\n");
}
