// The controls plug-in loaded through the view test harness.
#include "QvornAbstractView.h"
#include "QvornNodeDescriptorManager.h"
#include "ambrelExtensionType.h"
#include "ambrelIPerspectiveFactory.h"
#include "ambrelIPluginActivator.h"
#include "ambrelPluginContext.h"
#include "ambrelPageLayoutRecorder.h"
#include "vornViewFixtures.h"
#include "vornViewTestHarness.h"

#include "vornDiffusionPropertyHelper.h"
#include "vornImageCast.h"
#include "vornBaseRenderer.h"
#include "vornClippingProperty.h"
#include "vornIntProperty.h"
#include "vornPlaneGeometry.h"
#include "vornRenderWindow.h"
#include "vornSliceNavigationController.h"
#include "vornOdfNormalizationMethodProperty.h"
#include "vornPlanarCircle.h"
#include "vornPlanarFigureInteractor.h"
#include "vornResliceMethodProperty.h"
#include "vornTestCapturingLogBackend.h"

#include <QAbstractButton>
#include <QFile>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMenu>
#include <QPluginLoader>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>

#include <itkImage.h>
#include <vtkUnsignedCharArray.h>
#include <vtkMatrix4x4.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>

#include <array>
#include <cmath>

#include <gtest/gtest.h>

#include <QSignalBlocker>

namespace
{
  const char *const ViewClass = "QvornControlVisualizationPropertiesView";

  /** The harness with the plug-in loaded (once per process) and a view. */
  class ControlsPlugin : public ::testing::Test
  {
  protected:
    // Both statics are initialised on the first call only, so a repeated suite set-up checks the
    // stored count and loads nothing twice. The loader lives until the process ends, which keeps
    // the plugins pointer usable in every test.
    static void SetUpTestSuite()
    {
      static vorn::ViewTestHarness loader(false);
      static const int started = loader.LoadPlugins();
      ASSERT_GE(started, 1);
      plugins = &loader.Plugins();
    }

    // The view is constructed by class name, which works only after the suite set-up has
    // registered the plug-in's classes. GoogleTest makes a new fixture per test, so nodes and
    // selection do not carry over from one test to the next.
    void SetUp() override { view = harness.CreateView(ViewClass); }

    // Searches the whole widget tree below the view by object name and type. A wrong name or a
    // type that does not match gives nullptr, and most callers dereference the result directly, so
    // a widget renamed in the form has to be renamed here too.
    template <class T>
    T *Control(const char *name)
    {
      return harness.GetViewWidget(view)->findChild<T *>(name);
    }
    // Uses isHidden() because it tells whether the widget itself was hidden. isVisible() would
    // also need all its parents to be on screen, which a test view need not be.
    bool Shown(const char *name) { return !Control<QWidget>(name)->isHidden(); }
    // Plays the end of typing. setValue() on a spin box emits valueChanged but not
    // editingFinished, so writers bound to the latter have to be triggered by hand.
    void Edit(QAbstractSpinBox *box) { emit box->editingFinished(); }

    static ambrel::PluginFramework *plugins;
    vorn::ViewTestHarness harness;
    QvornAbstractView *view = nullptr;
  };
  ambrel::PluginFramework *ControlsPlugin::plugins = nullptr;

  using Fixtures = vorn::ViewFixtures::Size;
} // namespace

