#include "vornDICOMParallel.h"
#include "vornException.h"

#include <gdcmReader.h>
#include <gdcmTrace.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

namespace
{
  /** Written to GDCM's warning stream the way GDCM's own warnings are. */
  void GdcmWarning(const std::string &text)
  {
    if (gdcm::Trace::GetWarningFlag())
      gdcm::Trace::GetWarningStream() << "Warning: " << text << "\n\n" << std::endl;
  }

  std::string WarningText(const std::string &text)
  {
    return "Warning: " + text + "\n\n\n";
  }

  /** GDCM's own error text for a file that is not there, on its error stream. */
  void GdcmMissingFileError()
  {
    gdcm::Reader reader;
    reader.SetFileName("/nonexistent/vorn-dicom-parallel-test.dcm");
    EXPECT_FALSE(reader.Read());
  }

  /** Opened once; the waiting threads go on from then on. */
  class Gate
  {
  public:
    void Open()
    {
      const std::lock_guard<std::mutex> lock(m_Lock);
      m_Open = true;
      m_Changed.notify_all();
    }

    void Wait()
    {
      std::unique_lock<std::mutex> lock(m_Lock);
      m_Changed.wait(lock, [this] { return m_Open; });
    }

  private:
    std::mutex m_Lock;
    std::condition_variable m_Changed;
    bool m_Open = false;
  };
} // namespace

// Two loads overlap (A starts, B starts, A ends, B ends) while a third thread,
// outside any loop, writes GDCM text: each call keeps its own lines whole and in
// the order written, the third thread's text reaches the console meanwhile, and
// GDCM's stream still works after both loops have ended.
TEST(DICOMParallelFor, OverlappingLoopsKeepTheirLinesAndOtherThreadsReachTheConsole)
{
  constexpr std::size_t count = 6;
  Gate aStarted, bStarted, outsideWritten, aReturned;
  std::vector<vorn::DICOMConsoleLines> linesA, linesB;
  std::atomic<int> unheld{0};
  auto item = [&](const std::string &loop, std::size_t i) {
    if (vorn::DICOMHeldConsoleLines() == nullptr)
      ++unheld;
    GdcmWarning(loop + " " + std::to_string(i) + " begins");
    std::this_thread::yield();
    GdcmMissingFileError();
    std::this_thread::yield();
    GdcmWarning(loop + " " + std::to_string(i) + " ends");
  };

  testing::internal::CaptureStderr();
  std::thread a([&] {
    vorn::DICOMParallelFor(
      count,
      3,
      [&](std::size_t i) {
        aStarted.Open();
        bStarted.Wait();
        outsideWritten.Wait();
        item("A", i);
      },
      linesA);
    aReturned.Open();
  });
  std::thread b([&] {
    aStarted.Wait();
    vorn::DICOMParallelFor(
      count,
      3,
      [&](std::size_t i) {
        bStarted.Open();
        item("B", i);
        aReturned.Wait();
      },
      linesB);
  });
  std::thread outside([&] {
    bStarted.Wait();
    EXPECT_EQ(vorn::DICOMHeldConsoleLines(), nullptr);
    for (int k = 0; k < 3; ++k)
      GdcmWarning("outside " + std::to_string(k));
    outsideWritten.Open();
  });
  a.join();
  b.join();
  outside.join();
  GdcmWarning("after both loops");
  const std::string console = testing::internal::GetCapturedStderr();

  EXPECT_EQ(unheld.load(), 0);
  EXPECT_EQ(console, WarningText("outside 0") + WarningText("outside 1") + WarningText("outside 2") +
                       WarningText("after both loops"));
  std::ostringstream missing;
  {
    // GDCM's own error, as it reaches a stream of the caller's.
    std::ostream &before = gdcm::Trace::GetErrorStream();
    gdcm::Trace::SetErrorStream(missing);
    GdcmMissingFileError();
    gdcm::Trace::SetErrorStream(before);
  }
  ASSERT_NE(missing.str().find("No File"), std::string::npos) << missing.str();
  for (const auto &[loop, lines] : {std::pair{"A", &linesA}, std::pair{"B", &linesB}})
  {
    ASSERT_EQ(lines->size(), count);
    for (std::size_t i = 0; i < count; ++i)
    {
      const std::vector<std::pair<int, std::string>> expected{
        {1, WarningText(loop + (" " + std::to_string(i)) + " begins")},
        {2, missing.str()},
        {1, WarningText(loop + (" " + std::to_string(i)) + " ends")}};
      EXPECT_EQ((*lines)[i].parts, expected) << loop << " " << i;
    }
  }

  // Replayed outside the loops, the lines go to the console in the calls' order.
  testing::internal::CaptureStderr();
  for (vorn::DICOMConsoleLines &lines : linesB)
    lines.Replay();
  const std::string replayed = testing::internal::GetCapturedStderr();
  std::string expected;
  for (std::size_t i = 0; i < count; ++i)
    expected += WarningText("B " + std::to_string(i) + " begins") + missing.str() +
                WarningText("B " + std::to_string(i) + " ends");
  EXPECT_EQ(replayed, expected);
}

