#ifndef vornStreamlineViewTest_h
#define vornStreamlineViewTest_h

// The fixture of the streamline tractography view tests: the plug-in loaded
// once, a fresh harness and view per test, small images built in code.
#include "QvornStreamlineTrackingView.h"
#include "vornViewFixtures.h"
#include "vornViewTestHarness.h"

#include "vornDataStorage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCommandLinkButton>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMetaObject>
#include <QSpinBox>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <string>

namespace vorn
{
  namespace testing
  {
    class StreamlineViewTest : public ::testing::Test
    {
    protected:
      explicit StreamlineViewTest(bool withRenderWindowPart = true) : harness(withRenderWindowPart) {}

      static void SetUpTestSuite()
      {
        static vorn::ViewTestHarness loader(false);
        static const int started = loader.LoadPlugins();
        ASSERT_GE(started, 1);
      }

      void SetUp() override
      {
        base = harness.CreateView("QvornStreamlineTrackingView");
        ASSERT_NE(nullptr, base);
        // The harness made the view from the class registered under this name.
        view = static_cast<QvornStreamlineTrackingView *>(base);
      }

      template <class T>
      T *Control(const char *name)
      {
        T *widget = harness.GetViewWidget(base)->findChild<T *>(name);
        EXPECT_NE(nullptr, widget) << name;
        return widget;
      }
      QSpinBox *Spin(const char *name) { return Control<QSpinBox>(name); }
      QDoubleSpinBox *Double(const char *name) { return Control<QDoubleSpinBox>(name); }
      QCheckBox *Check(const char *name) { return Control<QCheckBox>(name); }
      QComboBox *Combo(const char *name) { return Control<QComboBox>(name); }

      /** Runs a slot of the view by name, as a signal would. */
      void Invoke(const char *slot) { ASSERT_TRUE(QMetaObject::invokeMethod(base, slot)) << slot; }
      void Start() { this->Invoke("DoFiberTracking"); }
      bool WaitIdle(int milliseconds = 120000)
      {
        return QTest::qWaitFor([&]() { return !view->IsTrackingRunning(); }, milliseconds);
      }

      /** Tensors along x in a 30 x 5 x 5 grid (streamlines of 29 mm at spacing 1). */
      vorn::DataNode::Pointer AddTensors(const std::string &name = "dti", DataNode *parent = nullptr)
      {
        return harness.AddNode(ViewFixtures::Tensors({{30, 5, 5}}), name, parent);
      }
      vorn::DataNode::Pointer AddPeaks(const std::string &name = "peaks")
      {
        return harness.AddNode(ViewFixtures::Peaks({{30, 5, 5}}), name);
      }
      vorn::DataNode::Pointer AddOdfs(const std::string &name = "odf")
      {
        return harness.AddNode(ViewFixtures::Odfs({{30, 5, 5}}), name);
      }

      /** The nodes of the storage with that name. */
      std::vector<vorn::DataNode::Pointer> Named(const std::string &name) const
      {
        std::vector<vorn::DataNode::Pointer> found;
        const auto all = harness.GetDataStorage()->GetAll();
        for (const auto &node : *all)
          if (node->GetName() == name)
            found.push_back(node);
        return found;
      }

      QStringList Texts(const QString &kind) const
      {
        QStringList texts;
        for (const auto &call : const_cast<vorn::ViewTestHarness &>(harness).Dialogs().CallsOf(kind))
          texts << call.title + ": " + call.text;
        return texts;
      }

      vorn::ViewTestHarness harness;
      QvornAbstractView *base = nullptr;
      QvornStreamlineTrackingView *view = nullptr;
    };
  } // namespace testing
} // namespace vorn

#endif