TEST_F(ControlsPlugin, RegistersClassesDescriptorsAndDeclarations)
{
  ASSERT_NE(nullptr, view);
  EXPECT_TRUE(plugins->GetStartedSymbolicNames().contains("org.vorn.gui.qt.rirovarorizedada.controls"));
  for (const char *name : {"QvornDiffusionDefaultPerspective", "QvornSegmentationPerspective", ViewClass})
    EXPECT_TRUE(ambrel::ExtensionType::isRegistered(name)) << name;

  auto *manager = QvornNodeDescriptorManager::GetInstance();
  struct Case
  {
    // Held by smart pointer so that the fixture's data outlives the initializer expression that
    // made it.
    vorn::BaseData::Pointer data;
    QString kind;
    QString icon;
  };
  // One data object per kind. The plain scalar image is the counter-example: it must keep the
  // general "Image" descriptor, whose icon path is expected to be empty.
  const std::vector<Case> cases{
    {vorn::ViewFixtures::DwiFromTensor({{2, 2, 2}}).GetPointer(), "DiffusionImage", ":/QvornRirovarorIzedada/DiffData24.png"},
    {vorn::ViewFixtures::Tensors({{2, 2, 2}}).GetPointer(), "TensorImage", ":/QvornRirovarorIzedada/tensor.png"},
    {vorn::ViewFixtures::Odfs({{1, 1, 1}}).GetPointer(), "OdfImage", ":/QvornRirovarorIzedada/odf.png"},
    {vorn::ViewFixtures::ShCoefficients({{1, 1, 1}}).GetPointer(), "ShImage", ":/QvornRirovarorIzedada/sh.png"},
    {vorn::ViewFixtures::Bundle().GetPointer(), "FiberBundle", ":/QvornRirovarorIzedada/tractogram.png"},
    {vorn::ViewFixtures::Peaks({{2, 2, 2}}).GetPointer(), "PeakImage", ":/QvornRirovarorIzedada/odf_peaks.png"},
    {vorn::ViewFixtures::Scalars({{2, 2, 2}}).GetPointer(), "Image", ""}};
  for (const Case &c : cases)
  {
    auto node = vorn::DataNode::New();
    node->SetData(c.data);
    // The descriptor is looked up from the node, so the data set just above decides which one
    // comes back.
    const QvornNodeDescriptor *descriptor = manager->GetDescriptor(node);
    EXPECT_EQ(c.kind, descriptor->GetNameOfClass());
    EXPECT_EQ(c.icon, descriptor->GetPathToIcon());
    // The path alone does not prove that the resource exists, so the icon is loaded as well. An
    // empty path has nothing to load.
    if (!c.icon.isEmpty())
    {
      EXPECT_FALSE(descriptor->GetIcon().isNull()) << c.icon.toStdString();
    }
  }

  // Manifest and declaration as read from the plug-in's resources.
  const ambrel::PluginDescription *controls = nullptr;
  for (const auto &plugin : plugins->GetStartedPlugins())
    if (plugin.SymbolicName() == "org.vorn.gui.qt.rirovarorizedada.controls")
      controls = &plugin;
  // An assertion rather than an expectation, since the lines below dereference the pointer. The
  // two size checks further down likewise stop the test before it indexes a list that is too
  // short.
  ASSERT_NE(nullptr, controls);
  EXPECT_EQ("Vorn Diffusion Imaging", controls->headers.value("Plugin-Name"));
  EXPECT_EQ("0.1", controls->headers.value("Plugin-Version"));
  EXPECT_EQ(QStringList{"org.vorn.gui.qt.common"}, controls->RequiredPlugins());
  ASSERT_EQ(1, controls->perspectives.size());
  EXPECT_EQ("org.vorn.perspectives.segmentation", controls->perspectives[0].id);
  EXPECT_EQ("QvornSegmentationPerspective", controls->perspectives[0].className);
  ASSERT_EQ(3, controls->views.size());
  EXPECT_EQ("org.vorn.views.controlvisualizationpropertiesview", controls->views[0].id);
  EXPECT_EQ("Visualization", controls->views[0].name);
  EXPECT_EQ("org.vorn.views.dicomtractogramtageditor", controls->views[1].id);
  EXPECT_EQ("DICOM Tractogram Tag Editor", controls->views[1].name);
  EXPECT_EQ("Fiber Tractography", controls->views[1].category);
  EXPECT_EQ("QvornDicomTractogramTagEditorView", controls->views[1].className);
  EXPECT_EQ("org.vorn.views.diffusiondicomimport", controls->views[2].id);
  EXPECT_EQ("DICOM Import", controls->views[2].name);
  EXPECT_EQ("Data", controls->views[2].category);
  EXPECT_EQ("QvornDiffusionDicomImport", controls->views[2].className);
  // Paths starting with ":/" are Qt resources compiled into a library, so these files can be found
  // only while the plug-in's library is loaded.
  EXPECT_TRUE(QFile::exists(":/org.vorn.gui.qt.rirovarorizedada.controls/resources/help/visualization.html"));
  EXPECT_TRUE(QFile::exists(":/QvornRirovarorIzedada/glyphson_T.png"));
}

// The recorder stands in for the real page layout and keeps every call as text, so the test
// compares the exact calls, their arguments and their order.
TEST_F(ControlsPlugin, PerspectiveSteps)
{
  // The six calls both perspectives share, joined with '|' so that they can be split into a list
  // below. Each perspective then adds its own views to the left folder: two give 8 expected calls,
  // three give 9.
  const QString common =
    "GetEditorArea()|"
    "AddStandaloneViewPlaceholder(org.vorn.views.viewnavigator, 1, 0.3, org.ambrel.ui.editorss, 0)|"
    "AddStandaloneView(org.vorn.views.datamanager, 0, 1, 0.3, org.ambrel.ui.editorss)|"
    "AddStandaloneView(org.vorn.views.controlvisualizationpropertiesview, 0, 4, 0.15, org.vorn.views.datamanager)|"
    "CreateFolder(org.kesp.diffusionimaginginternal.leftcontrols, 4, 0.15, "
    "org.vorn.views.controlvisualizationpropertiesview)|"
    "AddStandaloneViewPlaceholder(org.vorn.views.imagenavigator, 4, 0.7, "
    "org.kesp.diffusionimaginginternal.leftcontrols, 0)|";
  const QString folder = "AddView(org.kesp.diffusionimaginginternal.leftcontrols, %1)";
  const std::vector<std::pair<const char *, QStringList>> cases{
    {"QvornDiffusionDefaultPerspective", {"org.vorn.views.diffusiondicomimport", "org.vorn.views.diffusionpreprocessing"}},
    {"QvornSegmentationPerspective",
     {"org.vorn.views.segmentation", "org.vorn.views.segmentationutilities", "org.vorn.views.measurement"}}};
  for (const auto &c : cases)
  {
    QObject *object = ambrel::ExtensionType::construct(c.first);
    auto *perspective = qobject_cast<ambrel::IPerspectiveFactory *>(object);
    ASSERT_NE(nullptr, perspective);
    auto layout = std::make_shared<ambrel::PageLayoutRecorder>();
    perspective->CreateInitialLayout(layout);
    // The text ends with '|', which would give an empty last entry; SkipEmptyParts drops it.
    QStringList expected = common.split('|', Qt::SkipEmptyParts);
    for (const QString &id : c.second)
      expected << folder.arg(id);
    // List equality also compares the order. That matters because later calls place their view
    // relative to one added earlier, as the control view refers to the data manager.
    EXPECT_EQ(expected, layout->calls);
    // Hands the object back to the registry that constructed it, under the same class name.
    ambrel::ExtensionType::destroy(c.first, object);
  }
}

