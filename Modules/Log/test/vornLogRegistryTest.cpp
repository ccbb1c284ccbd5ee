/*
 * Checks how log records reach the registered back-ends, and when the console fallback prints
 * instead. The registry and the set of enabled types are global, so the fixture restores both
 * before a case and enables the types again after it. Cases send records through
 * DistributeToBackends, then look at what a capturing back-end stored and at the captured standard
 * output. A back-end registered by hand has to be unregistered before it goes out of scope.
 */
#include "vornLogBackendBase.h"
#include "vornLogTestReset.h"
#include "vornTestCaptureStdout.h"
#include "vornTestCapturingLogBackend.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <stdexcept>
#include <thread>

using vorn::testing::CaptureStdout;
using vorn::testing::CapturingLogBackend;

namespace
{
  void Distribute(const std::string &text)
  {
    vorn::LogMessage message(vorn::Info, "/src/file.cpp", 1, "Function");
    message.message = text;
    vorn::DistributeToBackends(message);
  }

  class LogRegistryTest : public ::testing::Test
  {
  protected:
    void SetUp() override
    {
      // A case may have disabled these types, and the enabled set outlives a single test.
      vorn::EnableBackends(vorn::LogBackendBase::Console);
      vorn::EnableBackends(CapturingLogBackend::Capture);
      ResetLogRegistry();
    }
    void TearDown() override
    {
      vorn::EnableBackends(vorn::LogBackendBase::Console);
      vorn::EnableBackends(CapturingLogBackend::Capture);
    }
  };

  struct RegistryCase
  {
    const char *name;
    std::function<void(CapturingLogBackend &)> scenario; // b starts unregistered
    size_t recordsAtB;
    // Tested with the text "last", so each scenario has to end by distributing that record.
    bool consolePrints; // whether the last record reached standard output
  };
} // namespace

TEST_F(LogRegistryTest, FallbackAndRegistrationScenarios)
{
  const RegistryCase cases[] = {
    {"nothing registered: the fallback prints", [](CapturingLogBackend &) { Distribute("last"); }, 0, true},
    {"registered: only b gets the record",
     [](CapturingLogBackend &b) {
       // Goes to the fallback, so the registration that follows has to replace one already in use.
       Distribute("before");
       vorn::RegisterBackend(&b);
       Distribute("last");
     },
     1,
     false},
    {"unregistered again: a new fallback prints",
     [](CapturingLogBackend &b) {
       vorn::RegisterBackend(&b);
       Distribute("to b");
       vorn::UnregisterBackend(&b);
       Distribute("last");
     },
     1,
     true},
    {"disabled type: nothing anywhere, no fallback",
     [](CapturingLogBackend &b) {
       vorn::RegisterBackend(&b);
       // A registered but disabled back-end still counts as registered, so the fallback stays
       // away.
       vorn::DisableBackends(CapturingLogBackend::Capture);
       Distribute("last");
     },
     0,
     false},
    {"console disabled with only the fallback: silence",
     [](CapturingLogBackend &) {
       vorn::DisableBackends(vorn::LogBackendBase::Console);
       Distribute("last");
     },
     0,
     false},
    {"registered twice: every record twice; one unregister removes both",
     [](CapturingLogBackend &b) {
       vorn::RegisterBackend(&b);
       vorn::RegisterBackend(&b);
       Distribute("twice");
       vorn::UnregisterBackend(&b);
       // With b gone the fallback would print "last"; disabling the console keeps the output
       // silent, and the two records at b come from "twice" alone.
       vorn::DisableBackends(vorn::LogBackendBase::Console);
       Distribute("last");
     },
     2,
     false},
  };

  for (const RegistryCase &c : cases)
  {
    SCOPED_TRACE(c.name);
    // The scenarios share one test, so the fixture's own steps are repeated by hand to give each a
    // fresh registry.
    SetUp();
    CapturingLogBackend b(false);
    CaptureStdout capture;
    c.scenario(b);
    const std::string out = capture.Stop();
    EXPECT_EQ(b.Records().size(), c.recordsAtB);
    // The smart format puts a bracket and a blank before the text, so "before" or "to b" in the
    // output cannot match.
    EXPECT_EQ(out.find("] last\n") != std::string::npos, c.consolePrints) << out;
    // Some scenarios leave b registered, and it is destroyed at the end of this pass.
    vorn::UnregisterBackend(&b);
    TearDown();
  }
}

