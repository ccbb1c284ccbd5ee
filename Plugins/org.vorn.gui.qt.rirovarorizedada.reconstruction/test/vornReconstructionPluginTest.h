/*
 * Loads the plug-ins once and gives each test its own storage, dialogs and views through a
 * harness. Open makes a view current, and the widget helpers search that view only, so it must
 * come first; assigning the view member switches back to an earlier one.
 */
#ifndef vornReconstructionPluginTest_h
#define vornReconstructionPluginTest_h

#include "QvornAbstractView.h"
#include "QvornDataStorageComboBox.h"
#include "vornReconstructionTestData.h"
#include "vornViewTestHarness.h"

#include <QWidget>

#include <itkImage.h>
#include <itkVector.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorn
{
  /** The plug-ins loaded once per process, a harness per test. */
  class ReconstructionPluginTest : public ::testing::Test
  {
  protected:
    static void SetUpTestSuite()
    {
      // Function-local statics: setup runs for every suite built on this fixture, but loading
      // happens once and the loader lives until the process ends.
      static ViewTestHarness loader(false);
      static const int started = loader.LoadPlugins();
      ASSERT_GE(started, 2);
      plugins = &loader.Plugins();
    }

    QvornAbstractView *Open(const char *className)
    {
      view = harness.CreateView(className);
      return view;
    }

    template <class T>
    T *Control(const char *name)
    {
      // A missing widget is reported but null is still returned, so a caller that dereferences it
      // crashes.
      T *widget = harness.GetViewWidget(view)->findChild<T *>(name);
      EXPECT_NE(nullptr, widget) << name;
      return widget;
    }

    // Uses isHidden because isVisible is also false while a parent window is not shown.
    bool Shown(const char *name) { return !Control<QWidget>(name)->isHidden(); }

    /** The direct derivations of a node, by name, in storage order. */
    std::vector<std::string> ChildNames(const DataNode *parent)
    {
      std::vector<std::string> names;
      auto children = harness.GetDataStorage()->GetDerivations(parent, nullptr, true);
      for (auto it = children->Begin(); it != children->End(); ++it)
        names.push_back(it->Value()->GetName());
      return names;
    }

    DataNode::Pointer Child(const DataNode *parent, const std::string &name)
    {
      return harness.GetDataStorage()->GetNamedDerivedNode(name, parent, true);
    }

    unsigned int NodeCount() { return harness.GetDataStorage()->GetAll()->Size(); }

    static ambrel::PluginFramework *plugins;
    ViewTestHarness harness;
    QvornAbstractView *view = nullptr;
  };
} // namespace vorn

#endif