TEST_F(ControlsPlugin, GroupsFollowTheSelection)
{
  auto peaks = harness.AddNode(vorn::ViewFixtures::Peaks({{2, 2, 2}}), "peaks");
  auto bundle = harness.AddNode(vorn::ViewFixtures::Bundle(), "bundle");
  auto tensors = harness.AddNode(vorn::ViewFixtures::Tensors({{2, 2, 2}}), "tensors");
  auto odfs = harness.AddNode(vorn::ViewFixtures::Odfs({{1, 1, 1}}), "odfs");
  auto image = harness.AddNode(vorn::ViewFixtures::Scalars({{2, 2, 2}}), "image");
  // A node without data is a real selection but matches no group, unlike the empty list in the
  // last case.
  auto empty = harness.AddNode(nullptr, "empty");
  const std::vector<const char *> groups{"m_PeakImageFrame",    "m_Enable3dPeaks",     "m_3DClippingBox",
                                         "m_BundleControlsFrame", "m_FlipClipBox",     "m_ImageControlsFrame",
                                         "m_NumberGlyphsFrame", "m_GlyphFrame",         "m_TSMenu",
                                         "m_NormalizationDropdown"};
  struct Case
  {
    QList<vorn::DataNode::Pointer> selection;
    // The groups expected to be visible. Every other checked group must be hidden, so a group
    // missing from this set is tested as well.
    std::set<std::string> shown;
  };
  const std::vector<Case> cases{
    {{peaks}, {"m_PeakImageFrame", "m_Enable3dPeaks", "m_3DClippingBox", "m_NormalizationDropdown"}},
    {{bundle}, {"m_BundleControlsFrame", "m_FlipClipBox", "m_3DClippingBox", "m_NormalizationDropdown"}},
    {{odfs}, {"m_ImageControlsFrame", "m_NumberGlyphsFrame", "m_GlyphFrame", "m_NormalizationDropdown"}},
    {{tensors}, {"m_ImageControlsFrame", "m_NumberGlyphsFrame", "m_GlyphFrame"}},
    {{image}, {"m_ImageControlsFrame", "m_TSMenu"}},
    {{empty}, {}},
    {{}, {}}};
  // The cases run one after another on the same view, so each also checks that the groups of the
  // selection before it have been hidden again.
  for (const Case &c : cases)
  {
    harness.Select(c.selection);
    for (const char *group : groups)
    {
      // No expectation is set for the dropdown when nothing, or only the node without data, is
      // selected. This test has to come first, because the next one reads selection[0], which an
      // empty list does not have.
      if (std::string(group) == "m_NormalizationDropdown" && c.selection.isEmpty())
        continue;
      if (std::string(group) == "m_NormalizationDropdown" && c.selection[0] == empty)
        continue;
      EXPECT_EQ(c.shown.count(group) != 0, Shown(group))
        << group << " with " << (c.selection.isEmpty() ? "nothing" : c.selection[0]->GetName());
    }
  }
}

TEST_F(ControlsPlugin, WritersTouchOnlyTheirKinds)
{
  auto peaks = harness.AddNode(vorn::ViewFixtures::Peaks({{2, 2, 2}}), "peaks");
  auto bundle = harness.AddNode(vorn::ViewFixtures::Bundle(), "bundle");
  auto tensors = harness.AddNode(vorn::ViewFixtures::Tensors({{2, 2, 2}}), "tensors");
  auto image = harness.AddNode(vorn::ViewFixtures::Scalars({{2, 2, 2}}), "image");
  const QList<vorn::DataNode::Pointer> all{peaks, bundle, tensors, image};
  // All kinds are selected together, so a writer that does not check the kind of a node would
  // leave its property on the others too.
  harness.Select(all);
  // Read after selecting, so that updates caused by the selection itself are not counted among
  // those of the actions.
  const int updatesBefore = harness.GetUpdateRequests();

  struct Case
  {
    std::function<void()> act;
    std::string key;
    // The single node on which the key must exist after the action.
    vorn::DataNode::Pointer only;
  };
  const std::vector<Case> cases{
    {[&]() { Edit(Control<QDoubleSpinBox>("m_LineWidth")); }, "shape.linewidth", peaks},
    {[&]() { Edit(Control<QDoubleSpinBox>("m_TubeWidth")); }, "shape.tuberadius", bundle},
    {[&]() { Edit(Control<QDoubleSpinBox>("m_RibbonWidth")); }, "shape.ribbonwidth", bundle},
    {[&]() { Control<QAbstractButton>("m_FiberFading2D")->click(); }, "Fiber2DfadeEFX", bundle},
    // The tensor node carries the ODF mapper's defaults (500 glyphs, scaled by GFA): the box is set to 0 and
    // the other scaling entry is chosen.
    {[&]() {
       auto *box = Control<QSpinBox>("m_ShowMaxNumber");
       {
         // With its signals blocked the box takes the 0 without triggering a writer. The inner
         // scope must end before Edit(), as a box that is still blocked would swallow
         // editingFinished as well.
         const QSignalBlocker blocker(box);
         box->setValue(0);
       }
       Edit(box);
     },
     "ShowMaxNumber", tensors},
    {[&]() {
       auto *box = Control<QComboBox>("m_AdditionalScaling");
       // currentIndexChanged is emitted only when the index really changes. Choosing whichever of
       // entries 0 and 1 is not current makes sure that the writer runs.
       box->setCurrentIndex(box->currentIndex() == 1 ? 0 : 1);
     },
     "ScaleBy", tensors},
    {[&]() { Control<QComboBox>("m_NormalizationDropdown")->setCurrentIndex(2); }, "Normalization", tensors},
    {[&]() { Control<QAbstractButton>("m_Enable3dPeaks")->click(); }, "Enable3DPeaks", peaks},
  };
  for (const Case &c : cases)
  {
    // The key is removed from every node first, because a node may already carry it from its
    // defaults. Whatever is found after the action was therefore written by it.
    for (const auto &node : all)
      node->GetPropertyList()->RemoveProperty(c.key);
    c.act();
    for (const auto &node : all)
      EXPECT_EQ(node == c.only, node->GetPropertyList()->GetProperty(c.key) != nullptr)
        << c.key << " on " << node->GetName();
  }
  // With eight actions the counter must have risen by exactly eight. A control that fires two
  // signals for one action would show up here.
  EXPECT_EQ(updatesBefore + int(cases.size()), harness.GetUpdateRequests()); // one update per action

  int maxNumber = 0;
  EXPECT_TRUE(tensors->GetIntProperty("ShowMaxNumber", maxNumber));
  EXPECT_EQ(1, maxNumber); // 0 in the box becomes 1
  // The corrected number is also shown in the box, so control and property agree.
  EXPECT_EQ(1, Control<QSpinBox>("m_ShowMaxNumber")->value());
  auto *normalization = dynamic_cast<vorn::OdfNormalizationMethodProperty *>(tensors->GetProperty("Normalization"));
  ASSERT_NE(nullptr, normalization);
  // The action chose index 2 of the dropdown, and that entry is stored as the method "None".
  EXPECT_EQ("None", normalization->GetValueAsString());

  // The 2-D clipping thickness is written only on a change of 0.001 or more.
  bundle->SetFloatProperty("Fiber2DSliceThickness", 0.1f);
  // 0.1004 lies only 0.0004 from the stored 0.1, which is below the limit, so finishing the edit
  // must leave the property alone.
  Control<QDoubleSpinBox>("m_FiberClippingBox")->setValue(0.1004);
  // The modification time is compared instead of the value, since a needless rewrite with almost
  // the same number would be hard to tell from the value.
  const auto before = bundle->GetPropertyList()->GetProperty("Fiber2DSliceThickness")->GetMTime();
  Edit(Control<QDoubleSpinBox>("m_FiberClippingBox"));
  EXPECT_EQ(before, bundle->GetPropertyList()->GetProperty("Fiber2DSliceThickness")->GetMTime());
  // 0.5 lies 0.4 from the stored value, well above the limit, so this edit is written.
  Control<QDoubleSpinBox>("m_FiberClippingBox")->setValue(0.5);
  Edit(Control<QDoubleSpinBox>("m_FiberClippingBox"));
  float thickness = 0;
  EXPECT_TRUE(bundle->GetFloatProperty("Fiber2DSliceThickness", thickness));
  EXPECT_FLOAT_EQ(0.5f, thickness);

  // Scaling asks the render window part itself for the redraw.
  const int partUpdates = harness.GetRenderWindowPart()->GetUpdateRequests(0);
  // No Edit() is needed here: this control writes as soon as its value changes.
  Control<QDoubleSpinBox>("m_ScalingFactor")->setValue(2.5);
  float scaling = 0;
  EXPECT_TRUE(tensors->GetFloatProperty("Scaling", scaling));
  EXPECT_FLOAT_EQ(2.5f, scaling);
  // The peak node is still selected, yet gets no scaling. The failed lookup is the check; the
  // variable is not read afterwards.
  EXPECT_FALSE(peaks->GetFloatProperty("Scaling", scaling));
  EXPECT_EQ(partUpdates + 1, harness.GetRenderWindowPart()->GetUpdateRequests(0));
}

