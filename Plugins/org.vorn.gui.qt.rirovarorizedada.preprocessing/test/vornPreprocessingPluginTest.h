#ifndef vornPreprocessingPluginTest_h
#define vornPreprocessingPluginTest_h

#include "QvornAbstractView.h"
#include "QvornDataStorageComboBox.h"
#include "vornImage.h"
#include "vornPreprocessingTestData.h"

#include <itkImage.h>
#include <itkVectorImage.h>
#include "vornViewTestHarness.h"

#include <QAbstractButton>
#include <QSpinBox>
#include <QWidget>

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace vorn
{
  inline Image *GetImageOf(const DataNode *node)
  {
    return node == nullptr ? nullptr : dynamic_cast<Image *>(node->GetData());
  }

  /** The plug-ins loaded once per process; a harness and a preprocessing view per test. */
  class PreprocessingPluginTest : public ::testing::Test
  {
  protected:
    static void SetUpTestSuite()
    {
      static ViewTestHarness loader(false);
      static const int started = loader.LoadPlugins();
      ASSERT_GE(started, 1);
      plugins = &loader.Plugins();
    }

    void SetUp() override
    {
      view = harness.CreateView("QvornPreprocessingView");
      ASSERT_NE(nullptr, view);
    }

    template <class T>
    T *Control(const char *name)
    {
      T *widget = harness.GetViewWidget(view)->findChild<T *>(name);
      EXPECT_NE(nullptr, widget) << name;
      return widget;
    }

    /** Adds the image and picks it in the view's chooser. */
    DataNode::Pointer Pick(Image *image, const std::string &name)
    {
      DataNode::Pointer node = harness.AddNode(image, name);
      Choose(node);
      return node;
    }

    void Choose(const DataNode *node, const char *box = "m_SelctedImageComboBox")
    {
      Control<QvornDataStorageComboBox>(box)->SetSelectedNode(node);
    }

    /** Clicks the button (enabled or not: the slot runs either way). */
    void Click(const char *button)
    {
      ASSERT_TRUE(QMetaObject::invokeMethod(Control<QAbstractButton>(button), "clicked", Q_ARG(bool, false)));
    }

    std::vector<std::string> ChildNames(const DataNode *parent)
    {
      std::vector<std::string> names;
      auto children = harness.GetDataStorage()->GetDerivations(parent, nullptr, true);
      for (auto it = children->Begin(); it != children->End(); ++it)
        names.push_back(it->Value()->GetName());
      return names;
    }

    /** The image of the direct child of that name, or null. */
    Image *ChildImage(const DataNode *parent, const std::string &name)
    {
      DataNode::Pointer node = harness.GetDataStorage()->GetNamedDerivedNode(name, parent, true);
      return node.IsNull() ? nullptr : dynamic_cast<Image *>(node->GetData());
    }

    /** x start, x end, y start, y end, z start, z end. */
    void SetCrop(const std::array<int, 6> &values)
    {
      const char *names[6] = {"m_XstartBox", "m_XendBox", "m_YstartBox", "m_YendBox", "m_ZstartBox", "m_ZendBox"};
      for (unsigned int i = 0; i < 6; ++i)
        Control<QSpinBox>(names[i])->setValue(values[i]);
    }

    unsigned int NodeCount() { return harness.GetDataStorage()->GetAll()->Size(); }

    /** The dialog calls, as "kind|title|text". */
    std::vector<std::string> Dialogs()
    {
      std::vector<std::string> calls;
      for (const auto &call : harness.Dialogs().calls)
        calls.push_back((call.kind + "|" + call.title + "|" + call.text).toStdString());
      return calls;
    }

    static ambrel::PluginFramework *plugins;
    ViewTestHarness harness;
    QvornAbstractView *view = nullptr;
  };
} // namespace vorn

#endif
