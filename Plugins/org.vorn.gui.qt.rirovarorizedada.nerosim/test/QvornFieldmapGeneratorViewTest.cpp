// The simulation plug-in's shell and its field-map generator view, offscreen:
// sources placed at the crosshair, edited through the selection, and field
// maps built from them.
#include "QvornAbstractView.h"
#include "QvornDataStorageComboBox.h"
#include "vornRecordingRenderWindowPart.h"
#include "vornViewTestHarness.h"

#include "ambrelExtensionType.h"
#include "vornColorProperty.h"
#include "vornImage.h"
#include "vornImageCast.h"
#include "vornPointSet.h"
#include "vornViewFixtures.h"

#include <QCommandLinkButton>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGroupBox>
#include <QJsonObject>
#include <QLabel>
#include <QPluginLoader>
#include <QResource>

#include <itkImage.h>

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
  // This name is both the resource prefix that Resource() puts in front of each path and the IID
  // the first test expects in the library's metadata, so it has to match the build on both counts.
  const char *const SymbolicName = "org.vorn.gui.qt.rirovarorizedada.nerosim";
  const char *const ClassName = "QvornFieldmapGeneratorView";

  // Reads a file from the plug-in's embedded Qt resources. A path that cannot be opened gives an
  // empty array, so a missing resource shows up as a failed comparison or parse in the calling
  // test.
  QByteArray Resource(const QString &path)
  {
    QFile file(QString(":/") + SymbolicName + "/" + path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  vorn::Point3D P(double x, double y, double z)
  {
    vorn::Point3D p;
    p[0] = x;
    p[1] = y;
    p[2] = z;
    return p;
  }

  class FieldmapView : public ::testing::Test
  {
  protected:
    // The loader is a function-local static, so the plug-ins are started once and stay loaded
    // until the process ends. That keeps the pointer stored in plugins valid for each test of the
    // suite.
    static void SetUpTestSuite()
    {
      static vorn::ViewTestHarness loader(false);
      static const int started = loader.LoadPlugins();
      ASSERT_GE(started, 1);
      plugins = &loader.Plugins();
    }

    // GoogleTest builds a new fixture object per test, so the view, data storage and crosshair
    // start fresh each time. A failed assertion here keeps the test body from running on a null
    // view.
    void SetUp() override
    {
      view = harness.CreateView(ClassName);
      ASSERT_NE(nullptr, view);
    }

    // Finds a widget of the view by object name and type. ASSERT macros cannot be used in a
    // function that returns a value, so a miss is only recorded and null is returned; the callers
    // dereference the result directly.
    template <class T>
    T *Control(const char *name)
    {
      T *widget = harness.GetViewWidget(view)->findChild<T *>(name);
      EXPECT_NE(nullptr, widget) << name;
      return widget;
    }

    /** A 10 x 8 x 6 reference image with the given spacing, origin 0, selected in the view. */
    vorn::DataNode::Pointer Reference(const vorn::Vector3D &spacing, const std::string &name = "t1")
    {
      vorn::Image::Pointer image = vorn::ViewFixtures::Scalars({10, 8, 6});
      // The spacing is set before the node is added and selected, so the view meets the image with
      // its final geometry.
      image->GetGeometry(0)->SetSpacing(spacing);
      auto node = harness.AddNode(image, name);
      Control<QvornDataStorageComboBox>("m_SelectedImageBox")->SetSelectedNode(node);
      return node;
    }

    // Moves the crosshair and then reports it. The two steps are separate calls because setting
    // the position alone does not tell the view about it, which the placement test relies on.
    void MoveCrosshair(const vorn::Point3D &p)
    {
      harness.GetRenderWindowPart()->SetSelectedPosition(p);
      harness.GetRenderWindowPart()->AnnounceSliceChange();
    }

    // Copies the nodes derived from the parent into a vector. Callers index it and take back() as
    // the newest child, so they depend on the storage returning children in the order they were
    // added.
    std::vector<vorn::DataNode::Pointer> Children(const vorn::DataNode *parent)
    {
      std::vector<vorn::DataNode::Pointer> nodes;
      auto children = harness.GetDataStorage()->GetDerivations(parent, nullptr, true);
      for (auto it = children->Begin(); it != children->End(); ++it)
        nodes.push_back(it->Value());
      return nodes;
    }

    static vorn::Vector3D Spacing(double a, double b, double c)
    {
      vorn::Vector3D s;
      s[0] = a;
      s[1] = b;
      s[2] = c;
      return s;
    }

    static ambrel::PluginFramework *plugins;
    vorn::ViewTestHarness harness;
    QvornAbstractView *view = nullptr;
  };
  ambrel::PluginFramework *FieldmapView::plugins = nullptr;
} // namespace

TEST_F(FieldmapView, ShellManifestAndDeclarations)
{
  // QPluginLoader reads the metadata embedded in the library file itself, independent of the
  // framework that started the plug-in.
  const QJsonObject metaData =
      QPluginLoader(vorn::ViewTestHarness::PluginFolder() + "/liborg_vorn_gui_qt_rirovarorizedada_nerosim.so")
          .metaData();
  EXPECT_EQ(SymbolicName, metaData.value("IID").toString());
  EXPECT_EQ("PluginActivator", metaData.value("className").toString());
  ASSERT_TRUE(plugins->GetStartedSymbolicNames().contains(SymbolicName));
  // The manifest is compared as a whole, so header order, the comma without a space and the
  // closing blank line all count.
  EXPECT_EQ("Plugin-SymbolicName: org.vorn.gui.qt.rirovarorizedada.nerosim\nPlugin-Name: Vorn Nerosim\n"
            "Require-Plugin: org.vorn.gui.qt.rirovarorizedada.controls,org.vorn.gui.qt.common\n"
            "Plugin-Version: 1.0.0\n\n",
            QString::fromUtf8(Resource("META-INF/MANIFEST.MF")).toStdString());
  // QFile unpacks compressed resources transparently, so the parse below sees plain XML although
  // the stored data is zlib-compressed.
  EXPECT_EQ(QResource::ZlibCompression, QResource(QString(":/") + SymbolicName + "/plugin.xml").compressionAlgorithm());

  const QByteArray text = Resource("plugin.xml");
  tinyxml2::XMLDocument document;
  ASSERT_EQ(tinyxml2::XML_SUCCESS, document.Parse(text.constData(), static_cast<size_t>(text.size())));
  const auto *views = document.FirstChildElement("plugin")->FirstChildElement("extension");
  const auto *declared = views->FirstChildElement("view");
  // Stops at the matching view or at null after the last one. Each view passed on the way must
  // carry an id, since a std::string cannot be built from a null attribute.
  while (declared != nullptr && std::string(declared->Attribute("id")) != "org.vorn.views.fieldmapgenerator")
    declared = declared->NextSiblingElement("view");
  ASSERT_NE(nullptr, declared);
  EXPECT_STREQ("org.vorn.views.fieldmapgenerator", declared->Attribute("id"));
  EXPECT_STREQ("Fieldmap Generator", declared->Attribute("name"));
  EXPECT_STREQ("Simulated data", declared->Attribute("category"));
  EXPECT_STREQ(ClassName, declared->Attribute("class"));
  EXPECT_STREQ("resources/fieldmap.png", declared->Attribute("icon"));
  EXPECT_FALSE(Resource("resources/fieldmap.png").isEmpty());
  std::vector<std::string> keywords;
  // The keywords are reached by position, as the third extension element; inserting another
  // extension before it would break this lookup.
  for (const auto *k = views->NextSiblingElement("extension")->NextSiblingElement("extension")->FirstChildElement("keyword"); k != nullptr;
       k = k->NextSiblingElement("keyword"))
    keywords.push_back(k->Attribute("label"));
  ASSERT_EQ(24u, keywords.size());
  EXPECT_EQ("diffusion", keywords.front());
  EXPECT_EQ("fourier", keywords.back());
  const QString help = QString::fromUtf8(Resource("resources/help/org_vorn_views_fieldmapgenerator.html"));
  for (const char *statement : {"Place Field Source", "Edit Selected Source", "Add Gradient", "Generate Fieldmap"})
    EXPECT_TRUE(help.contains(statement)) << statement;

  QObject *created = ambrel::ExtensionType::construct(ClassName);
  ASSERT_NE(nullptr, created);
  EXPECT_STREQ(ClassName, created->metaObject()->className());
  ambrel::ExtensionType::destroy(ClassName, created);
}

TEST_F(FieldmapView, FormAndCrosshairLabels)
{
  QWidget *form = harness.GetViewWidget(view);
  EXPECT_EQ("QvornFieldmapGeneratorViewControls", form->objectName());
  EXPECT_EQ(QSize(358, 536), form->size());
  EXPECT_EQ("QvornTemplate", form->windowTitle());
  for (const char *name :
       {"m_xGradientBox", "m_yGradientBox", "m_zGradientBox", "m_xOffsetBox", "m_yOffsetBox", "m_zOffsetBox"})
  {
    auto *box = Control<QDoubleSpinBox>(name);
    EXPECT_EQ(4, box->decimals());
    EXPECT_EQ(-1000.0, box->minimum());
    EXPECT_EQ(1000.0, box->maximum());
  }
  EXPECT_EQ(2, Control<QDoubleSpinBox>("m_SourceVarianceBox")->decimals());
  EXPECT_EQ(999999.0, Control<QDoubleSpinBox>("m_SourceHeightBox")->maximum());

  // Without a reference both labels show "-"; inside the image the index is continuous.
  auto *world = Control<QLabel>("m_WorldPosLabel");
  auto *index = Control<QLabel>("m_IndexLabel");
  MoveCrosshair(P(1, 2, 3));
  EXPECT_EQ("-", world->text());
  Reference(Spacing(2, 2, 2));
  // With origin 0 and spacing 2 the index is the position halved: 4.5 / 2 = 2.25, shown without
  // rounding to a voxel.
  MoveCrosshair(P(3, 4.5, 5));
  EXPECT_EQ("3, 4.5, 5", world->text());
  EXPECT_EQ("1.5, 2.25, 2.5", index->text());
  // The image spans 20 units in x, so 300 is far outside. The world label still follows the
  // crosshair.
  MoveCrosshair(P(300, 4, 5)); // outside: the index keeps its text
  EXPECT_EQ("300, 4, 5", world->text());
  EXPECT_EQ("1.5, 2.25, 2.5", index->text());
  // Choosing an image in the combo box leaves the title alone; it changes once a selection is
  // delivered, even an empty one.
  EXPECT_EQ("Please Select Reference Image", Control<QGroupBox>("m_InputData")->title());
  harness.Select({});
  EXPECT_EQ("Reference Image", Control<QGroupBox>("m_InputData")->title());
}

TEST_F(FieldmapView, SourcesArePlacedAtTheCrosshairWithDefaultsFromTheSpacing)
{
  // No crosshair reported yet: nothing is placed.
  auto first = Reference(Spacing(1, 1, 1), "t0");
  // The position is set without AnnounceSliceChange(), so the view has not heard of it.
  harness.GetRenderWindowPart()->SetSelectedPosition(P(1, 1, 1));
  Control<QCommandLinkButton>("m_PlaceFieldSource")->click();
  EXPECT_TRUE(Children(first).empty());

  struct Case
  {
    vorn::Vector3D spacing;
    float variance;
  };
  // Each expected variance is five times the smallest spacing: in the second case 5 * 0.5 = 2.5,
  // although x has spacing 2.
  const Case cases[] = {{Spacing(1, 1, 2.5), 5.0f}, {Spacing(2, 0.5, 0.5), 2.5f}, {Spacing(1.5, 1.5, 1.5), 7.5f}};
  for (const Case &c : cases)
  {
    // The three references share a name but are separate nodes, so numbering starts at 0 again for
    // each.
    auto reference = Reference(c.spacing, "t1");
    MoveCrosshair(P(2, 1, 1));
    Control<QCommandLinkButton>("m_PlaceFieldSource")->click();
    Control<QCommandLinkButton>("m_PlaceFieldSource")->click();
    const auto sources = Children(reference);
    ASSERT_EQ(2u, sources.size());
    EXPECT_EQ("FieldSource_0", sources[0]->GetName());
    EXPECT_EQ("FieldSource_1", sources[1]->GetName());
    // The start values differ from the expected colour, so an array left unwritten would fail the
    // checks.
    float variance = 0, rgb[3] = {1, 1, 0};
    ASSERT_TRUE(sources[0]->GetFloatProperty("pointsize", variance));
    EXPECT_EQ(c.variance, variance);
    ASSERT_TRUE(sources[0]->GetColor(rgb));
    EXPECT_EQ(0.0f, rgb[0]);
    EXPECT_EQ(1.0f, rgb[2]);
    vorn::Point3D at;
    ASSERT_TRUE(dynamic_cast<vorn::PointSet *>(sources[0]->GetData())->GetPointIfExists(0, &at, 0));
    EXPECT_EQ(P(2, 1, 1), at);
    bool visible = false;
    EXPECT_TRUE(sources[0]->GetBoolProperty("visible", visible) && visible);
  }
  // Any child counts for the number; outside the image nothing is placed.
  auto reference = Reference(Spacing(1, 1, 1), "t2");
  harness.AddNode(vorn::ViewFixtures::Scalars({2, 2, 2}), "other", reference);
  MoveCrosshair(P(1, 1, 1));
  Control<QCommandLinkButton>("m_PlaceFieldSource")->click();
  // The number is the count of existing children: the one image gives 1, and no FieldSource_0
  // exists.
  EXPECT_EQ("FieldSource_1", Children(reference).back()->GetName());
  MoveCrosshair(P(-50, 1, 1));
  Control<QCommandLinkButton>("m_PlaceFieldSource")->click();
  EXPECT_EQ(2u, Children(reference).size());
}

TEST_F(FieldmapView, TheSelectionChoosesTheEditedSource)
{
  auto reference = Reference(Spacing(1, 1, 1));
  MoveCrosshair(P(1, 1, 1));
  Control<QCommandLinkButton>("m_PlaceFieldSource")->click();
  Control<QCommandLinkButton>("m_PlaceFieldSource")->click();
  const auto sources = Children(reference);
  // 0.6875 has more digits than the two-decimal box can hold, which makes the rounding to 0.69
  // visible.
  sources[1]->SetFloatProperty("pointsize", 0.6875f);
  sources[1]->SetProperty("color", vorn::ColorProperty::New(0.0f, 0.0f, 0.25f));

  // Two sources: the later one is edited; the box's rounding is written back.
  harness.Select({sources[0], sources[1]});
  EXPECT_EQ("FieldSource_1", Control<QLabel>("m_SourceNameLabel")->text());
  EXPECT_DOUBLE_EQ(0.69, Control<QDoubleSpinBox>("m_SourceVarianceBox")->value());
  // Height is the blue component times 100: 0.25 reads as 25, and setting 50 below stores 0.5.
  EXPECT_DOUBLE_EQ(25.0, Control<QDoubleSpinBox>("m_SourceHeightBox")->value());
  float variance = 0;
  sources[1]->GetFloatProperty("pointsize", variance);
  EXPECT_FLOAT_EQ(0.69f, variance);
  Control<QDoubleSpinBox>("m_SourceHeightBox")->setValue(50);
  float rgb[3];
  sources[1]->GetColor(rgb);
  EXPECT_FLOAT_EQ(0.5f, rgb[2]);

  // A selection without a point set: nothing is edited any more.
  harness.Select({reference});
  Control<QDoubleSpinBox>("m_SourceVarianceBox")->setValue(9);
  sources[1]->GetFloatProperty("pointsize", variance);
  EXPECT_FLOAT_EQ(0.69f, variance);
  // The label keeps the last name, so it does not show whether a source is still being edited.
  EXPECT_EQ("FieldSource_1", Control<QLabel>("m_SourceNameLabel")->text());
}

TEST_F(FieldmapView, FieldMapsOfTheGradientAndTheSources)
{
  auto reference = Reference(Spacing(2, 2, 2), "t1");
  auto *generate = Control<QCommandLinkButton>("m_GenerateFieldmap");
  // The linear part alone: gradient (1, 0, 0), offsets 0.5 each.
  Control<QDoubleSpinBox>("m_xGradientBox")->setValue(1);
  for (const char *name : {"m_xOffsetBox", "m_yOffsetBox", "m_zOffsetBox"})
    Control<QDoubleSpinBox>(name)->setValue(0.5);
  generate->click();
  auto map = harness.GetDataStorage()->GetNamedNode("t1_Fieldmap");
  ASSERT_NE(nullptr, map);
  // Since maps are not children of the reference, Children(reference).back() further down still
  // yields the placed source.
  EXPECT_EQ(0u, harness.GetDataStorage()->GetSources(map)->Size()); // top level
  itk::Image<double, 3>::Pointer values;
  vorn::CastToItkImage(dynamic_cast<vorn::Image *>(map->GetData()), values);
  // The gradient multiplies the voxel index, not the world position: 3 * 1 + 3 * 0.5 = 4.5, where
  // world x = 6 would give 7.5.
  EXPECT_DOUBLE_EQ(4.5, values->GetPixel({{3, 7, 5}}));
  EXPECT_EQ(2.0, values->GetSpacing()[0]);

  // One source at voxel (2, 0, 0) (world (4, 0, 0)), height 100 and variance 2; no gradient.
  for (const char *name : {"m_xGradientBox", "m_xOffsetBox", "m_yOffsetBox", "m_zOffsetBox"})
    Control<QDoubleSpinBox>(name)->setValue(0);
  MoveCrosshair(P(4, 0, 0));
  Control<QCommandLinkButton>("m_PlaceFieldSource")->click();
  // Replaces the default of 5 * 2 = 10 directly on the node, with no selection involved; the
  // generator picks the value up on the click.
  Children(reference).back()->SetFloatProperty("pointsize", 2.0f);
  generate->click();
  // Both maps have the same name, so a lookup by name cannot tell them apart; the scan collects
  // both and takes the second as the newer.
  auto maps = harness.GetDataStorage()->GetAll();
  std::vector<vorn::DataNode::Pointer> named;
  for (auto it = maps->Begin(); it != maps->End(); ++it)
    if (it->Value()->GetName() == "t1_Fieldmap")
      named.push_back(it->Value());
  ASSERT_EQ(2u, named.size()); // the first map stays
  vorn::CastToItkImage(dynamic_cast<vorn::Image *>(named[1]->GetData()), values);
  EXPECT_NEAR(100.0, values->GetPixel({{2, 0, 0}}), 1e-9);
  // The neighbouring voxel is 2 world units away, so distance squared over twice the variance is 4
  // / (2 * 2) = 1. Counting distance in voxels would give exp(-0.25) instead.
  EXPECT_NEAR(100.0 * std::exp(-1.0), values->GetPixel({{3, 0, 0}}), 1e-9);
}