TEST_F(ControlsPlugin, SelectingDoesNotRewriteNodesHandledBefore)
{
  auto first = harness.AddNode(vorn::ViewFixtures::Bundle(), "first");
  auto second = harness.AddNode(vorn::ViewFixtures::Bundle(), "second");
  // The stored values differ on purpose. Filling the controls from the last node sets a button,
  // and if that counted as a user's click, the 2 of the second node would be written over the 1 of
  // the first.
  first->SetIntProperty("3DClippingPlaneId", 1);
  second->SetIntProperty("3DClippingPlaneId", 2);
  auto odf1 = harness.AddNode(vorn::ViewFixtures::Odfs({{1, 1, 1}}), "odf1");
  auto odf2 = harness.AddNode(vorn::ViewFixtures::Odfs({{1, 1, 1}}), "odf2");
  odf1->SetFloatProperty("Scaling", 1.0f);
  odf2->SetFloatProperty("Scaling", 3.0f);
  odf2->SetIntProperty("ShowMaxNumber", 9);
  harness.Select({first, second, odf1, odf2});
  int id = 0;
  EXPECT_TRUE(first->GetIntProperty("3DClippingPlaneId", id));
  EXPECT_EQ(1, id);
  EXPECT_TRUE(second->GetIntProperty("3DClippingPlaneId", id));
  EXPECT_EQ(2, id);
  // A click on a plane button also writes the flip flag, as the clipping test shows. Its absence
  // proves that selecting did not run that writer.
  EXPECT_FALSE(first->GetPropertyList()->GetProperty("3DClippingPlaneFlip"));
  float scaling = 0;
  EXPECT_TRUE(odf1->GetFloatProperty("Scaling", scaling));
  EXPECT_FLOAT_EQ(1.0f, scaling);
  // The controls show the last node.
  EXPECT_TRUE(Control<QAbstractButton>("m_Clip2")->isChecked());
  // The box shows the 3.0 of odf2 while odf1 still holds its 1.0, so showing a value and writing
  // it are kept apart.
  EXPECT_DOUBLE_EQ(3.0, Control<QDoubleSpinBox>("m_ScalingFactor")->value());
  EXPECT_EQ(9, Control<QSpinBox>("m_ShowMaxNumber")->value());
  // Glyph visibility went from the earlier ODF node to the last one.
  bool visible = true;
  // This flag is the one thing selecting does write on the earlier node. The variable starts as
  // true, so the false has to come from the property.
  EXPECT_TRUE(odf1->GetBoolProperty("VisibleOdfs_T", visible));
  EXPECT_FALSE(visible);
}