TEST_F(LogRegistryTest, EnableAndDisableAreSetOperations)
{
  // A number without a back-end behind it shows that a type is enabled until it is disabled.
  const auto type = static_cast<vorn::LogBackendBase::OutputType>(7);
  EXPECT_TRUE(vorn::IsBackendEnabled(type));
  vorn::DisableBackends(type);
  vorn::DisableBackends(type);
  // Disabling twice needs only one enabling to undo, so the calls are not counted.
  EXPECT_FALSE(vorn::IsBackendEnabled(type));
  vorn::EnableBackends(type);
  EXPECT_TRUE(vorn::IsBackendEnabled(type));
  vorn::EnableBackends(type);
  EXPECT_TRUE(vorn::IsBackendEnabled(type));
}

TEST_F(LogRegistryTest, TrailingWhiteSpaceIsTrimmedInPlace)
{
  const std::pair<std::string, std::string> cases[] = {
    {"abc \n\t", "abc"},
    {"  two leading", "  two leading"},
    {"inner \n line\r\n", "inner \n line"},
    {"\n", ""},
    {" \t\f\v\n\r", ""},
    {"", ""},
  };
  // Made without the false used elsewhere, this one is registered from the start.
  CapturingLogBackend b;
  for (const auto &[text, expected] : cases)
  {
    b.Clear();
    vorn::LogMessage message(vorn::Info, "", 0, "");
    message.message = text;
    vorn::DistributeToBackends(message);
    // The caller's own message is changed, not just the copy that the back-end stored.
    EXPECT_EQ(message.message, expected);
    ASSERT_EQ(b.Records().size(), 1u) << "an emptied record is still distributed";
    EXPECT_EQ(b.Records()[0].message, expected);
  }
}

TEST_F(LogRegistryTest, BackendExceptionsLeaveDistribute)
{
  struct Throwing : vorn::LogBackendBase
  {
    void ProcessMessage(const vorn::LogMessage &) override { throw std::runtime_error("broken back-end"); }
    OutputType GetOutputType() const override { return static_cast<OutputType>(9); }
  } throwing;
  CapturingLogBackend later(false);
  // Registered first, so its exception ends the distribution before the later back-end gets the
  // record.
  vorn::RegisterBackend(&throwing);
  vorn::RegisterBackend(&later);
  EXPECT_THROW(Distribute("x"), std::runtime_error);
  EXPECT_TRUE(later.Records().empty());
  vorn::UnregisterBackend(&throwing);
  // The registry is still usable afterwards.
  Distribute("y");
  // The one record is "y"; "x" never arrived.
  EXPECT_EQ(later.Records().size(), 1u);
  vorn::UnregisterBackend(&later);
}

TEST_F(LogRegistryTest, ConcurrentRecordsWhileTheFallbackComesAndGoes)
{
  // Keeps the writers from flooding standard output whenever b is not registered.
  vorn::DisableBackends(vorn::LogBackendBase::Console);
  CapturingLogBackend b(false);
  std::atomic<bool> stop{false};
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t)
    writers.emplace_back([&stop] {
      while (!stop)
        Distribute("from a thread");
    });
  for (int i = 0; i < 2000; ++i)
  {
    // Each pass switches between b and the fallback while four threads distribute, so registry
    // changes and deliveries overlap.
    vorn::RegisterBackend(&b);
    vorn::UnregisterBackend(&b);
  }
  // Must come before the joins, since the writers loop until they see it.
  stop = true;
  for (std::thread &w : writers)
    w.join();
  // Getting here without a crash or a deadlock is the result; how many records b received depends
  // on timing.
  SUCCEED();
}
