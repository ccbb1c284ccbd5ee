// The Nerosim view driven offscreen through the view harness: the plug-ins
// are loaded once per process, each test gets a view of its own.
#ifndef vornNerosimViewTest_h
#define vornNerosimViewTest_h

#include "QvornAbstractView.h"
#include "QvornDataStorageComboBoxWithSelectNone.h"
#include "vornViewTestHarness.h"

#include "vornNerosimParameters.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCommandLinkButton>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTextEdit>
#include <QThread>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorn
{
  // Fixture for tests of the Nerosim view. The plug-ins are shared by the whole process, while
  // harness and view are members and so new for each test. The view is known here just as a
  // QvornAbstractView, so its own functions are reached by name through the meta-object system and
  // its widgets by object name.
  class NerosimViewTest : public ::testing::Test
  {
  protected:
    static void SetUpTestSuite()
    {
      // Function-local statics are initialized once, however many suites derive from this fixture,
      // and the loader lives until the process ends, which keeps the plugins pointer valid.
      static vorn::ViewTestHarness loader(false);
      static const int started = loader.LoadPlugins();
      ASSERT_GE(started, 1);
      plugins = &loader.Plugins();
    }

    void SetUp() override
    {
      view = harness.CreateView("QvornNerosimView");
      // A fatal failure here makes GoogleTest skip the test body, so tests may use the view
      // without checking it.
      ASSERT_NE(nullptr, view);
    }

    QWidget *Form() { return harness.GetViewWidget(view); }

    template <class T>
    T *Control(const char *name)
    {
      // The search goes through all levels below the form. A missing widget is reported as a
      // non-fatal failure and comes back as null.
      T *widget = Form()->findChild<T *>(name);
      EXPECT_NE(nullptr, widget) << name;
      return widget;
    }

    /** A box inside a model panel, e.g. Panel<QSpinBox>("m_DotWidget1", "m_T1box"). */
    template <class T>
    T *Panel(const char *panel, const char *name)
    {
      // The search is limited to the panel, so a box name that occurs in several panels gives the
      // box of the panel asked for.
      QWidget *widget = Control<QWidget>(panel);
      T *box = widget ? widget->findChild<T *>(name) : nullptr;
      EXPECT_NE(nullptr, box) << panel << "/" << name;
      return box;
    }

    QvornDataStorageComboBox *Selector(const char *name) { return Control<QvornDataStorageComboBox>(name); }

    /** Reads the form into the view's parameter set; false when that threw. */
    bool Update()
    {
      try
      {
        // View and test share a thread, so this is a direct call and an exception reaches the
        // catch below. The result is also false if no such method can be invoked.
        return QMetaObject::invokeMethod(view, "UpdateParametersFromGui");
      }
      catch (...)
      {
        return false;
      }
    }

    const NerosimParameters &Parameters()
    {
      // The address travels as an integer through the meta-call. The returned reference is to the
      // view's own object, not a snapshot, so a later Update() shows through it.
      quintptr address = 0;
      QMetaObject::invokeMethod(view, "ParametersAddress", Q_RETURN_ARG(quintptr, address));
      return *reinterpret_cast<const NerosimParameters *>(address);
    }

    void SaveParametersToFile(const QString &name)
    {
      QMetaObject::invokeMethod(view, "SaveParametersToFile", Q_ARG(QString, name));
    }

    bool Running()
    {
      bool running = false;
      QMetaObject::invokeMethod(view, "IsSimulationRunning", Q_RETURN_ARG(bool, running));
      return running;
    }

    QThread *Thread() { return view->findChild<QThread *>("m_Thread"); }

    /** Presses "Start Simulation" and, when a run starts, waits for it and for the results step. */
    bool StartAndWait(int timeoutMs = 120000)
    {
      // The spy must exist before the click, or a run that ends quickly would go unnoticed.
      QSignalSpy finished(Thread(), &QThread::finished);
      Control<QCommandLinkButton>("m_GenerateImageButton")->click();
      // Neither running nor finished means that the click started no run.
      if (!Running() && finished.count() == 0)
        return false;
      if (finished.count() == 0 && !finished.wait(timeoutMs))
        return false;
      // The finished signal can arrive before work queued behind it, so some rounds of the event
      // loop let the results step happen.
      for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
      return true;
    }

    std::vector<DataNode::Pointer> Children(const DataNode *parent)
    {
      std::vector<DataNode::Pointer> nodes;
      auto children = harness.GetDataStorage()->GetDerivations(parent, nullptr, true);
      for (auto it = children->Begin(); it != children->End(); ++it)
        nodes.push_back(it->Value());
      return nodes;
    }

    std::vector<std::string> Names(const std::vector<DataNode::Pointer> &nodes)
    {
      std::vector<std::string> names;
      for (const auto &node : nodes)
        names.push_back(node->GetName());
      return names;
    }

    static inline ambrel::PluginFramework *plugins = nullptr;
    vorn::ViewTestHarness harness;
    QvornAbstractView *view = nullptr;
  };
} // namespace vorn

#endif