TEST_F(ControlsPlugin, ClippingWrites)
{
  auto bundle = harness.AddNode(vorn::ViewFixtures::Bundle(), "bundle");
  auto peaks = harness.AddNode(vorn::ViewFixtures::Peaks({{2, 2, 2}}), "peaks");
  auto image = harness.AddNode(vorn::ViewFixtures::Scalars({{2, 2, 2}}), "image");
  harness.Select({bundle, peaks, image});
  Control<QAbstractButton>("m_Clip2")->click();
  for (const auto &node : {bundle, peaks})
  {
    // Both variables start with the opposite of what is expected, so a lookup that leaves them
    // untouched cannot pass by chance.
    int id = 0;
    bool flip = true;
    EXPECT_TRUE(node->GetIntProperty("3DClippingPlaneId", id));
    EXPECT_EQ(2, id);
    EXPECT_TRUE(node->GetBoolProperty("3DClippingPlaneFlip", flip));
    EXPECT_FALSE(flip);
  }
  // The image was selected as well but is no kind that can be clipped this way, so the key must
  // not exist on it.
  EXPECT_FALSE(image->GetPropertyList()->GetProperty("3DClippingPlaneId"));
  Control<QAbstractButton>("m_FlipClipBox")->click();
  bool flip = false;
  EXPECT_TRUE(bundle->GetBoolProperty("3DClippingPlaneFlip", flip));
  EXPECT_TRUE(flip);
  // Choosing no clipping stores the id 0 and does not remove the property; the start value of -1
  // tells the two apart.
  Control<QAbstractButton>("m_Clip0")->click();
  int id = -1;
  EXPECT_TRUE(peaks->GetIntProperty("3DClippingPlaneId", id));
  EXPECT_EQ(0, id);
}

TEST_F(ControlsPlugin, ThickSliceMenu)
{
  struct Case
  {
    vorn::ViewFixtures::Size size;
    // 0 stands for no thick-slice property on the node, see the condition in the loop.
    int mode;
    int stored;
    int maximum;
    int value;
    QString label;
  };
  // The slider's maximum is half of the first size minus one: 30 / 2 - 1 = 14 and 256 / 2 - 1 =
  // 127. A stored 3 gives the label 2 * 3 + 1 = 7. A stored 200 puts the slider at its end, 127,
  // while the label expected there is 257, which is 2 * 128 + 1. In the last case the stored 200
  // is ignored because no mode is set, which gives 0 and the label 1.
  const std::vector<Case> cases{{{{30, 10, 5}}, 1, 3, 14, 3, "7"},
                                {{{256, 10, 5}}, 1, 200, 127, 127, "257"},
                                {{{256, 10, 5}}, 0, 200, 127, 0, "1"}};
  for (const Case &c : cases)
  {
    auto node = harness.AddNode(vorn::ViewFixtures::Scalars(c.size), "image");
    if (c.mode)
      node->SetProperty("reslice.thickslices", vorn::ResliceMethodProperty::New(c.mode));
    node->SetIntProperty("reslice.thickslices.num", c.stored);
    harness.Select({node});
    // Read after selecting, since the range and value of the slider depend on the selected image.
    auto *menu = Control<QToolButton>("m_TSMenu")->menu();
    ASSERT_NE(nullptr, menu);
    QSlider *slider = nullptr;
    QLabel *label = nullptr;
    // Goes through all child widgets of the menu and keeps the last one that is a slider; the next
    // loop does the same for the label.
    for (QWidget *w : menu->findChildren<QWidget *>())
      if (auto *s = qobject_cast<QSlider *>(w))
        slider = s;
    for (QWidget *w : menu->findChildren<QWidget *>())
      if (auto *l = qobject_cast<QLabel *>(w))
        label = l;
    ASSERT_NE(nullptr, slider);
    ASSERT_NE(nullptr, label);
    EXPECT_EQ(0, slider->minimum());
    EXPECT_EQ(c.maximum, slider->maximum());
    EXPECT_EQ(c.value, slider->value());
    EXPECT_EQ(c.label, label->text());
    QStringList actions;
    // Entries without text are left out, and a checked entry is marked with '*'. The MIP entry is
    // expected to be checked in all three cases, even in the one without a mode.
    for (QAction *action : menu->actions())
      if (!action->text().isEmpty())
        actions << action->text() + (action->isChecked() ? "*" : "");
    EXPECT_EQ((QStringList{"MIP (max. intensity proj.)*", "SUM (sum intensity proj.)", "WEIGHTED (gaussian proj.)"}),
              actions);
    // Removed so that the next case starts without this node in the storage.
    harness.GetDataStorage()->Remove(node);
  }
  // Without an image the half range is 15.
  auto bundle = harness.AddNode(vorn::ViewFixtures::Bundle(), "bundle");
  harness.Select({bundle});
  auto *menu = Control<QToolButton>("m_TSMenu")->menu();
  QSlider *slider = nullptr;
  for (QWidget *w : menu->findChildren<QWidget *>())
    if (auto *s = qobject_cast<QSlider *>(w))
      slider = s;
  ASSERT_NE(nullptr, slider);
  // The half range of 15 less one, by the same rule as for an image 30 voxels wide.
  EXPECT_EQ(14, slider->maximum());
  // Changing the number updates the label.
  slider->setValue(4);
  QLabel *label = nullptr;
  for (QWidget *w : menu->findChildren<QWidget *>())
    if (auto *l = qobject_cast<QLabel *>(w))
      label = l;
  EXPECT_EQ("9", label->text());
  // The mode actions set the button's text.
  for (QAction *action : menu->actions())
    if (action->data().toInt() == 2)
      action->trigger();
  // Each action carries its mode in its data, and the one with 2 was triggered above. The button
  // shows the short form, not the whole text of the action.
  EXPECT_EQ("SUM", Control<QAbstractButton>("m_TSMenu")->text());
}

