/*
 * Fixture for view tests that loads the plug-ins once and gives each test its own harness. A test
 * calls Open first, because Control and Shown look widgets up in the view it stores.
 */
#ifndef vornDenoisingPluginTest_h
#define vornDenoisingPluginTest_h

#include "QvornAbstractView.h"
#include "vornViewTestHarness.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace vorn
{
  /** The plug-ins loaded once per process, a harness per test. */
  class DenoisingPluginTest : public ::testing::Test
  {
  protected:
    static void SetUpTestSuite()
    {
      // Function-local statics keep the loader alive until the process ends, so the plugins
      // pointer stays valid across suites.
      static ViewTestHarness loader(false);
      static const int started = loader.LoadPlugins();
      ASSERT_GE(started, 2);
      plugins = &loader.Plugins();
    }

    QvornAbstractView *Open()
    {
      view = harness.CreateView("QvornDenoisingView");
      return view;
    }

    template <class T>
    T *Control(const char *name)
    {
      T *widget = harness.GetViewWidget(view)->findChild<T *>(name);
      EXPECT_NE(nullptr, widget) << name;
      return widget;
    }

    bool Shown(const char *name) { return !Control<QWidget>(name)->isHidden(); }

    static inline ambrel::PluginFramework *plugins = nullptr;
    ViewTestHarness harness;
    QvornAbstractView *view = nullptr;
  };
} // namespace vorn

#endif