// GDCM streams that a caller sets after the first loop get the text of every
// later loop whole and in the calls' order.
TEST(DICOMParallelFor, StreamsOfTheCallersOwnGetTheLinesInOrder)
{
  vorn::DICOMParallelFor(2, 2, [](std::size_t) {});
  std::ostream &debug = gdcm::Trace::GetDebugStream();
  std::ostream &warning = gdcm::Trace::GetWarningStream();
  std::ostream &error = gdcm::Trace::GetErrorStream();
  std::ostringstream own;
  gdcm::Trace::SetStream(own);
  vorn::DICOMParallelFor(40, 4, [](std::size_t i) {
    GdcmWarning("call " + std::to_string(i));
    std::this_thread::yield();
    GdcmWarning("call " + std::to_string(i) + " again");
  });
  gdcm::Trace::SetDebugStream(debug);
  gdcm::Trace::SetWarningStream(warning);
  gdcm::Trace::SetErrorStream(error);
  std::string expected;
  for (std::size_t i = 0; i < 40; ++i)
    expected += WarningText("call " + std::to_string(i)) + WarningText("call " + std::to_string(i) + " again");
  EXPECT_EQ(own.str(), expected);
}

// A reading thread that cannot be started: the threads already started are
// waited for (no std::terminate), the loop refuses in one line naming what
// could not be done and the system's reason, and the next loop runs whole.
TEST(DICOMParallelFor, AThreadThatCannotStartEndsTheLoopInOneLine)
{
  for (const std::size_t failing : {1, 3})
  {
    SCOPED_TRACE("failing thread " + std::to_string(failing));
    std::atomic<std::size_t> calls{0};
    vorn::SetDICOMReadingThreadStartFailureForTesting(failing);
    try
    {
      vorn::DICOMParallelFor(64, 5, [&](std::size_t) {
        ++calls;
        std::this_thread::yield();
      });
      ADD_FAILURE() << "the loop did not refuse";
    }
    catch (const vorn::Exception &error)
    {
      const std::string text = error.GetDescription();
      EXPECT_NE(text.find("Cannot start the 4 DICOM reading threads"), std::string::npos) << text;
      EXPECT_NE(text.find(std::system_category().message(EAGAIN)), std::string::npos) << text;
      EXPECT_EQ(text.find('\n'), std::string::npos) << text;
    }
    vorn::SetDICOMReadingThreadStartFailureForTesting(0);
    EXPECT_LE(calls.load(), 64u);
    if (failing == 1)
    {
      EXPECT_EQ(calls.load(), 0u);
    }

    std::vector<std::atomic<int>> done(64);
    vorn::DICOMParallelFor(64, 5, [&](std::size_t i) { ++done[i]; });
    for (std::size_t i = 0; i < done.size(); ++i)
      EXPECT_EQ(done[i].load(), 1) << "call " << i;
  }
}

// A silence on one thread keeps back that thread's GDCM text only: another
// thread writing meanwhile reaches the console, also while two silences
// overlap and end in the other order than they began, and GDCM's switches are
// as before afterwards.
TEST(DICOMConsoleSilence, SilencesOnlyItsOwnThreadAndLeavesTheSwitches)
{
  const bool warnings = gdcm::Trace::GetWarningFlag();
  const bool errors = gdcm::Trace::GetErrorFlag();
  gdcm::Trace::SetWarning(true);
  Gate firstSilent, secondSilent, outsideWritten, firstEnded;
  testing::internal::CaptureStderr();
  std::thread first([&] {
    const auto silence = std::make_unique<vorn::DICOMConsoleSilence>();
    GdcmWarning("first, silenced");
    firstSilent.Open();
    outsideWritten.Wait();
    GdcmWarning("first, silenced again");
  });
  std::thread second([&] {
    firstSilent.Wait();
    {
      const vorn::DICOMConsoleSilence silence;
      secondSilent.Open();
      GdcmWarning("second, silenced");
      firstEnded.Wait();
    }
    GdcmWarning("second, after its silence");
  });
  secondSilent.Wait();
  GdcmWarning("outside");
  outsideWritten.Open();
  first.join();
  firstEnded.Open();
  second.join();
  const std::string console = testing::internal::GetCapturedStderr();
  EXPECT_EQ(console, WarningText("outside") + WarningText("second, after its silence"));
  EXPECT_TRUE(gdcm::Trace::GetWarningFlag());
  EXPECT_EQ(gdcm::Trace::GetErrorFlag(), errors);
  gdcm::Trace::SetWarning(warnings);
}
