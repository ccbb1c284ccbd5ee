// The slot guard, the job runner and the site's calls into views.
#include "QvornAbstractView.h"
#include "QvornJobRunner.h"
#include "QvornSlotGuard.h"
#include "vornILifecycleAwarePart.h"
#include "vornProgressBar.h"
#include "vornProgressBarImplementation.h"
#include "vornViewTestHarness.h"

#include "vornException.h"
#include "vornTestCapturingLogBackend.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace
{
  /** Keeps the fraction done after each call. */
  class ProgressRecorder : public vorn::ProgressBarImplementation
  {
  public:
    // The bar is handed a plain pointer to this object, so registration must last exactly as long
    // as the object does. The destructor takes the pointer back before the stack frame that holds
    // the recorder is gone.
    ProgressRecorder() { vorn::ProgressBar::GetInstance()->RegisterImplementationInstance(this); }
    ~ProgressRecorder() override { vorn::ProgressBar::GetInstance()->UnregisterImplementationInstance(this); }
    void AddStepsToDo(unsigned int steps) override { total += steps; }
    void Progress(unsigned int steps) override
    {
      done += steps;
      // The cast forces floating-point division, so 25 of 100 steps gives 0.25 and not 0. Progress
      // that arrives before any AddStepsToDo has a total of zero and is recorded as 0 instead of
      // dividing by it.
      fractions.push_back(total ? double(done) / total : 0);
    }
    // The history in fractions survives a reset, so a test can still read it once the counters are
    // back at zero.
    void Reset() override { total = done = 0; }
    void SetPercentageVisible(bool) override {}
    unsigned int total = 0, done = 0;
    std::vector<double> fractions;
  };

  class ProbeView : public QvornAbstractView, public vorn::ILifecycleAwarePart
  {
  public:
    void CreateQtPartControl(QWidget *) override {}
    void SetFocus() override {}
    void OnSelectionChanged(ambrel::SmartPointer<ambrel::IWorkbenchPart>,
                            const QList<vorn::DataNode::Pointer> &nodes) override
    {
      // The count is stored before anything can throw, so a failing call still leaves its entry
      // for the test to check.
      selections << nodes.size();
      auto extra = vorn::DataNode::New();
      this->GetDataStorage()->Add(extra); // added, then the slot fails
      if (throwOnSelection)
        throw std::runtime_error("selection went wrong");
    }
    // Names are copied out of the node, so the lists stay readable after the node has been
    // removed.
    void NodeAdded(const vorn::DataNode *node) override { added << QString::fromStdString(node->GetName()); }
    void NodeRemoved(const vorn::DataNode *node) override { removed << QString::fromStdString(node->GetName()); }
    void OnPartActivated() override { lifecycle << "activated"; }
    void OnPartDeactivated() override { lifecycle << "deactivated"; }
    void OnPartVisible() override { lifecycle << "visible"; }
    void OnPartHidden() override { lifecycle << "hidden"; }
    bool throwOnSelection = false;
    QList<int> selections;
    QStringList added, removed, lifecycle;
  };
} // namespace

