#ifndef vornRegistrationPluginTest_h
#define vornRegistrationPluginTest_h

#include "QvornAbstractView.h"
#include "vornViewTestHarness.h"

#include "vornDataNode.h"
#include "vornImage.h"

#include <QWidget>

#include <itkImage.h>

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace vorn
{
  /** The plug-ins loaded once per process, a harness per test. */
  class RegistrationPluginTest : public ::testing::Test
  {
  protected:
    static void SetUpTestSuite()
    {
      static ViewTestHarness loader(false);
      static const int started = loader.LoadPlugins();
      ASSERT_GE(started, 2);
      plugins = &loader.Plugins();
    }

    QvornAbstractView *Open(const char *className)
    {
      view = harness.CreateView(className);
      EXPECT_NE(nullptr, view) << className;
      return view;
    }

    template <class T>
    T *Control(const char *name)
    {
      T *widget = harness.GetViewWidget(view)->findChild<T *>(name);
      EXPECT_NE(nullptr, widget) << name;
      return widget;
    }

    /** The direct derivations of a node, by name, in storage order. */
    std::vector<std::string> ChildNames(const DataNode *parent)
    {
      std::vector<std::string> names;
      auto children = harness.GetDataStorage()->GetDerivations(parent, nullptr, true);
      for (auto it = children->Begin(); it != children->End(); ++it)
        names.push_back(it->Value()->GetName());
      return names;
    }

    DataNode::Pointer Named(const std::string &name)
    {
      return harness.GetDataStorage()->GetNamedNode(name);
    }

    unsigned int NodeCount() { return harness.GetDataStorage()->GetAll()->Size(); }

    /** A node without a "name" property. */
    DataNode::Pointer AddUnnamed(BaseData *data, DataNode *parent = nullptr)
    {
      auto node = DataNode::New();
      node->SetData(data);
      harness.GetDataStorage()->Add(node, parent);
      return node;
    }

    static ambrel::PluginFramework *plugins;
    ViewTestHarness harness;
    QvornAbstractView *view = nullptr;
  };

  namespace testing
  {
    /** A float image on a grid centred on the registration phantom, voxel = value(world point). */
    Image::Pointer PhantomImage(const std::array<unsigned int, 3> &size,
                                const std::function<double(const itk::Point<double, 3> &)> &value);
    /** A 3-D image with two short components: an image that is no DWI and no scalar image. */
    Image::Pointer TwoComponentImage();
    /** Normalised cross-correlation of two float images of one grid. */
    double NormalisedCorrelation(const Image *a, const Image *b);
  } // namespace testing
} // namespace vorn

#endif
