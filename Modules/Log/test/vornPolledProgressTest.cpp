#include "vornPolledProgress.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>

namespace
{
  /** What the progress of `step` writes into a file (not a terminal: plain lines). */
  template <typename TStep>
  std::string ProgressText(TStep &&step)
  {
    std::FILE *file = std::tmpfile();
    vorn::ConsoleProgress::SetStream(file);
    step();
    vorn::ConsoleProgress::SetStream(nullptr);
    std::rewind(file);
    std::string text;
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file))
      text += static_cast<char>(c);
    std::fclose(file);
    return text;
  }

  void WaitFor(double seconds)
  {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  }
} // namespace

// The fraction a step keeps is read while it runs; Done() gives 100 %, a step
// that throws stops where it stood.
TEST(PolledProgress, ShowsTheStepsOwnFractionAndNoFullCountAfterAFailure)
{
  std::atomic<double> fraction{0};
  const std::string done = ProgressText([&] {
    vorn::PolledProgress progress("Fit", [&] { return fraction.load(); });
    fraction = 0.6;
    WaitFor(0.35);
    progress.Done();
  });
  EXPECT_EQ(done, "Fit: 0%\nFit: 50%\nFit: 100%\n");

  fraction = 0;
  const std::string failed = ProgressText([&] {
    try
    {
      vorn::PolledProgress progress("Fit", [&] { return fraction.load(); });
      fraction = 0.3;
      WaitFor(0.35);
      throw std::runtime_error("no fit");
    }
    catch (const std::runtime_error &)
    {
    }
  });
  EXPECT_EQ(failed, "Fit: 0%\nFit: 25%\n");

  vorn::ConsoleProgress::SetQuiet(true);
  const std::string quiet = ProgressText([&] {
    vorn::PolledProgress progress("Fit", [&] { return 1.0; });
    WaitFor(0.15);
    progress.Done();
  });
  vorn::ConsoleProgress::SetQuiet(false);
  EXPECT_EQ(quiet, "");
}