TEST(SlotGuard, ReportsAndRemovesWhatTheSlotAdded)
{
  vorn::ViewTestHarness harness;
  vorn::testing::CapturingLogBackend log;
  auto storage = harness.GetDataStorage();
  // This node exists before any guarded slot runs, which lets the count below show that the
  // rollback spares what was already there.
  auto kept = harness.AddNode(nullptr, "kept");

  struct Case
  {
    std::function<void()> fail;
    QString description;
  };
  // One case for each kind of exception: the library's own, a standard one and a thrown int. The
  // int carries no message, so a fixed text is expected in its place.
  const std::vector<Case> cases{
    {[]() { vornThrow() << "Reconstruction failed: no gradients"; }, "Reconstruction failed: no gradients"},
    {[]() { throw std::runtime_error("out of range"); }, "out of range"},
    {[]() { throw 42; }, "An unknown error occurred."}};
  for (const Case &c : cases)
  {
    log.Clear();
    harness.Dialogs().calls.clear();
    // The three texts go to different places: the first names the function in the log record, the
    // second is the dialog title, and the exception's message becomes the dialog text. Passing the
    // storage lets the guard undo the slot's additions.
    const bool ok = QvornSlotGuard::Run(
      "StartReconstruction",
      "Reconstruction not possible:",
      [&]()
      {
        storage->Add(vorn::DataNode::New());
        storage->Add(vorn::DataNode::New());
        c.fail();
      },
      storage);
    EXPECT_FALSE(ok);
    // One kept node plus two added makes three, and the rollback must bring it back to one. A
    // leftover would also upset the count in the following cases, as they share the storage.
    EXPECT_EQ(1u, storage->GetAll()->size()) << c.description.toStdString();
    // An assertion that stops the test, because the next lines index the first entry.
    ASSERT_EQ(1, harness.Dialogs().calls.size());
    EXPECT_EQ("Information", harness.Dialogs().calls[0].kind);
    EXPECT_EQ("Reconstruction not possible:", harness.Dialogs().calls[0].title);
    EXPECT_EQ(c.description, harness.Dialogs().calls[0].text);
    const auto records = log.Records();
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ(vorn::Info, records[0].level);
    EXPECT_EQ("StartReconstruction", records[0].functionName);
  }
  // Success: nothing reported, the added node stays.
  harness.Dialogs().calls.clear();
  EXPECT_TRUE(QvornSlotGuard::Run("Fine", "t", [&]() { storage->Add(vorn::DataNode::New()); }, storage));
  EXPECT_EQ(2u, storage->GetAll()->size());
  EXPECT_TRUE(harness.Dialogs().calls.isEmpty());
}

TEST(ViewSite, DeliversSelectionStorageEventsAndLifecycleGuarded)
{
  vorn::ViewTestHarness harness;
  ProbeView view;
  view.SetSite(harness.GetSite());
  auto a = harness.AddNode(nullptr, "a");
  auto b = harness.AddNode(nullptr, "b");
  harness.GetDataStorage()->Remove(b);
  // Compared before the selection below, whose slot adds a further node that could show up in
  // these lists too.
  EXPECT_EQ((QStringList{"a", "b"}), view.added);
  EXPECT_EQ((QStringList{"b"}), view.removed);

  view.throwOnSelection = true;
  // The view throws inside this call, yet Select returns normally. The single dialog shows that
  // the exception was caught on the way.
  harness.Select({a});
  EXPECT_TRUE(a->IsSelected());
  EXPECT_EQ(QList<int>{1}, view.selections);
  EXPECT_EQ(1u, harness.GetDataStorage()->GetAll()->size()); // the node the failing slot added is gone
  ASSERT_EQ(1, harness.Dialogs().calls.size());
  EXPECT_EQ("selection went wrong", harness.Dialogs().calls[0].text);

  // The view is still set to throw here, so only the node's selected flag is checked and the
  // dialogs are not counted again.
  harness.Select({});
  EXPECT_FALSE(a->IsSelected());
  harness.Activate(&view);
  harness.Show(&view);
  harness.Hide(&view);
  harness.Deactivate(&view);
  EXPECT_EQ((QStringList{"activated", "visible", "hidden", "deactivated"}), view.lifecycle);
  EXPECT_EQ(harness.GetRenderWindowPart(), view.GetRenderWindowPart());
  view.RequestRenderWindowUpdate(0);
  EXPECT_EQ(1, harness.GetRenderWindowPart()->GetUpdateRequests(0));
  view.SetSite(nullptr);
}