TEST_F(ControlsPlugin, FlipPeaksGlyphWarningsAndNewDwis)
{
  auto peaks = harness.AddNode(vorn::ViewFixtures::Peaks({{1, 1, 1}}, {1, 2, 3}), "my peaks");
  harness.Select({peaks});
  // The Y button only chooses the axis; the data changes when the flip button is clicked.
  Control<QAbstractButton>("m_FlipPeaksY")->click();
  Control<QAbstractButton>("m_FlipPeaksButton")->click();
  // Fetched from the node again, since the flip may put a new image there. The old pointer would
  // then not show the result.
  auto *flipped = dynamic_cast<vorn::PeakImage *>(peaks->GetData());
  ASSERT_NE(nullptr, flipped);
  EXPECT_EQ("my peaks", peaks->GetName());
  auto itkPeaks = flipped->GetItkPeakImage();
  // The fourth index selects the component of the peak. Starting from (1, 2, 3), only y may change
  // its sign, which gives (1, -2, 3).
  EXPECT_FLOAT_EQ(1, itkPeaks->GetPixel({{0, 0, 0, 0}}));
  EXPECT_FLOAT_EQ(-2, itkPeaks->GetPixel({{0, 0, 0, 1}}));
  EXPECT_FLOAT_EQ(3, itkPeaks->GetPixel({{0, 0, 0, 2}}));

  // A peak image that cannot be flipped (short voxels) keeps its data with
  // one warning; the other selected one is flipped.
  auto shortVoxels = itk::Image<short, 4>::New();
  shortVoxels->SetRegions(itk::Image<short, 4>::SizeType{{1, 1, 1, 3}});
  // The voxels are left uninitialised, because the flip is expected to fail on the voxel type
  // whatever they hold.
  shortVoxels->Allocate();
  auto bad = vorn::PeakImage::New();
  // Points to the same object as bad, so the cast is given the peak image itself to fill.
  itk::SmartPointer<vorn::Image> target = bad.GetPointer();
  vorn::CastToVornImage(shortVoxels.GetPointer(), target);
  auto badNode = harness.AddNode(bad, "bad peaks");
  vorn::testing::CapturingLogBackend log;
  // The node that fails comes first, so the flip of the second one proves that the loop goes on
  // after a failure.
  harness.Select({badNode, peaks});
  Control<QAbstractButton>("m_FlipPeaksButton")->click();
  EXPECT_EQ(bad.GetPointer(), badNode->GetData());
  // The Y button is still on from above, so the second flip turns the -2 back into 2.
  EXPECT_FLOAT_EQ(2, dynamic_cast<vorn::PeakImage *>(peaks->GetData())->GetItkPeakImage()->GetPixel({{0, 0, 0, 1}}));
  std::vector<std::string> warnings;
  for (const auto &record : log.Records())
    if (record.level == vorn::Warn)
      warnings.push_back(record.message);
  ASSERT_EQ(1u, warnings.size());
  // A position of 0 means that the message starts with this text. The reason after the colon is
  // not compared.
  EXPECT_EQ(0u, warnings[0].find("Could not flip the peaks of 'bad peaks': "));

  // A glyph button before any ODF-like image: one warning, the flag kept.
  log.Clear();
  Control<QAbstractButton>("m_VisibleOdfsON_T")->click();
  // Counts the records of every level, so the click must log this one warning and nothing else.
  ASSERT_EQ(1u, log.Records().size());
  EXPECT_EQ(vorn::Warn, log.Records()[0].level);
  EXPECT_EQ("ODF visualization activated but m_NodeUsedForOdfVisualization is nullptr", log.Records()[0].message);
  EXPECT_EQ("org_vorn_gui_qt_rirovarorizedada_controls", log.Records()[0].moduleName);
  auto odfs = harness.AddNode(vorn::ViewFixtures::Odfs({{1, 1, 1}}), "odfs");
  harness.Select({odfs});
  bool visible = false;
  EXPECT_TRUE(odfs->GetBoolProperty("VisibleOdfs_T", visible));
  // The button stayed on although there was no image for it, and selecting the ODF node now
  // carries that state over to the node.
  EXPECT_TRUE(visible);

  // A new DWI shows its first b = 0 volume, or volume 0 without one.
  auto noB0 = vorn::ViewFixtures::DwiFromTensor({{1, 1, 1}}, {{1e-3f, 0, 0, 1e-3f, 0, 1e-3f}}, false, 0);
  auto laterB0 = vorn::ViewFixtures::DwiFromTensor({{1, 1, 1}}, {{1e-3f, 0, 0, 1e-3f, 0, 1e-3f}}, false, 0);
  // Maps each b-value to its volumes. Those with b = 0 are 3 and 10, so the first of them, 3, is
  // the channel expected below.
  vorn::DiffusionPropertyHelper::SetBValueMap(laterB0, {{0u, {3u, 10u}}, {1000u, {0u, 1u, 2u}}});
  for (const auto &c : std::vector<std::pair<vorn::Image::Pointer, int>>{{noB0, 0}, {laterB0, 3}})
  {
    // The node is never selected here; adding it to the storage is enough to have the channel set.
    auto dwi = harness.AddNode(c.first, "dwi");
    int channel = -1;
    EXPECT_TRUE(dwi->GetIntProperty("DisplayChannel", channel));
    EXPECT_EQ(c.second, channel);
  }
}

// The glyph toggles say what they switch: the plane in their text, and icons
// that show a glyph's shape (not a filled square), other when off.
TEST_F(ControlsPlugin, GlyphTogglesNameTheirPlaneAndShowTheirState)
{
  const std::pair<const char *, QString> toggles[] = {
    {"m_VisibleOdfsON_T", "Axial"}, {"m_VisibleOdfsON_S", "Sagittal"}, {"m_VisibleOdfsON_C", "Coronal"}};
  for (const auto &[name, plane] : toggles)
  {
    SCOPED_TRACE(name);
    auto *button = Control<QToolButton>(name);
    ASSERT_NE(nullptr, button);
    EXPECT_EQ(plane, button->text());
    EXPECT_NE(Qt::ToolButtonIconOnly, button->toolButtonStyle()) << "the text is shown";
    EXPECT_TRUE(button->toolTip().contains(plane, Qt::CaseInsensitive));
    // QIcon falls back to the picture of the other state when one is missing. An icon with a
    // single picture would therefore give two equal images and fail the comparison below.
    const QImage on = button->icon().pixmap(32, QIcon::Normal, QIcon::On).toImage();
    const QImage off = button->icon().pixmap(32, QIcon::Normal, QIcon::Off).toImage();
    ASSERT_FALSE(on.isNull() || off.isNull());
    EXPECT_NE(on, off);
    for (const QImage &picture : {on, off})
    {
      // Counts the fully transparent pixels. Of a picture of 32 by 32, more than 1024 / 4 = 256
      // must be clear.
      long clear = 0;
      for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
          clear += qAlpha(picture.pixel(x, y)) == 0 ? 1 : 0;
      EXPECT_GT(clear, picture.width() * picture.height() / 4) << "a shape, not a filled square";
    }
  }
}

