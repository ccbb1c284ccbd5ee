/*
 * Drives a fake iterative algorithm through its registration life cycle and checks the events, the
 * end state and the result. Scenarios install callbacks for the prepare, run and finalize steps,
 * start a determination, and then read what an event recorder has collected. Stop requests come
 * from inside a callback or from a second thread, so the tests also cover how a stop and a running
 * determination settle on one outcome. The later tests deal with reusing a result that is still
 * current and with falling back on stored representations.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "cvnTestFakeIterativeAlgorithm.h"
#include "vornTestCapturingLogBackend.h"
#include "vornTestEventRecorder.h"

namespace
{
  using cvn::testing::FakeIterativeAlgorithm;
  using vorn::testing::EventRecorder;
  using Record = EventRecorder::Record;
  using State = cvn::algorithm::RegistrationAlgorithmBase::AlgorithmState;

  // One scenario: the script prepares a new algorithm, and the remaining fields give the expected
  // events as pairs of name and comment in order of arrival, the end state, the return value and
  // whether a std::runtime_error escapes. Rows that throw must have result set to false, because
  // the test's result variable then keeps its initial value.
  struct LifecycleRow
  {
    const char *name;
    std::function<void(FakeIterativeAlgorithm &)> script;
    std::vector<std::pair<std::string, std::string>> events;
    State::Type finalState;
    bool result;
    bool throws;
  };

  void throwRuntime(const char *what) { throw std::runtime_error(what); }

  /** Waits (bounded) until the fake saw a stop request. */
  void waitForStopRequest(FakeIterativeAlgorithm &algorithm)
  {
    // Sleeps at most 5000 times for at least one millisecond, so the wait ends after some seconds
    // even if no stop is accepted. It then returns without reporting an error.
    for (int i = 0; i < 5000 && algorithm.acceptedStops == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
} // namespace

TEST(IterativeRegistrationAlgorithm, LifecycleTable)
{
  // The rows show how errors and stops differ. A throw in prepare or run puts the state back to
  // Idle and sends no stopped event. A throw in finalize leaves Stopped, since the stopped event
  // has already gone out by then. A stop, or a run that returns false, ends in Stopped with the
  // comment "aborted by user" and skips the finalizing events.
  const std::vector<LifecycleRow> rows = {
    { "normal run",
      [](FakeIterativeAlgorithm &a) { a.m_StopConditionDescription = "converged"; },
      { { "InitializingAlgorithmEvent", "" },
        { "StartingAlgorithmEvent", "" },
        { "StoppedAlgorithmEvent", "converged" },
        { "FinalizingAlgorithmEvent", "" },
        { "FinalizedAlgorithmEvent", "" } },
      State::Finalized, true, false },
    { "throw in prepare",
      [](FakeIterativeAlgorithm &a) { a.prepare = [](FakeIterativeAlgorithm &) { throwRuntime("prepare"); }; },
      { { "InitializingAlgorithmEvent", "" } },
      State::Idle, false, true },
    { "throw in run",
      [](FakeIterativeAlgorithm &a) {
        a.run = [](FakeIterativeAlgorithm &) -> bool {
          throwRuntime("run");
          // Not reached, because throwRuntime throws; it gives the bool lambda a return value on
          // its formal path.
          return true;
        };
      },
      { { "InitializingAlgorithmEvent", "" }, { "StartingAlgorithmEvent", "" } },
      State::Idle, false, true },
    { "throw in finalize",
      [](FakeIterativeAlgorithm &a) { a.finalize = [](FakeIterativeAlgorithm &) { throwRuntime("finalize"); }; },
      { { "InitializingAlgorithmEvent", "" },
        { "StartingAlgorithmEvent", "" },
        { "StoppedAlgorithmEvent", "" },
        { "FinalizingAlgorithmEvent", "" } },
      State::Stopped, false, true },
    { "run false",
      [](FakeIterativeAlgorithm &a) { a.run = [](FakeIterativeAlgorithm &) { return false; }; },
      { { "InitializingAlgorithmEvent", "" }, { "StartingAlgorithmEvent", "" }, { "StoppedAlgorithmEvent", "aborted by user" } },
      State::Stopped, false, false },
    { "stop in prepare",
      [](FakeIterativeAlgorithm &a) {
        // The stop is accepted while preparing, so the run step never begins: no
        // StartingAlgorithmEvent appears between the initializing and the stopped event.
        a.prepare = [](FakeIterativeAlgorithm &self) { EXPECT_TRUE(self.stopAlgorithm()); };
      },
      { { "InitializingAlgorithmEvent", "" }, { "StoppedAlgorithmEvent", "aborted by user" } },
      State::Stopped, false, false },
    { "stop from a second thread during the run",
      [](FakeIterativeAlgorithm &a) {
        // The stop has to land while the run step is active. Joining before the return guarantees
        // that the stop call has finished by then, and a std::thread destroyed while still
        // joinable would terminate the program.
        a.run = [](FakeIterativeAlgorithm &self) {
          std::thread stopper([&self] { EXPECT_TRUE(self.stopAlgorithm()); });
          waitForStopRequest(self);
          stopper.join();
          return true; // the optimizer returns normally after a stop
        };
      },
      { { "InitializingAlgorithmEvent", "" }, { "StartingAlgorithmEvent", "" }, { "StoppedAlgorithmEvent", "aborted by user" } },
      State::Stopped, false, false },
  };

  for (const auto &row : rows)
  {
    SCOPED_TRACE(row.name);
    auto algorithm = FakeIterativeAlgorithm::New();
    auto recorder = EventRecorder::New();
    // AlgorithmEvent is the common base of the life cycle events, so this one registration records
    // the whole sequence. It must come before the determination, or the first events would be
    // missed.
    algorithm->AddObserver(cvn::events::AlgorithmEvent(), recorder);
    row.script(*algorithm);

    bool result = false;
    bool threw = false;
    // Only the error type raised by the scripts is caught. Another type would leave the test body
    // and be reported as a failure by the test framework.
    try
    {
      result = algorithm->doDetermineRegistration();
    }
    catch (const std::runtime_error &)
    {
      threw = true;
    }

    EXPECT_EQ(threw, row.throws);
    EXPECT_EQ(result, row.result);
    EXPECT_EQ(algorithm->getCurrentState(), row.finalState);
    const auto records = recorder->Records();
    // Must be an assertion, because the loop below uses the record index to access row.events.
    ASSERT_EQ(records.size(), row.events.size());
    for (size_t i = 0; i < records.size(); ++i)
    {
      EXPECT_EQ(records[i].name, row.events[i].first);
      EXPECT_EQ(records[i].comment, row.events[i].second);
      EXPECT_EQ(records[i].sender, nullptr);
    }
    // A registration is available afterwards exactly when the determination returned true; failed
    // and aborted rows leave none.
    EXPECT_EQ(algorithm->registration().IsNotNull(), row.result);
  }
}

TEST(IterativeRegistrationAlgorithm, StopAnswersByState)
{
  auto algorithm = FakeIterativeAlgorithm::New();
  EXPECT_FALSE(algorithm->stopAlgorithm()); // idle: nothing to stop
  EXPECT_EQ(algorithm->stopRequests, 0);

  // A refused stop leaves the state alone.
  algorithm->acceptStop = false;
  // The fake refuses this request, so the determination goes on and completes as if nobody had
  // asked.
  algorithm->prepare = [](FakeIterativeAlgorithm &self) { EXPECT_FALSE(self.stopAlgorithm()); };
  EXPECT_TRUE(algorithm->doDetermineRegistration());
  EXPECT_EQ(algorithm->getCurrentState(), State::Finalized);
  EXPECT_TRUE(algorithm->stopAlgorithm());
  // Only the request made during prepare reached the fake. Those made in the idle and the
  // finalized state were answered without asking it.
  EXPECT_EQ(algorithm->stopRequests, 1);

  // Past the optimization a stop is true without a call.
  algorithm->finalize = [](FakeIterativeAlgorithm &self) { EXPECT_TRUE(self.stopAlgorithm()); };
  EXPECT_TRUE(algorithm->doDetermineRegistration());
  // The prepare callback installed above is still active and adds the second request, while the
  // stop in finalize adds none: 1 + 1 = 2.
  EXPECT_EQ(algorithm->stopRequests, 2);
}

// One thread requests stops without pause while the main thread runs one determination after
// another. Each determination must end in one of two ways: completed with no accepted stop, or
// aborted with an accepted one.
TEST(IterativeRegistrationAlgorithm, ConcurrentStopsNeverOverwriteOrGetLost)
{
  auto algorithm = FakeIterativeAlgorithm::New();
  auto recorder = EventRecorder::New();
  // Both outcomes send the stopped event once, so recording this type alone gives one record per
  // determination, and its comment tells the outcomes apart.
  algorithm->AddObserver(cvn::events::StoppedAlgorithmEvent(), recorder);
  std::atomic<int> runs{ 0 };
  algorithm->run = [&runs](FakeIterativeAlgorithm &) {
    // Every other run lasts long enough for the stopper to land in it.
    if (++runs % 2 == 0)
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    return true;
  };

  std::atomic<bool> done{ false };
  std::thread stopper([&] {
    while (!done)
      algorithm->stopAlgorithm();
  });

  // On a loaded machine the stopper may not be scheduled during the first
  // determinations: go on (bounded) until at least one stop has landed.
  int aborted = 0;
  for (int i = 0; i < 200 || (aborted == 0 && i < 200000); ++i)
  {
    recorder->Clear();
    // The counter runs on across determinations, so only the difference from this value says
    // whether a stop was accepted in the current one. That relies on a late count from the
    // previous round having landed, which is what the wait below is for.
    const int acceptedBefore = algorithm->acceptedStops;
    const bool result = algorithm->doDetermineRegistration();
    bool accepted = algorithm->acceptedStops != acceptedBefore;
    // The fake counts an accepted stop in the state-change hook, which the
    // stopper runs after the state it wrote is visible: the aborted
    // determination can return first. Give the count time to land.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Only an aborted determination waits, since a completed one has no accepted stop to wait for.
    // The deadline turns a count that never arrives into a failed check instead of an endless
    // loop.
    while (!result && !accepted && std::chrono::steady_clock::now() < deadline)
    {
      std::this_thread::yield();
      accepted = algorithm->acceptedStops != acceptedBefore;
    }
    const auto records = recorder->Records();
    ASSERT_EQ(records.size(), 1u);
    // Stopping is a passing state. Once the determination has returned, a late request must not
    // have written it over the final state.
    EXPECT_NE(algorithm->getCurrentState(), State::Stopping);
    // Every accepted stop aborts; a run that completes without one does not.
    EXPECT_EQ(result, !accepted) << "determination " << i;
    EXPECT_EQ(records[0].comment == "aborted by user", accepted) << "determination " << i;
    aborted += accepted ? 1 : 0;
  }
  // The flag must be set before the join, because the stopper loop ends only when it sees it.
  done = true;
  stopper.join();
  EXPECT_GT(aborted, 0);
}

// A first request runs a determination; a second one returns the same object and sends no event.
// The notice about the outdated registration is sent as an event in both passes, but it reaches
// the log only with debug mode on.
TEST(IterativeRegistrationAlgorithm, GetRegistrationDeterminesOnlyWhenOutdated)
{
  using Level = itk::LoggerBaseEnums::PriorityLevel;
  // The priority level is shared beyond this test, so it is saved here and put back at the end.
  const Level previousLevel = cvn::core::Logbook::getCurrentPriorityLevel();
  cvn::core::Logbook::setCurrentPriorityLevel(Level::INFO);
  vorn::testing::CapturingLogBackend log;

  for (const bool debug : { false, true })
  {
    SCOPED_TRACE(debug ? "debug on" : "debug off");
    // Both passes use the same log backend. Clearing it makes the line count below belong to the
    // current pass alone.
    log.Clear();
    auto algorithm = FakeIterativeAlgorithm::New();
    algorithm->SetDebug(debug);
    auto recorder = EventRecorder::New();
    algorithm->AddObserver(cvn::events::AlgorithmEvent(), recorder);

    auto registration = algorithm->getRegistration();
    ASSERT_TRUE(registration.IsNotNull());
    auto records = recorder->Records();
    // The notice comes first, followed by the five events of a normal run: initializing, starting,
    // stopped, finalizing and finalized.
    ASSERT_EQ(records.size(), 6u);
    EXPECT_EQ(records[0].name, "AlgorithmEvent");
    EXPECT_EQ(records[0].comment, "Registration is outdated. Redetermine registration.");
    // The notice carries the algorithm as its sender, unlike the life cycle events, whose sender
    // is null.
    EXPECT_EQ(records[0].sender, static_cast<const void *>(algorithm.GetPointer()));
    EXPECT_EQ(records[1].name, "InitializingAlgorithmEvent");

    recorder->Clear();
    EXPECT_EQ(algorithm->getRegistration(), registration);
    EXPECT_TRUE(recorder->Records().empty());

    int outdatedLines = 0;
    for (const auto &record : log.Records())
      if (record.message.find("Registration is outdated. Redetermine registration.") != std::string::npos)
      {
        ++outdatedLines;
        EXPECT_EQ(record.level, vorn::Info);
        // With a start position of 0, rfind matches only at the very beginning of the message. The
        // text stops before the line number, so that number may change freely.
        EXPECT_EQ(record.message.rfind("In Code/Algorithms/Common/include/cvnRegistrationAlgorithm, line ", 0), 0u)
          << record.message;
        EXPECT_NE(record.message.find("\nFakeIterativeAlgorithm ("), std::string::npos) << record.message;
      }
    EXPECT_EQ(outdatedLines, debug ? 1 : 0);
    // Debug mode goes off before the algorithm is released at the end of the pass.
    algorithm->SetDebug(false);
  }
  cvn::core::Logbook::setCurrentPriorityLevel(previousLevel);
}

TEST(IterativeRegistrationAlgorithm, RepresentationsAndInterimArguments)
{
  auto algorithm = FakeIterativeAlgorithm::New();
  auto descriptor = cvn::core::FieldRepresentationDescriptor<3>::New();
  // The modification time shows what counts as a change: a new descriptor raises it, the same
  // descriptor again leaves it alone, and clearing a stored descriptor raises it once more.
  const auto before = algorithm->GetMTime();
  algorithm->setMovingRepresentation(descriptor);
  const auto afterSet = algorithm->GetMTime();
  EXPECT_GT(afterSet, before);
  algorithm->setMovingRepresentation(descriptor);
  EXPECT_EQ(algorithm->GetMTime(), afterSet);
  EXPECT_EQ(algorithm->getMovingRepresentation(), descriptor.GetPointer());
  algorithm->setMovingRepresentation(nullptr);
  EXPECT_GT(algorithm->GetMTime(), afterSet);
  EXPECT_EQ(algorithm->getMovingRepresentation(), nullptr);
  EXPECT_TRUE(algorithm->getCurrentOptimizerValue().empty());

  // Interim requests fall back on the stored representations.
  auto target = cvn::core::FieldRepresentationDescriptor<3>::New();
  auto other = cvn::core::FieldRepresentationDescriptor<3>::New();
  // No representation is stored at this point, since the moving one was cleared above, so the
  // fallback yields null for both.
  algorithm->getInterimRegistration(nullptr, nullptr);
  EXPECT_EQ(algorithm->interimMoving, nullptr);
  EXPECT_EQ(algorithm->interimTarget, nullptr);
  algorithm->setMovingRepresentation(descriptor);
  algorithm->setTargetRepresentation(target);
  algorithm->getInterimRegistration(nullptr, nullptr);
  EXPECT_EQ(algorithm->interimMoving, descriptor.GetPointer());
  EXPECT_EQ(algorithm->interimTarget, target.GetPointer());
  // An explicit argument takes precedence for its own side only: moving becomes other, while
  // target still comes from the stored value.
  algorithm->getInterimRegistration(other, nullptr);
  EXPECT_EQ(algorithm->interimMoving, other.GetPointer());
  EXPECT_EQ(algorithm->interimTarget, target.GetPointer());
  EXPECT_EQ(algorithm->getAlgorithmType(), cvn::algorithm::RegistrationAlgorithmBase::AlgorithmType::Iterative);
}