TEST(JobRunner, StaysResponsiveReportsProgressAndRethrows)
{
  vorn::ViewTestHarness harness;
  ProgressRecorder progress;
  QCoreApplication::processEvents();
  QPushButton busy;
  int ticks = 0;
  // The timer can tick only while events are processed in this thread, so ticks counted during Run
  // show that the wait does not block the GUI.
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&]() { ++ticks; });
  timer.start(10);
  bool enabledDuringWork = true;
  // The work sleeps for at least 30 x 10 = 300 ms, so a shot at 150 ms lands while it is running.
  // The flag starts as true, so a shot that never fires fails the test as well.
  QTimer::singleShot(150, [&]() { enabledDuringWork = busy.isEnabled(); });
  QvornJobRunner::Run(&busy,
                      "Working",
                      [](const QvornJobRunner::ProgressFunction &report)
                      {
                        for (int i = 1; i <= 30; ++i)
                        {
                          std::this_thread::sleep_for(std::chrono::milliseconds(10));
                          // Dividing by 30.0 keeps the fraction, and the last step reports exactly
                          // 30 / 30.0 = 1.0.
                          report(i / 30.0);
                        }
                      });
  timer.stop();
  // Handles events still queued when Run returned, before the recorded values are read.
  QCoreApplication::processEvents();
  // About 30 ticks fit into 300 ms, so asking for more than 5 leaves room for a slow machine.
  EXPECT_GT(ticks, 5);
  EXPECT_FALSE(enabledDuringWork);
  EXPECT_TRUE(busy.isEnabled());
  ASSERT_FALSE(progress.fractions.empty());
  // Equal neighbours are accepted, since a call with zero steps repeats the previous fraction.
  for (std::size_t i = 1; i < progress.fractions.size(); ++i)
    EXPECT_LE(progress.fractions[i - 1], progress.fractions[i]);
  EXPECT_DOUBLE_EQ(1.0, progress.fractions.back());

  // The work's exception reaches the guard around the slot, in the GUI thread.
  const bool ok = QvornSlotGuard::Run("Run",
                                      "Job failed:",
                                      [&]()
                                      {
                                        QvornJobRunner::Run(&busy,
                                                            "Failing",
                                                            [](const QvornJobRunner::ProgressFunction &)
                                                            { vornThrow() << "no memory for the result"; });
                                      });
  EXPECT_FALSE(ok);
  ASSERT_EQ(1, harness.Dialogs().calls.size());
  EXPECT_EQ("no memory for the result", harness.Dialogs().calls[0].text);
  // The same button is used again, so this shows that it is enabled after a failure as well as
  // after success.
  EXPECT_TRUE(busy.isEnabled());
}

TEST(ViewSite, ANodeOnItsWayOutIsNoLongerHeldAndResultNamesStayApart)
{
  vorn::ViewTestHarness harness;
  ProbeView view;
  view.SetSite(harness.GetSite());
  auto a = harness.AddNode(nullptr, "a");
  // The two names occupy the first two candidates for "a", which the naming checks at the end rely
  // on.
  auto b = harness.AddNode(nullptr, "a_2");
  EXPECT_TRUE(view.IsInDataStorage(a));

  // A listener that runs after the site's (as the data manager's does) and
  // asks about the node the storage is removing: it is still in the
  // storage, but no longer held.
  QList<bool> heldDuringRemoval;
  // The lambda holds references to locals of this test, so the tag is kept and the listener
  // removed as soon as the one removal is done.
  const unsigned long tag = harness.GetDataStorage()->AddNodeRemovedListener(
    [&](const vorn::DataNode *node)
    {
      // Each removal appends three answers: whether the storage still has the node, whether the
      // view still holds it, and whether the untouched node is still held. Removing b must give
      // true, false, true.
      heldDuringRemoval << harness.GetDataStorage()->Exists(node) << view.IsInDataStorage(node)
                        << view.IsInDataStorage(a);
    });
  harness.GetDataStorage()->Remove(b);
  harness.GetDataStorage()->RemoveNodeListener(tag);
  EXPECT_EQ((QList<bool>{true, false, true}), heldDuringRemoval);
  EXPECT_FALSE(view.IsInDataStorage(b));
  // Being marked as on its way out must not stick to a node: adding the same one again makes it
  // held once more.
  harness.GetDataStorage()->Add(b);
  EXPECT_TRUE(view.IsInDataStorage(b)) << "added again";

  // Names of new results: the first free of name, name_2, name_3 ...
  const std::vector<std::pair<std::string, std::string>> names{{"a", "a_3"}, {"a_2", "a_2_2"}, {"c", "c"}};
  // "a" and "a_2" are taken, so "a" becomes "a_3". A suffix already in the name is not counted up:
  // "a_2" is treated as a whole and becomes "a_2_2". A free name such as "c" is returned
  // unchanged.
  for (const auto &name : names)
    EXPECT_EQ(name.second, view.UniqueNodeName(name.first)) << name.first;
  harness.GetDataStorage()->Remove(b);
  // With b gone its name is free again, and the lowest free number is used.
  EXPECT_EQ("a_2", view.UniqueNodeName("a"));
  view.SetSite(nullptr);
}