TEST_F(ControlsPlugin, ActivatorIsOneObjectAndStartsAgain)
{
  const QString library = vorn::ViewTestHarness::PluginFolder() + "/liborg_vorn_gui_qt_rirovarorizedada_controls.so";
  // Two loaders for the same file. Qt keeps one root object per loaded library, so both must
  // return the same instance.
  QPluginLoader first(library), second(library);
  QObject *instance = first.instance();
  ASSERT_NE(nullptr, instance);
  EXPECT_EQ(instance, second.instance());
  auto *activator = qobject_cast<ambrel::IPluginActivator *>(instance);
  ASSERT_NE(nullptr, activator);

  // stop leaves everything registered; a new start registers all again.
  auto *manager = QvornNodeDescriptorManager::GetInstance();
  // Counts are compared with this value and not with a fixed number, because the manager is shared
  // by the whole process and other tests may have changed its list.
  const int descriptors = manager->GetDescriptors().size();
  ambrel::PluginContext context("org.vorn.gui.qt.rirovarorizedada.controls", library);
  activator->stop(&context);
  EXPECT_TRUE(ambrel::ExtensionType::isRegistered(ViewClass));
  EXPECT_EQ(descriptors, manager->GetDescriptors().size());
  activator->start(&context);
  // The second start adds six descriptors beside those already there. Nothing here takes them out
  // again, so tests that run later in this process see the longer list.
  EXPECT_EQ(descriptors + 6, manager->GetDescriptors().size());
  EXPECT_TRUE(ambrel::ExtensionType::isRegistered(ViewClass));
}

TEST_F(ControlsPlugin, ColoursFollowTheWatchedPropertyAndTheDialog)
{
  auto first = harness.AddNode(vorn::ViewFixtures::Bundle(), "first");
  auto second = harness.AddNode(vorn::ViewFixtures::Bundle(), "second");
  first->SetColor(1, 0, 0);
  second->SetColor(1, 0, 0);
  // The order matters: second comes last, which makes its colour the watched one.
  harness.Select({first, second});
  // The watched "color" is the last tractogram's; every selected one is recoloured from its own.
  second->SetColor(0, 1, 0);
  // Reads the four components of the first entry in the bundle's colour array, each from 0 to 255.
  // A node colour of 1 therefore becomes 255, and the fourth component is expected to be 255
  // throughout.
  auto colourOf = [](const vorn::DataNode::Pointer &node)
  {
    auto *bundle = dynamic_cast<vorn::FiberBundle *>(node->GetData());
    vtkSmartPointer<vtkUnsignedCharArray> colours = bundle->GetFiberColors();
    EXPECT_STREQ("FIBER_COLORS", colours->GetName());
    return std::array<double, 4>{{colours->GetComponent(0, 0), colours->GetComponent(0, 1), colours->GetComponent(0, 2),
                                  colours->GetComponent(0, 3)}};
  };
  EXPECT_EQ((std::array<double, 4>{{0, 255, 0, 255}}), colourOf(second));
  EXPECT_EQ((std::array<double, 4>{{255, 0, 0, 255}}), colourOf(first));

  // The dialog opens once per node; cancelling the first still offers the second.
  harness.Dialogs().colorAnswers = {QColor(), QColor(0, 0, 255)};
  Control<QAbstractButton>("m_SetColor2")->click();
  EXPECT_EQ(2, harness.Dialogs().CallsOf("Color").size());
  float rgb[3];
  ASSERT_TRUE(first->GetColor(rgb));
  EXPECT_FLOAT_EQ(1, rgb[0]);
  ASSERT_TRUE(second->GetColor(rgb));
  EXPECT_FLOAT_EQ(0, rgb[0]);
  EXPECT_FLOAT_EQ(1, rgb[2]);
  // The new node colour must reach the fibres as well, not just the property of the node.
  EXPECT_EQ((std::array<double, 4>{{0, 0, 255, 255}}), colourOf(second));
}

TEST_F(ControlsPlugin, RenderWindowControls)
{
  auto image = harness.AddNode(vorn::ViewFixtures::Scalars({{20, 16, 12}}), "image");
  auto bundle = harness.AddNode(vorn::ViewFixtures::Bundle(), "bundle");
  harness.GetRenderWindowPart()->InitializeViews();
  vorn::Point3D crosshair;
  // Three different coordinates, so that a mixed-up axis shows in the origin checked below.
  crosshair[0] = 5, crosshair[1] = 6, crosshair[2] = 7;
  harness.GetRenderWindowPart()->SetSelectedPosition(crosshair);

  // Thick slices go to the plane nodes of the three 2-D windows.
  harness.Select({image});
  QSlider *slider = nullptr;
  for (QWidget *w : Control<QToolButton>("m_TSMenu")->menu()->findChildren<QWidget *>())
    if (auto *s = qobject_cast<QSlider *>(w))
      slider = s;
  ASSERT_NE(nullptr, slider);
  slider->setValue(3);
  for (const char *id : {"axial", "sagittal", "coronal"})
  {
    vorn::DataNode *plane =
      harness.GetRenderWindowPart()->GetRenderWindow(id)->GetRenderer()->GetCurrentWorldPlaneGeometryNode();
    int number = 0;
    bool area = false;
    // Read from the plane node of each window; the selected image is not looked at here.
    EXPECT_TRUE(plane->GetIntProperty("reslice.thickslices.num", number));
    EXPECT_EQ(3, number);
    EXPECT_TRUE(plane->GetBoolProperty("reslice.thickslices.showarea", area));
    EXPECT_TRUE(area);
    auto *mode = dynamic_cast<vorn::ResliceMethodProperty *>(plane->GetProperty("reslice.thickslices"));
    ASSERT_NE(nullptr, mode);
    // Mode 1 is set although no mode was chosen in the menu: moving the slider away from 0 is
    // enough.
    EXPECT_EQ(1u, mode->GetValueAsId());
  }
  slider->setValue(0);
  vorn::DataNode *axialPlane =
    harness.GetRenderWindowPart()->GetRenderWindow("axial")->GetRenderer()->GetCurrentWorldPlaneGeometryNode();
  // Back at 0 the property stays on the plane node, but with mode 0.
  EXPECT_EQ(0u, dynamic_cast<vorn::ResliceMethodProperty *>(axialPlane->GetProperty("reslice.thickslices"))->GetValueAsId());

  // Clipping along the axial window: origin at the crosshair, normal the plane's; "No clipping" writes zeros.
  harness.Select({bundle});
  Control<QAbstractButton>("m_Clip1")->click();
  auto *clipping = dynamic_cast<vorn::ClippingProperty *>(bundle->GetProperty("3DClipping"));
  ASSERT_NE(nullptr, clipping);
  EXPECT_DOUBLE_EQ(7, clipping->GetOrigin()[2]);
  // The normal may point either way along z, so only its size counts.
  EXPECT_GT(std::abs(clipping->GetNormal()[2]), 0);
  EXPECT_DOUBLE_EQ(0, clipping->GetNormal()[0]);
  // The plane follows the slice.
  crosshair[2] = 9;
  harness.GetRenderWindowPart()->SetSelectedPosition(crosshair);
  // Setting the position alone is not taken as enough: this call announces the new slice, and the
  // view then moves the clipping plane from 7 to 9.
  harness.GetRenderWindowPart()->AnnounceSliceChange();
  // Looked up again, because the view may have replaced the property object.
  clipping = dynamic_cast<vorn::ClippingProperty *>(bundle->GetProperty("3DClipping"));
  EXPECT_DOUBLE_EQ(9, clipping->GetOrigin()[2]);
  Control<QAbstractButton>("m_Clip0")->click();
  clipping = dynamic_cast<vorn::ClippingProperty *>(bundle->GetProperty("3DClipping"));
  ASSERT_NE(nullptr, clipping);
  EXPECT_DOUBLE_EQ(0, clipping->GetNormal().GetNorm());
  EXPECT_DOUBLE_EQ(0, clipping->GetOrigin()[2]);

  // A planar figure tilted slightly from the sagittal plane turns the sagittal window.
  auto figure = vorn::PlanarCircle::New();
  auto plane = vorn::PlaneGeometry::New();
  vtkNew<vtkMatrix4x4> matrix; // columns: in-plane x, in-plane y, normal (1, 0, 0.2) normalised
  const double n = std::sqrt(1.04);
  // With n = sqrt(1 + 0.04), about 1.0198, the normal is about (0.981, 0, 0.196) and has length 1.
  // It is perpendicular to the second column, as -0.2 * 1 + 1 * 0.2 = 0.
  const double columns[3][3] = {{0, 1, 0}, {-0.2 / n, 0, 1 / n}, {1 / n, 0, 0.2 / n}};
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i)
      matrix->SetElement(i, j, columns[j][i]);
  plane->SetIndexToWorldTransformByVtkMatrix(matrix);
  figure->SetPlaneGeometry(plane);
  auto figureNode = harness.AddNode(figure, "circle");
  harness.Select({figureNode});
  bool editable = false;
  EXPECT_TRUE(figureNode->GetBoolProperty("planarfigure.iseditable", editable));
  EXPECT_TRUE(editable);
  // The selected figure gets an interactor with its machine and configuration
  // from the planar-figure module's resources, and keeps it when selected again.
  auto *interactor = dynamic_cast<vorn::PlanarFigureInteractor *>(figureNode->GetDataInteractor());
  // Kept to compare the pointer later: selecting the figure again must not make a second
  // interactor.
  ASSERT_NE(nullptr, interactor);
  EXPECT_EQ(figureNode.GetPointer(), interactor->GetDataNode());
  EXPECT_FALSE(interactor->GetStateMachineName().empty());
  EXPECT_FALSE(interactor->GetEventConfig().IsEmpty());
  // The empty selection in between makes the next call a real change of selection.
  harness.Select({});
  harness.Select({figureNode});
  EXPECT_EQ(interactor, figureNode->GetDataInteractor());
  // Gives the normal of the plane a window shows now, taken from its slice controller, so it
  // reflects any turning of the window.
  auto normalOf = [&](const char *id)
  {
    return harness.GetRenderWindowPart()->GetRenderWindow(id)->GetSliceNavigationController()->GetCurrentPlaneGeometry()->GetNormal();
  };
  const vorn::Vector3D sagittal = normalOf("sagittal");
  // The ratio of z to x in the figure's normal is (0.2 / n) / (1 / n) = 0.2. Using the ratio's
  // absolute value makes the check independent of length and direction.
  EXPECT_NEAR(0.2, std::abs(sagittal[2] / sagittal[0]), 1e-6);
  // Had the axial or the coronal window been turned to the figure too, its normal would have a
  // large x component.
  EXPECT_NEAR(0, normalOf("axial")[0], 1e-9);
  EXPECT_NEAR(0, normalOf("coronal")[0], 1e-9);
}
