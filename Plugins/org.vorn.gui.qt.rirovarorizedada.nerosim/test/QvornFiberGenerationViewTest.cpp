// The fiber generator view of the simulation plug-in, offscreen: a storage
// built in code (a 20 x 20 x 20 image, bundles, ellipses placed through their
// control points), the selection and the planar-figure events sent as the
// workbench and the interactor would.
#include "QvornAbstractView.h"
#include "vornViewTestHarness.h"

#include "ambrelExtensionType.h"
#include "vornFiberBundle.h"
#include "vornImage.h"
#include "vornIntProperty.h"
#include "vornPhantomTestFixtures.h"
#include "vornPlanarEllipse.h"
#include "vornPlanarFigureEvents.h"
#include "vornPlanarFigureInteractor.h"
#include "vornRenderingManager.h"
#include "vornViewFixtures.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCommandLinkButton>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QMetaMethod>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QToolBox>

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
  // Prefix of the plug-in's resources: Resource turns "plugin.xml" into
  // ":/org.vorn.gui.qt.rirovarorizedada.nerosim/plugin.xml".
  const char *const SymbolicName = "org.vorn.gui.qt.rirovarorizedada.nerosim";
  // The same name creates the view through the harness, finds its element in plugin.xml and is the
  // key for construct and destroy, so it has to equal the C++ class name.
  const char *const ClassName = "QvornFiberGenerationView";
  using V3 = vorn::testing::PhantomVector;
  using M3 = vorn::testing::M3;

  // A path that starts with ":" is taken as it is, any other gets the plug-in's prefix. A file
  // that cannot be opened gives an empty array, so the caller has to test the result.
  QByteArray Resource(const QString &path)
  {
    QFile file(path.startsWith(":") ? path : QString(":/") + SymbolicName + "/" + path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  // Null for a null node and for data of another type. The tests expect a regeneration to put a
  // new bundle object into the node, so the pointer is fetched again after each step, and an older
  // one serves just for comparing identity.
  vorn::FiberBundle *BundleOf(const vorn::DataNode *node)
  {
    return node ? dynamic_cast<vorn::FiberBundle *>(node->GetData()) : nullptr;
  }

  vorn::PlanarEllipse *EllipseOf(const vorn::DataNode *node)
  {
    return node ? dynamic_cast<vorn::PlanarEllipse *>(node->GetData()) : nullptr;
  }

  bool Visible(const vorn::DataNode *node)
  {
    // Starts from true, so that a node without a "visible" property counts as visible.
    bool visible = true;
    node->GetBoolProperty("visible", visible);
    return visible;
  }

  /** The points of fiber i. */
  std::vector<V3> Fiber(vorn::FiberBundle *bundle, unsigned int i)
  {
    std::vector<V3> points;
    // The poly data may reuse the returned cell for the next GetCell call, so the points are
    // copied out at once. The copy also stays usable after the bundle in the node has been
    // replaced.
    vtkCell *cell = bundle->GetFiberPolyData()->GetCell(i);
    for (vtkIdType k = 0; k < cell->GetNumberOfPoints(); ++k)
    {
      double p[3];
      cell->GetPoints()->GetPoint(k, p);
      points.emplace_back(p[0], p[1], p[2]);
    }
    return points;
  }

  // Gives each test its own harness and a freshly created view. The tests act through widgets,
  // slots called by name and events sent to figures, then read the result from the storage, the
  // widgets or the dialogs that the harness has recorded.
  class FiberGenerationView : public ::testing::Test
  {
  protected:
    static void SetUpTestSuite()
    {
      // Both are statics of the function, so the plug-ins are loaded a single time and the loading
      // harness outlives this call and stays until the program ends.
      static vorn::ViewTestHarness loader(false);
      static const int started = loader.LoadPlugins();
      ASSERT_GE(started, 1);
    }

    void SetUp() override
    {
      // The view is created by name and handled through its base class, so no header of the
      // concrete view is needed. If it is null, the ASSERT fails SetUp and googletest does not run
      // the test body.
      view = harness.CreateView(ClassName);
      ASSERT_NE(nullptr, view);
    }

    // Finds a widget by object name and type below the view's own widget. EXPECT is used because
    // ASSERT cannot stand in a function that returns a value; the failure then names the widget
    // that was not found.
    template <class T>
    T *Control(const char *name)
    {
      T *widget = harness.GetViewWidget(view)->findChild<T *>(name);
      EXPECT_NE(nullptr, widget) << name;
      return widget;
    }
    QCommandLinkButton *Link(const char *name) { return Control<QCommandLinkButton>(name); }
    QDoubleSpinBox *Real(const char *name) { return Control<QDoubleSpinBox>(name); }
    QSpinBox *Int(const char *name) { return Control<QSpinBox>(name); }
    QCheckBox *Check(const char *name) { return Control<QCheckBox>(name); }

    // Goes through the meta object, since the base class does not declare these slots. The name is
    // written without parentheses and the slot must take no arguments; an unknown name makes
    // invokeMethod return false and fails here.
    void Invoke(const char *slot) { ASSERT_TRUE(QMetaObject::invokeMethod(view, slot)); }

    vorn::DataNode::Pointer Image(const std::string &name = "image")
    {
      return harness.AddNode(vorn::ViewFixtures::Scalars({20, 20, 20}), name);
    }

    // The bundle holds fibers from the start, so its count tells what happened to it: 2 by default
    // means untouched, while a generated bundle has the count of the density box or, with a single
    // fiducial, 0.
    vorn::DataNode::Pointer Bundle(vorn::DataNode *parent, const std::string &name = "bundle", unsigned int fibers = 2)
    {
      return harness.AddNode(vorn::ViewFixtures::Bundle(fibers), name, parent);
    }

    /** A placed ellipse below the bundle node: plane origin `origin` turned by
     *  `rotation`, centre at the plane's origin, half axes r1 (along the plane's
     *  first axis) and r2, twist 0; with a "layer" when layer >= 0. */
    vorn::DataNode::Pointer Fiducial(vorn::DataNode *bundle, const V3 &origin, double r1 = 2, double r2 = 2,
                                     int layer = -1, const M3 &rotation = vorn::testing::Identity3())
    {
      auto node = harness.AddNode(vorn::testing::MakeFiducial(origin, rotation, r1, r2), "fiducial", bundle);
      // With a negative layer the property stays unset, which is the case in most tests;
      // FibersRunThroughTheFiducialsInLayerOrder sets it to make the order differ from the order
      // of adding.
      if (layer >= 0)
        node->SetProperty("layer", vorn::IntProperty::New(layer));
      return node;
    }

    // Direct children only: with two fiducials below its one bundle, an image still has one child.
    std::vector<vorn::DataNode::Pointer> Children(const vorn::DataNode *parent)
    {
      std::vector<vorn::DataNode::Pointer> nodes;
      auto children = harness.GetDataStorage()->GetDerivations(parent, nullptr, true);
      for (auto it = children->Begin(); it != children->End(); ++it)
        nodes.push_back(it->Value());
      return nodes;
    }

    // Searches the whole storage whatever the parent, since some results land below an image and
    // others at the top level. Names need not be unique: copying a bundle twice gives two nodes of
    // the same name.
    std::vector<vorn::DataNode::Pointer> Named(const std::string &name)
    {
      std::vector<vorn::DataNode::Pointer> nodes;
      auto all = harness.GetDataStorage()->GetAll();
      for (auto it = all->Begin(); it != all->End(); ++it)
        if (it->Value()->GetName() == name)
          nodes.push_back(it->Value());
      return nodes;
    }

    // True for a node that was added without a parent, as it then has no source in the storage.
    bool TopLevel(const vorn::DataNode *node) { return harness.GetDataStorage()->GetSources(node)->Size() == 0; }

    /** Real-time generation off while the storage is built, so that the test decides when fibers are made. */
    void RealTime(bool on) { Check("m_RealTimeFibers")->setChecked(on); }

    // Holds the storage, the selection and the list of recorded dialogs that the helpers and tests
    // share. Dialog calls add up during a test until it clears them, so sizes and indices count
    // from the last clear.
    vorn::ViewTestHarness harness;
    // Set in SetUp. The test that destroys the view resets it to null, and the helpers that need
    // the view must not be used after that.
    QvornAbstractView *view = nullptr;
  };
} // namespace

// Compares the declaration in plugin.xml, the slots and the start state of the form with fixed
// tables. Adding, renaming or moving a slot, or changing a listed range, needs the matching entry
// here changed as well.
TEST_F(FiberGenerationView, DeclarationFormAndIcons)
{
  const QByteArray text = Resource("plugin.xml");
  tinyxml2::XMLDocument document;
  // An empty array from Resource does not parse either, so a missing plugin.xml ends the test
  // here, before the element chain below is followed.
  ASSERT_EQ(tinyxml2::XML_SUCCESS, document.Parse(text.constData(), static_cast<size_t>(text.size())));
  const tinyxml2::XMLElement *declared = nullptr;
  // Looks through the view elements of the first extension element, so the view has to be declared
  // there. The walk does not stop at a match; with two matching elements the last one would count.
  for (const auto *v = document.FirstChildElement("plugin")->FirstChildElement("extension")->FirstChildElement("view");
       v != nullptr; v = v->NextSiblingElement("view"))
    if (std::string(v->Attribute("class")) == ClassName)
      declared = v;
  ASSERT_NE(nullptr, declared);
  EXPECT_STREQ("org.vorn.views.fibergenerationview", declared->Attribute("id"));
  EXPECT_STREQ("Fiber Generator", declared->Attribute("name"));
  EXPECT_STREQ("Simulated data", declared->Attribute("category"));
  EXPECT_STREQ("resources/phantom.png", declared->Attribute("icon"));
  EXPECT_STREQ("org.vorn.views.nerosimview.Keyword", declared->FirstChildElement("keywordReference")->Attribute("id"));
  EXPECT_FALSE(Resource("resources/phantom.png").isEmpty());
  // An object with the right class name shows that the registration made by the plug-in's start
  // took effect. It is separate from the fixture's view and is given back to the same registry
  // right after the check.
  QObject *created = ambrel::ExtensionType::construct(ClassName);
  ASSERT_NE(nullptr, created);
  EXPECT_STREQ(ClassName, created->metaObject()->className());
  ambrel::ExtensionType::destroy(ClassName, created);

  // Slots 0 to 20 in this order.
  const char *expected[] = {"LoadParameters()",         "SaveParameters()",          "OnDrawROI()",
                         "OnAddBundle()",            "OnFlipButton()",            "GenerateFibers()",
                         "JoinBundles()",            "CopyBundles()",             "ApplyTransform()",
                         "AlignOnGrid()",            "RandomPhantom()",           "ShowAdvancedOptions(int)",
                         "OnFiberDensityChanged(int)", "OnFiberSamplingChanged(double)", "OnTensionChanged(double)",
                         "OnContinuityChanged(double)", "OnBiasChanged(double)",   "OnVarianceChanged(double)",
                         "OnDistributionChanged(int)", "OnConstantRadius(int)",    "UpdateFiducialPosition()"};
  const QMetaObject *meta = view->metaObject();
  std::vector<std::string> own;
  // Starting at methodOffset leaves out the slots of the base classes, and the type test drops
  // signals and other invokable methods. The meta object lists slots as they are declared, so
  // comparing by index also pins their order.
  for (int i = meta->methodOffset(); i < meta->methodCount(); ++i)
    if (meta->method(i).methodType() == QMetaMethod::Slot)
      own.push_back(meta->method(i).methodSignature().toStdString());
  // Has to be an ASSERT, because the loop after it reads own[0] to own[20].
  ASSERT_EQ(21u, own.size());
  for (int i = 0; i < 21; ++i)
    EXPECT_EQ(expected[i], own[i]) << i;

  QWidget *form = harness.GetViewWidget(view);
  EXPECT_EQ("QvornFiberGenerationViewControls", form->objectName());
  EXPECT_EQ("Form", form->windowTitle());
  auto *tools = Control<QToolBox>("toolBox");
  // The form opens on the second page, "Random Phantom", although the manual design comes first in
  // the box.
  EXPECT_EQ(1, tools->currentIndex());
  EXPECT_EQ("Manual Fiber Design", tools->itemText(0));
  EXPECT_EQ("Random Phantom", tools->itemText(1));
  EXPECT_EQ("Operations", tools->itemText(2));
  // isHidden tells whether the widget itself was hidden, whereas isVisible would also depend on
  // its parents being shown, for instance on the current page of the tool box.
  EXPECT_FALSE(Control<QComboBox>("m_DistributionBox")->isHidden());
  EXPECT_TRUE(Real("m_VarianceBox")->isHidden());

  struct RealRow
  {
    const char *name;
    // A negative maximum marks a box whose upper limit is not pinned: m_FiberSamplingBox has -1
    // here and must then merely allow 1e6 or more.
    double minimum, maximum, step;
    int decimals;
    double value;
  };
  const RealRow reals[] = {{"m_VarianceBox", 0.001, 10, 0.01, 3, 0.1},    {"m_FiberSamplingBox", 0.1, -1, 0.1, 1, 1},
                           {"m_TensionBox", -1, 1, 0.1, 3, 0},           {"m_FidPosX", -99999, 99999, 0.1, 2, 0},
                           {"m_FidPosY", -360, 360, 0.1, 2, 0},          {"m_FidPosZ", -360, 360, 0.1, 2, 0},
                           {"m_FidTwist", -180, 180, 0.1, 2, 0},         {"m_XrotBox", -360, 360, 0.1, 2, 0},
                           {"m_ZtransBox", -1000, 1000, 0.1, 2, 0},      {"m_YscaleBox", 0.01, 10, 0.01, 2, 1}};
  for (const RealRow &r : reals)
  {
    auto *box = Real(r.name);
    EXPECT_DOUBLE_EQ(r.minimum, box->minimum()) << r.name;
    if (r.maximum >= 0)
      EXPECT_DOUBLE_EQ(r.maximum, box->maximum()) << r.name;
    else
      EXPECT_GE(box->maximum(), 1e6) << r.name; // no maximum of its own
    EXPECT_DOUBLE_EQ(r.step, box->singleStep()) << r.name;
    EXPECT_EQ(r.decimals, box->decimals()) << r.name;
  }
  struct IntRow
  {
    const char *name;
    int minimum, maximum, step, value;
  };
  const IntRow ints[] = {{"m_FiberDensityBox", 1, 1000000, 100, 100}, {"m_NumBundlesBox", 1, 1000, 1, 50},
                         {"m_MinDensityBox", 1, 10000, 10, 50},       {"m_MaxDensityBox", 1, 10000, 10, 200},
                         {"m_MinTwistBox", 0, 90, 10, 15},            {"m_MaxTwistBox", 0, 90, 10, 30},
                         {"m_CurvyMinBox", 1, 90, 1, 5},              {"m_CurvyMaxBox", 1, 90, 1, 45},
                         {"m_SizeMinBox", 1, 300, 1, 5},              {"m_SizeMaxBox", 1, 300, 1, 25},
                         {"m_StepSizeMinBox", 1, 100, 1, 15},         {"m_StepSizeMaxBox", 1, 100, 1, 30},
                         {"m_VolumeSizeX", 1, 1000, 1, 250},          {"m_VolumeSizeZ", 1, 1000, 1, 250}};
  for (const IntRow &r : ints)
  {
    auto *box = Int(r.name);
    EXPECT_EQ(r.minimum, box->minimum()) << r.name;
    EXPECT_EQ(r.maximum, box->maximum()) << r.name;
    EXPECT_EQ(r.step, box->singleStep()) << r.name;
    EXPECT_EQ(r.value, box->value()) << r.name;
  }
  EXPECT_EQ("Flip fiber waypoints of selcted fiducial around one axis.", Control<QPushButton>("m_FlipButton")->toolTip());
  EXPECT_EQ("QCommandLinkButton:disabled {\n  border: none;\n}", Link("m_JoinBundlesButton")->styleSheet());
  EXPECT_TRUE(Check("m_RealTimeFibers")->isChecked());
  EXPECT_TRUE(Check("m_IncludeFiducials")->isChecked());
  EXPECT_FALSE(Check("m_AdvancedOptionsBox")->isChecked());
  // The icons are resources of the plug-in, .ico files included.
  EXPECT_FALSE(Control<QPushButton>("m_CircleButton")->icon().isNull());
  // An icon made from a file name can be non-null although its image cannot be read. Asking for a
  // pixmap forces the decoding, so these lines also need a working reader for the image format.
  EXPECT_FALSE(Control<QPushButton>("m_FlipButton")->icon().pixmap(16, 16).isNull());
  EXPECT_FALSE(Link("m_SaveParametersButton")->icon().pixmap(16, 16).isNull());
  EXPECT_FALSE(Link("m_CopyBundlesButton")->icon().pixmap(16, 16).isNull());

  // The advanced options follow their box.
  Check("m_AdvancedOptionsBox")->setChecked(true);
  EXPECT_FALSE(Control<QWidget>("m_AdvancedFiberOptionsFrame")->isHidden());
  // Calls the slot directly with 0, the unchecked state. The box was checked before, so finding it
  // cleared shows that the slot sets the box as well as the frame.
  QMetaObject::invokeMethod(view, "ShowAdvancedOptions", Q_ARG(int, 0));
  EXPECT_TRUE(Control<QWidget>("m_AdvancedFiberOptionsFrame")->isHidden());
  EXPECT_FALSE(Check("m_AdvancedOptionsBox")->isChecked());
}

// Runs a table of selections against the enabled state of the controls, then follows one ellipse
// from its control points into the attribute boxes and back. Real-time generation is off, so
// selecting does not replace the fixture's fibers.
TEST_F(FiberGenerationView, ControlsFollowTheSelection)
{
  RealTime(false);
  auto image = Image();
  auto bundle = Bundle(image, "b0");
  auto other = Bundle(image, "b1");
  auto fiducial = Fiducial(bundle, V3(0, 0, 0));
  auto orphan = harness.AddNode(vorn::testing::MakeFiducial(V3(0, 0, 0), vorn::testing::Identity3(), 1, 1), "orphan");
  // p0 (0, 0), p1 (5, 0), p2 (0, 3), p3 (0, -1).
  auto *ellipse = EllipseOf(fiducial);
  vorn::PlanarFigure::Point2D p;
  p[0] = 5, p[1] = 0;
  ellipse->SetControlPoint(1, p);
  p[0] = 0, p[1] = 3;
  ellipse->SetControlPoint(2, p);
  p[0] = 0, p[1] = -1;
  ellipse->SetControlPoint(3, p);

  struct State
  {
    const char *situation;
    QList<vorn::DataNode::Pointer> selection;
    // The expected enabled states. circle also decides about the message label, which must be
    // shown exactly when the circle button is disabled.
    bool circle, generate, copy, transform, join, align, flip, attributes;
  };
  // A fiducial brings in its parent bundle. In the last row orphan and fiducial have one parent
  // bundle between them, so generating is possible but joining, which needs two bundles, is not;
  // the attribute boxes need exactly one fiducial and are off, while flip stays on.
  const State states[] = {
    {"nothing", {}, false, false, false, false, false, false, false, false},
    {"image only", {image}, true, false, false, false, false, false, false, false},
    {"bundles, no image", {bundle, other}, true, true, true, true, true, false, false, false},
    {"one bundle, no image", {bundle}, true, true, true, true, false, false, false, false},
    {"bundles and an image", {image, bundle}, true, true, true, true, false, true, false, false},
    {"fiducial with parent bundle", {fiducial}, true, true, true, true, false, true, true, true},
    {"fiducial without parent, no image", {orphan}, false, false, false, true, false, true, true, true},
    {"two fiducials", {orphan, fiducial}, true, true, true, true, false, true, true, false},
  };
  for (const State &s : states)
  {
    harness.Select(s.selection);
    EXPECT_EQ(s.circle, Control<QPushButton>("m_CircleButton")->isEnabled()) << s.situation;
    EXPECT_EQ(!s.circle, !Control<QLabel>("m_FiberGenMessage")->isHidden()) << s.situation;
    EXPECT_EQ(s.generate, Link("m_GenerateFibersButton")->isEnabled()) << s.situation;
    EXPECT_EQ(s.copy, Link("m_CopyBundlesButton")->isEnabled()) << s.situation;
    EXPECT_EQ(s.transform, Link("m_TransformBundlesButton")->isEnabled()) << s.situation;
    EXPECT_EQ(s.join, Link("m_JoinBundlesButton")->isEnabled()) << s.situation;
    EXPECT_EQ(s.align, Link("m_AlignOnGrid")->isEnabled()) << s.situation;
    EXPECT_EQ(s.flip, Control<QPushButton>("m_FlipButton")->isEnabled()) << s.situation;
    EXPECT_EQ(s.attributes, Control<QWidget>("m_FiducialAttributeBox")->isEnabled()) << s.situation;
    if (s.selection.isEmpty())
    {
      EXPECT_EQ(1.0, Real("m_FidAxis1")->value());
      EXPECT_EQ(1.0, Real("m_FidAxis2")->value());
      EXPECT_EQ(0.0, Real("m_FidTwist")->value());
      EXPECT_EQ(0.0, Real("m_FidPosX")->value());
    }
  }
  harness.Select({fiducial});
  // The half axes are the distances of p1 and p2 from p0, here 5 and 3. The twist is the angle of
  // p3 from the first axis: (0, -1) lies a quarter turn to the negative side, hence -90.
  EXPECT_DOUBLE_EQ(5, Real("m_FidAxis1")->value());
  EXPECT_DOUBLE_EQ(3, Real("m_FidAxis2")->value());
  EXPECT_DOUBLE_EQ(-90, Real("m_FidTwist")->value());

  // Editing: axis 1 to 10 moves p1 to (10, 0); twist 90 moves p3 to (0, 1); the position moves the plane.
  Real("m_FidAxis1")->setValue(10);
  Real("m_FidTwist")->setValue(90);
  Real("m_FidPosX")->setValue(4.5);
  Invoke("UpdateFiducialPosition");
  EXPECT_NEAR(10, ellipse->GetControlPoint(1)[0], 1e-9);
  EXPECT_NEAR(0, ellipse->GetControlPoint(1)[1], 1e-9);
  EXPECT_NEAR(0, ellipse->GetControlPoint(3)[0], 1e-9);
  EXPECT_NEAR(1, ellipse->GetControlPoint(3)[1], 1e-9);
  // Control point 0 is the centre, which Fiducial places at the plane's origin, so moving the
  // plane to x = 4.5 shows directly in its world coordinate.
  EXPECT_NEAR(4.5, ellipse->GetWorldControlPoint(0)[0], 1e-9);
  EXPECT_DOUBLE_EQ(4.5, Real("m_FidPosX")->value());
  EXPECT_TRUE(harness.Dialogs().calls.isEmpty());

  // A twist reference exactly on the first axis: acos stays finite (no NaN written back).
  p[0] = 1 + 1e-17, p[1] = 0;
  // 1e-17 is below the spacing of doubles near 1, so the point is exactly (1, 0). An acos argument
  // that rounding lifts above 1 would give NaN, and the next update would carry it into the
  // control points.
  ellipse->SetControlPoint(3, p);
  harness.Select({fiducial});
  EXPECT_FALSE(std::isnan(Real("m_FidTwist")->value()));
  Invoke("UpdateFiducialPosition");
  EXPECT_FALSE(std::isnan(ellipse->GetControlPoint(3)[0]));

  // An ellipse drawn but not placed: defaults in the boxes and the message on edit.
  auto unplaced = harness.AddNode(vorn::PlanarEllipse::New(), "unplaced", bundle);
  harness.Select({unplaced});
  EXPECT_TRUE(Control<QWidget>("m_FiducialAttributeBox")->isEnabled());
  EXPECT_EQ(1.0, Real("m_FidAxis1")->value());
  EXPECT_EQ(0.0, Real("m_FidTwist")->value());
  // The ellipse is the one selected fiducial, yet it has no control points to move, so the edit
  // has to end in the message.
  Invoke("UpdateFiducialPosition");
  ASSERT_EQ(1, harness.Dialogs().calls.size());
  EXPECT_EQ("Please select exactly one fiducial.", harness.Dialogs().calls[0].text);
  // The refused edit must not have created any points; otherwise the figure would count as placed.
  EXPECT_EQ(0u, EllipseOf(unplaced)->GetNumberOfControlPoints());
}

// Uses the draw button and figure events with real-time generation left on, its start state, so
// that the automatic generation also meets ellipses that have no control points yet.
TEST_F(FiberGenerationView, DrawingNamesBundlesAndFiducialsAndPickingSelects)
{
  auto image = Image();
  harness.Select({image});
  auto *circle = Control<QPushButton>("m_CircleButton");
  ASSERT_TRUE(circle->isEnabled());
  // With just an image selected there is no bundle to draw into, so one click has to create two
  // nodes: a bundle below the image and the fiducial below that bundle.
  circle->click();
  auto bundles = Children(image);
  ASSERT_EQ(1u, bundles.size());
  // The number is the count of children the parent already has: an image without children gives
  // Bundle_0, one with three gives Bundle_3. Fiducials are numbered the same way below their
  // bundle.
  EXPECT_EQ("Bundle_0", bundles[0]->GetName());
  ASSERT_NE(nullptr, BundleOf(bundles[0]));
  auto fiducials = Children(bundles[0]);
  ASSERT_EQ(1u, fiducials.size());
  EXPECT_EQ("Fiducial_0", fiducials[0]->GetName());
  bool flag = false;
  // The property has to exist and be true. Testing flag alone would not do, as it could still hold
  // the value of an earlier call.
  EXPECT_TRUE(fiducials[0]->GetBoolProperty("planarfigure.3drendering", flag) && flag);
  EXPECT_TRUE(fiducials[0]->GetBoolProperty("planarfigure.3drendering.fill", flag) && flag);
  EXPECT_TRUE(fiducials[0]->IsSelected());
  EXPECT_NE(nullptr, dynamic_cast<vorn::PlanarFigureInteractor *>(fiducials[0]->GetDataInteractor()));
  // Real-time generation with an unplaced ellipse below the bundle: no error, the bundle stays.
  circle->click();
  fiducials = Children(bundles[0]);
  // The second ellipse joins the bundle made by the first click instead of starting another one.
  ASSERT_EQ(2u, fiducials.size());
  EXPECT_EQ("Fiducial_1", fiducials[1]->GetName());
  Control<QSpinBox>("m_FiberDensityBox")->setValue(300);
  EXPECT_TRUE(harness.Dialogs().calls.isEmpty());
  EXPECT_EQ(1u, Children(image).size());

  // An image with three children: the new bundle is Bundle_3.
  auto crowded = Image("crowded");
  for (int i = 0; i < 3; ++i)
    Bundle(crowded, "child");
  harness.Select({crowded});
  Invoke("OnAddBundle");
  EXPECT_EQ("Bundle_3", Children(crowded).back()->GetName());

  // Picking a figure in a window selects it alone and makes it current (flip enabled).
  harness.Select({});
  // Flip has to be off at this point, so that finding it on later can be put down to the event.
  EXPECT_FALSE(Control<QPushButton>("m_FlipButton")->isEnabled());
  // The event is sent on the figure, not on its node, so the view has to find the node that holds
  // the figure before it can select it and deselect the others.
  EllipseOf(fiducials[1])->InvokeEvent(vorn::SelectPlanarFigureEvent());
  EXPECT_TRUE(fiducials[1]->IsSelected());
  EXPECT_FALSE(fiducials[0]->IsSelected());
  EXPECT_TRUE(Control<QPushButton>("m_FlipButton")->isEnabled());
  EllipseOf(fiducials[0])->InvokeEvent(vorn::SelectPlanarFigureEvent());
  EXPECT_TRUE(fiducials[0]->IsSelected());
  EXPECT_FALSE(fiducials[1]->IsSelected());

  // A contour marker is not taken up; a figure with its own interactor keeps it.
  auto marker = vorn::DataNode::New();
  marker->SetData(vorn::PlanarEllipse::New());
  marker->SetBoolProperty("isContourMarker", true);
  // The property is set before Add, so that it is already there when the storage announces the new
  // node to the view.
  harness.GetDataStorage()->Add(marker);
  EXPECT_EQ(nullptr, marker->GetDataInteractor());
}

// Copying serves as a probe here: each bundle the view regards as selected leaves a node named
// after it with "_copy", so the counts show which bundles a selection led to.
TEST_F(FiberGenerationView, SelectionOrderDecidesTheBundles)
{
  RealTime(false);
  auto image = Image();
  auto first = Bundle(image, "first");
  auto second = Bundle(image, "second");
  auto fiducial = Fiducial(first, V3(5, 5, 5));
  Check("m_IncludeFiducials")->setChecked(false);

  // Fiducial, then bundle: the fiducial's parent and the bundle.
  harness.Select({fiducial, second});
  EXPECT_TRUE(Link("m_JoinBundlesButton")->isEnabled());
  Invoke("CopyBundles");
  EXPECT_EQ(1u, Named("first_copy").size());
  EXPECT_EQ(1u, Named("second_copy").size());
  // Bundle, then fiducial: the fiducial's parent only.
  harness.Select({second, fiducial});
  EXPECT_FALSE(Link("m_JoinBundlesButton")->isEnabled());
  Invoke("CopyBundles");
  // Counts add up over both rounds: first was copied twice, while second still has just the copy
  // from the first round.
  EXPECT_EQ(2u, Named("first_copy").size());
  EXPECT_EQ(1u, Named("second_copy").size());
}

// Checks the order of the chain and then what triggers a regeneration. A changed bundle pointer is
// the sign that fibers were made anew, since the count alone can stay the same.
TEST_F(FiberGenerationView, FibersRunThroughTheFiducialsInLayerOrder)
{
  RealTime(false);
  Int("m_FiberDensityBox")->setValue(50);
  auto image = Image();
  auto bundle = Bundle(image, "b");
  // Drawn in the order 5, 2, 9; the chain is 2, 5, 9.
  Fiducial(bundle, V3(10, 10, 10), 2, 2, 5);
  Fiducial(bundle, V3(10, 10, 0), 2, 2, 2);
  Fiducial(bundle, V3(10, 10, 20), 2, 2, 9);
  harness.Select({bundle});
  Invoke("GenerateFibers");
  ASSERT_EQ(50u, BundleOf(bundle)->GetNumFibers());
  for (unsigned int i = 0; i < 50; ++i)
  {
    const auto f = Fiber(BundleOf(bundle), i);
    ASSERT_GE(f.size(), 3u);
    // The ends must lie within 1.5 * 2 = 3 of the centres of layers 2 and 9. If the order of
    // adding counted, fibers would start near z = 10 and miss this bound.
    EXPECT_LE((f.front() - V3(10, 10, 0)).magnitude(), 1.5 * 2 + 1e-6);
    EXPECT_LE((f.back() - V3(10, 10, 20)).magnitude(), 1.5 * 2 + 1e-6);
    // The first fiducial lies in the plane z = 0, and fibers have to start in that plane, not
    // merely near it.
    EXPECT_LT(std::abs(f.front()[2]), 1e-6);
  }

  // Real-time: selecting a bundle whose count differs regenerates; the density box regenerates only when on.
  RealTime(true);
  harness.Select({bundle});
  EXPECT_EQ(50u, BundleOf(bundle)->GetNumFibers());
  Int("m_FiberDensityBox")->setValue(60);
  EXPECT_EQ(60u, BundleOf(bundle)->GetNumFibers());
  RealTime(false);
  // Leaves the box at 70 and the bundle at 60, the mismatch that the next selection with real-time
  // generation on has to repair.
  Int("m_FiberDensityBox")->setValue(70);
  EXPECT_EQ(60u, BundleOf(bundle)->GetNumFibers());
  RealTime(true);
  harness.Select({bundle}); // 60 != 70: regenerated at once
  EXPECT_EQ(70u, BundleOf(bundle)->GetNumFibers());
  // Selecting the image in between makes the next selection of the bundle a real change that the
  // view has to handle.
  harness.Select({image});
  vorn::FiberBundle *before = BundleOf(bundle);
  harness.Select({bundle}); // 70 == 70: kept
  EXPECT_EQ(before, BundleOf(bundle));

  // Distribution: Gaussian shows the variance box and regenerates.
  Control<QComboBox>("m_DistributionBox")->setCurrentIndex(1);
  EXPECT_FALSE(Real("m_VarianceBox")->isHidden());
  EXPECT_NE(before, BundleOf(bundle));
  Control<QComboBox>("m_DistributionBox")->setCurrentIndex(0);
  EXPECT_TRUE(Real("m_VarianceBox")->isHidden());

  // Interaction end of a fiducial regenerates, with an empty bundle selection filled from its parents.
  harness.Select({});
  auto fiducials = Children(bundle);
  EllipseOf(fiducials[0])->InvokeEvent(vorn::SelectPlanarFigureEvent());
  // Read after the pick, so that a new pointer below can come from nothing but the end of the
  // interaction.
  before = BundleOf(bundle);
  EllipseOf(fiducials[0])->InvokeEvent(vorn::EndInteractionPlanarFigureEvent());
  EXPECT_NE(before, BundleOf(bundle));
}

// Generates three bundles in one call to compare chains of no, one and three fiducials, then uses
// the last of them for the constant radius.
TEST_F(FiberGenerationView, ChainsOfOneAndNoFiducialAndConstantRadius)
{
  RealTime(false);
  Int("m_FiberDensityBox")->setValue(20);
  auto image = Image();
  auto none = Bundle(image, "none", 7);
  auto one = Bundle(image, "one", 7);
  auto three = Bundle(image, "three", 7);
  Fiducial(one, V3(5, 5, 5));
  // The half axes differ between the fiducials, and also within the first two, so a radius of 3
  // everywhere can come from nowhere but the first axis of the first one.
  auto f0 = Fiducial(three, V3(5, 5, 0), 3, 1.5);
  auto f1 = Fiducial(three, V3(5, 5, 5), 1, 2);
  auto f2 = Fiducial(three, V3(5, 5, 10), 4, 4);
  harness.Select({none, one, three});
  Invoke("GenerateFibers");
  // Without fiducials the bundle is left alone and keeps its 7 fibers. A single fiducial gives no
  // path to run along, so the bundle is replaced by an empty one. Neither case may raise a dialog.
  EXPECT_EQ(7u, BundleOf(none)->GetNumFibers());
  EXPECT_EQ(0u, BundleOf(one)->GetNumFibers());
  EXPECT_EQ(20u, BundleOf(three)->GetNumFibers());
  EXPECT_TRUE(harness.Dialogs().calls.isEmpty());

  // Constant radius: switching it on regenerates (real time), every fiducial a circle of the first one's half axis.
  RealTime(true);
  // The bundle has 20 fibers and the density box says 20, so this selection has no reason to
  // regenerate; the check box below does.
  harness.Select({three});
  vorn::FiberBundle *before = BundleOf(three);
  Check("m_ConstantRadiusBox")->setChecked(true);
  EXPECT_NE(before, BundleOf(three));
  for (const auto &f : {f0, f1, f2})
  {
    auto *e = EllipseOf(f);
    EXPECT_TRUE(e->GetTreatAsCircle());
    EXPECT_NEAR(3, e->GetControlPoint(1).EuclideanDistanceTo(e->GetControlPoint(0)), 1e-6);
    EXPECT_NEAR(3, e->GetControlPoint(2).EuclideanDistanceTo(e->GetControlPoint(0)), 1e-6);
  }
  before = BundleOf(three);
  Check("m_ConstantRadiusBox")->setChecked(false); // off starts nothing
  EXPECT_EQ(before, BundleOf(three));
}

// Checks the limit from both sides: a bundle of exactly 50000 fibers must stay visible, one more
// must hide it. The fibers themselves are still made in full.
TEST_F(FiberGenerationView, BundlesOfMoreThan50000FibersAreHidden)
{
  RealTime(false);
  auto image = Image();
  auto bundle = Bundle(image, "b");
  Fiducial(bundle, V3(5, 5, 0), 1, 1);
  Fiducial(bundle, V3(5, 5, 2), 1, 1);
  Real("m_FiberSamplingBox")->setValue(5);
  harness.Select({bundle});
  // The density rises, so the first pass sees a bundle that nothing has hidden yet.
  for (int density : {50000, 50001})
  {
    Int("m_FiberDensityBox")->setValue(density);
    Invoke("GenerateFibers");
    EXPECT_EQ(static_cast<unsigned int>(density), BundleOf(bundle)->GetNumFibers());
    EXPECT_EQ(density <= 50000, Visible(bundle)) << density;
  }
}

// Covers the refusals first, then where copies and joined bundles are placed and what they
// contain. The dialog list is not cleared here, so its size grows from step to step.
TEST_F(FiberGenerationView, CopyAndJoin)
{
  RealTime(false);
  auto image = Image();
  auto bundle = Bundle(image, "n", 100);
  auto fiducial = Fiducial(bundle, V3(3, 3, 3));
  // Numbering by children would give Fiducial_0, so a clone called Fiducial_7 shows that the name
  // is taken over and not made anew.
  fiducial->SetName("Fiducial_7");
  auto lonely = harness.AddNode(vorn::ViewFixtures::Bundle(50), "lonely");
  // Built by hand so that the node never gets a name; its copy is then called just "_copy".
  auto nameless = vorn::DataNode::New();
  nameless->SetData(vorn::ViewFixtures::Bundle(3));
  harness.GetDataStorage()->Add(nameless, image);

  // Nothing to copy or join: a warning each, nothing added.
  const unsigned int count = harness.GetDataStorage()->GetAll()->Size();
  Invoke("CopyBundles");
  Invoke("JoinBundles");
  ASSERT_EQ(2, harness.Dialogs().calls.size());
  EXPECT_EQ("Warning", harness.Dialogs().calls[0].title);
  EXPECT_EQ("Select at least one fiber bundle!", harness.Dialogs().calls[0].text);
  EXPECT_EQ("Select at least two fiber bundles!", harness.Dialogs().calls[1].text);
  harness.Select({bundle});
  Invoke("JoinBundles");
  // The third warning comes from joining a single bundle, after the two raised with nothing
  // selected.
  EXPECT_EQ(3, harness.Dialogs().calls.size());
  EXPECT_EQ(count, harness.GetDataStorage()->GetAll()->Size());

  // With fiducials: the copy below the same image, visible, with a clone of each fiducial of the same name.
  Invoke("CopyBundles");
  auto copies = Named("n_copy");
  ASSERT_EQ(1u, copies.size());
  EXPECT_TRUE(Visible(copies[0]));
  // The copy has the image as its source, as the original has, and is not placed below the bundle
  // it was made from.
  EXPECT_EQ(image, harness.GetDataStorage()->GetSources(copies[0])->GetElement(0));
  auto cloned = Children(copies[0]);
  ASSERT_EQ(1u, cloned.size());
  EXPECT_EQ("Fiducial_7", cloned[0]->GetName());
  ASSERT_NE(nullptr, EllipseOf(cloned[0]));
  // Different objects at the same world position: the ellipse has been cloned, so moving one
  // fiducial leaves the other in place.
  EXPECT_NE(EllipseOf(fiducial), EllipseOf(cloned[0]));
  EXPECT_EQ(EllipseOf(fiducial)->GetWorldControlPoint(1), EllipseOf(cloned[0])->GetWorldControlPoint(1));
  EXPECT_EQ(100u, BundleOf(copies[0])->GetNumFibers());
  EXPECT_NE(BundleOf(bundle), BundleOf(copies[0]));
  // Without fiducials; a node without a name; a bundle without image parent goes to the top level.
  Check("m_IncludeFiducials")->setChecked(false);
  harness.Select({bundle, nameless, lonely});
  Invoke("CopyBundles");
  copies = Named("n_copy");
  ASSERT_EQ(2u, copies.size());
  EXPECT_TRUE(Children(copies[1]).empty());
  ASSERT_EQ(1u, Named("_copy").size());
  ASSERT_EQ(1u, Named("lonely_copy").size());
  EXPECT_TRUE(TopLevel(Named("lonely_copy")[0]));

  // Join 100 + 50: a visible top-level "Joined" of 150, the sources hidden but kept.
  harness.Select({bundle, lonely});
  Invoke("JoinBundles");
  auto joined = Named("Joined");
  ASSERT_EQ(1u, joined.size());
  EXPECT_TRUE(TopLevel(joined[0]));
  EXPECT_TRUE(Visible(joined[0]));
  EXPECT_EQ(150u, BundleOf(joined[0])->GetNumFibers());
  // Fiber 99 is the last of the 100 in the first bundle. An equal start point at the same index
  // shows that the joined bundle begins with the fibers of the first one, in their order.
  EXPECT_EQ(Fiber(BundleOf(bundle), 99).front(), Fiber(BundleOf(joined[0]), 99).front());
  EXPECT_FALSE(Visible(bundle));
  EXPECT_FALSE(Visible(lonely));
  EXPECT_TRUE(harness.GetDataStorage()->Exists(lonely));
}

// The steps build on one another, as the bundle and its ellipse keep the result of each transform.
// Reference values are therefore read right before the step they are compared with.
TEST_F(FiberGenerationView, TransformAlignAndFlip)
{
  RealTime(false);
  auto image = Image();
  auto bundle = Bundle(image, "b", 4);
  auto fiducial = Fiducial(bundle, V3(3, 1, 0), 2, 1);
  harness.Select({bundle});
  const auto original = Fiber(BundleOf(bundle), 3);

  // Identity: the points stay.
  Invoke("ApplyTransform");
  const auto same = Fiber(BundleOf(bundle), 3);
  ASSERT_EQ(original.size(), same.size());
  for (std::size_t k = 0; k < same.size(); ++k)
    EXPECT_LT((same[k] - original[k]).magnitude(), 1e-6);

  // 90 degrees about z: the fiducial's plane turns, its centre moves to c + R (o - c).
  auto *ellipse = EllipseOf(fiducial);
  // Centre of the bundle's bounding geometry, about which the rotation takes place. It has to be
  // read before the transform changes the bundle.
  const vorn::Point3D c = BundleOf(bundle)->GetGeometry(0)->GetCenter();
  const vorn::Point3D o = ellipse->GetWorldControlPoint(0);
  const vorn::Point3D a1 = ellipse->GetWorldControlPoint(1);
  Real("m_ZrotBox")->setValue(90);
  Invoke("ApplyTransform");
  const vorn::Point3D centre = ellipse->GetWorldControlPoint(0);
  // A turn by 90 degrees about z takes (x, y) to (-y, x). With d = o - c the new centre is c +
  // (-d[1], d[0]), and z stays as it was.
  EXPECT_NEAR(c[0] - (o[1] - c[1]), centre[0], 1e-6);
  EXPECT_NEAR(c[1] + (o[0] - c[0]), centre[1], 1e-6);
  EXPECT_NEAR(o[2], centre[2], 1e-6);
  const vorn::Point3D end = ellipse->GetWorldControlPoint(1);
  EXPECT_NEAR(-(a1[1] - o[1]), end[0] - centre[0], 1e-6); // the axis (2, 0, 0) turned to (0, 2, 0)
  EXPECT_NEAR(a1[0] - o[0], end[1] - centre[1], 1e-6);
  EXPECT_EQ(4u, BundleOf(bundle)->GetNumFibers());

  // Scale 2: the bundle grows, the fiducial's axes stay.
  Real("m_ZrotBox")->setValue(0);
  // The rotation box was set back to 0 first, because ApplyTransform applies all boxes each time
  // and would otherwise turn by another 90 degrees. All three factors are equal, so a fiber
  // doubles in length whatever its direction.
  for (const char *name : {"m_XscaleBox", "m_YscaleBox", "m_ZscaleBox"})
    Real(name)->setValue(2);
  const double length = (Fiber(BundleOf(bundle), 0).back() - Fiber(BundleOf(bundle), 0).front()).magnitude();
  Invoke("ApplyTransform");
  EXPECT_NEAR(2 * length, (Fiber(BundleOf(bundle), 0).back() - Fiber(BundleOf(bundle), 0).front()).magnitude(), 1e-6);
  EXPECT_NEAR(2, ellipse->GetControlPoint(1).EuclideanDistanceTo(ellipse->GetControlPoint(0)), 1e-9);
  EXPECT_NEAR(1, ellipse->GetControlPoint(2).EuclideanDistanceTo(ellipse->GetControlPoint(0)), 1e-9);

  // Align: continuous index (3.5, 2.49, -0.5) goes to index (4, 2, 0) (1 mm voxels at origin 0).
  auto aligned = Fiducial(bundle, V3(3.5, 2.49, -0.5));
  harness.Select({aligned});
  Invoke("AlignOnGrid");
  // Halves go upwards: 3.5 becomes 4 and -0.5 becomes 0, where rounding away from zero would give
  // -1. Just the fiducial is selected, so the grid has to come from the image above its bundle.
  const vorn::Point3D q = EllipseOf(aligned)->GetWorldControlPoint(0);
  EXPECT_NEAR(4, q[0], 1e-9);
  EXPECT_NEAR(2, q[1], 1e-9);
  EXPECT_NEAR(0, q[2], 1e-9);
}

// Shows a flip by its effect on the fibers. Two equal parallel circles are used, so that each
// fiber's end can be compared directly with its start.
TEST_F(FiberGenerationView, FlipMirrorsTheWaypointsAndTwiceRestores)
{
  RealTime(false);
  Int("m_FiberDensityBox")->setValue(30);
  auto image = Image();
  auto bundle = Bundle(image, "b");
  Fiducial(bundle, V3(10, 10, 0), 3, 3);
  auto second = Fiducial(bundle, V3(10, 10, 10), 3, 3);
  // Parallel equal fiducials: an unflipped fiber ends where it starts in x; a flipped one mirrored about x = 10.
  const auto mirrored = [&] {
    // Counts the fibers that end mirrored. A start at x = 12 with an end at 8 gives (8 - 10) + (12
    // - 10) = 0 and counts as opposite; an end at 12 counts as same. Anything else is a failure.
    int count = 0;
    for (unsigned int i = 0; i < BundleOf(bundle)->GetNumFibers(); ++i)
    {
      const auto f = Fiber(BundleOf(bundle), i);
      const bool same = std::abs(f.back()[0] - f.front()[0]) < 1e-4;
      const bool opposite = std::abs((f.back()[0] - 10) + (f.front()[0] - 10)) < 1e-4;
      EXPECT_TRUE(same || opposite) << f.front()[0] << " " << f.back()[0];
      // A fiber at x = 10 fulfils both conditions and is not counted, so the count can fall short
      // of 30 after a flip; the bound of 25 leaves room for that.
      if (opposite && !same)
        ++count;
    }
    return count;
  };
  harness.Select({bundle});
  Invoke("GenerateFibers");
  EXPECT_EQ(0, mirrored());
  Invoke("OnFlipButton"); // no current fiducial: nothing
  harness.Select({second});
  Invoke("OnFlipButton");
  // With real-time generation off, the flip reaches the fibers through this call. The selected
  // fiducial stands for its parent bundle here.
  Invoke("GenerateFibers");
  EXPECT_GT(mirrored(), 25);
  Invoke("OnFlipButton");
  Invoke("GenerateFibers");
  EXPECT_EQ(0, mirrored());
}

// Follows one parameter file through saving, loading and editing, then tries a broken one. Path
// answers are queued before the call that opens a file dialog, and each dialog uses one up; with
// none queued the dialog counts as cancelled.
TEST_F(FiberGenerationView, ParameterFiles)
{
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  RealTime(false);
  // Save without extension: ".nsx" is appended.
  const QString plain = folder.filePath("fibers");
  harness.Dialogs().pathAnswers << plain;
  // The saved values differ from the form's start values, for example 0.25 instead of 0.1 for the
  // variance, so a load that merely reset the form would be noticed.
  Control<QComboBox>("m_DistributionBox")->setCurrentIndex(1);
  Real("m_VarianceBox")->setValue(0.25);
  Int("m_FiberDensityBox")->setValue(1234);
  Real("m_XrotBox")->setValue(12.5);
  Real("m_ZscaleBox")->setValue(3);
  Check("m_AdvancedOptionsBox")->setChecked(true);
  Link("m_SaveParametersButton")->click();
  ASSERT_TRUE(QFile::exists(plain + ".nsx"));
  EXPECT_EQ("Save Parameters", harness.Dialogs().calls.back().title);

  // Change every saved widget, load: all restored, Gaussian shows the variance box.
  Check("m_RealTimeFibers")->setChecked(true);
  Check("m_AdvancedOptionsBox")->setChecked(false);
  Check("m_IncludeFiducials")->setChecked(false);
  Check("m_ConstantRadiusBox")->setChecked(true);
  Control<QComboBox>("m_DistributionBox")->setCurrentIndex(0);
  // 0.5 differs from the saved values checked below, so a box that the load passes over would
  // still show it.
  for (const char *name : {"m_VarianceBox", "m_FiberSamplingBox", "m_TensionBox", "m_ContinuityBox", "m_BiasBox",
                           "m_XrotBox", "m_YrotBox", "m_ZrotBox", "m_XtransBox", "m_YtransBox", "m_ZtransBox",
                           "m_XscaleBox", "m_YscaleBox", "m_ZscaleBox"})
    Real(name)->setValue(0.5);
  Int("m_FiberDensityBox")->setValue(7);
  Int("m_NumBundlesBox")->setValue(3);
  Real("m_FidPosX")->setValue(8);
  harness.Dialogs().pathAnswers << plain + ".nsx";
  Link("m_LoadParametersButton")->click();
  EXPECT_EQ("Load Parameters", harness.Dialogs().calls.back().title);
  EXPECT_TRUE(harness.Dialogs().CallsOf("Information").isEmpty()); // a complete file: no warning
  EXPECT_FALSE(Check("m_RealTimeFibers")->isChecked());
  EXPECT_TRUE(Check("m_AdvancedOptionsBox")->isChecked());
  EXPECT_TRUE(Check("m_IncludeFiducials")->isChecked());
  EXPECT_FALSE(Check("m_ConstantRadiusBox")->isChecked());
  EXPECT_EQ(1, Control<QComboBox>("m_DistributionBox")->currentIndex());
  EXPECT_FALSE(Real("m_VarianceBox")->isHidden());
  EXPECT_DOUBLE_EQ(0.25, Real("m_VarianceBox")->value());
  EXPECT_EQ(1234, Int("m_FiberDensityBox")->value());
  EXPECT_DOUBLE_EQ(1, Real("m_FiberSamplingBox")->value());
  EXPECT_DOUBLE_EQ(0, Real("m_TensionBox")->value());
  EXPECT_DOUBLE_EQ(12.5, Real("m_XrotBox")->value());
  EXPECT_DOUBLE_EQ(0, Real("m_YtransBox")->value());
  EXPECT_DOUBLE_EQ(3, Real("m_ZscaleBox")->value());
  EXPECT_DOUBLE_EQ(1, Real("m_XscaleBox")->value());
  // The random phantom page and the fiducial attributes are not part of the file.
  EXPECT_EQ(3, Int("m_NumBundlesBox")->value());
  EXPECT_DOUBLE_EQ(8, Real("m_FidPosX")->value());

  // Missing keys, distribution 2 and a rotation of 400 degrees.
  tinyxml2::XMLDocument xml;
  ASSERT_EQ(tinyxml2::XML_SUCCESS, xml.LoadFile((plain + ".nsx").toUtf8().constData()));
  auto *fibers = xml.FirstChildElement("nerosim")->FirstChildElement("fibers");
  ASSERT_NE(nullptr, fibers);
  // This key and the nested tension are removed to get the warning, which has to name a nested key
  // by its path, "spline.tension".
  fibers->DeleteChild(fibers->FirstChildElement("density"));
  fibers->FirstChildElement("spline")->DeleteChild(fibers->FirstChildElement("spline")->FirstChildElement("tension"));
  // Values that are present but out of range: 2 has to end as index 0, and 400 degrees as 360, the
  // maximum of the box. The warning does not list them, as it names missing keys alone.
  fibers->FirstChildElement("distribution")->SetText(2);
  fibers->FirstChildElement("rotation")->FirstChildElement("x")->SetText(400);
  const QString edited = plain + ".nsx"; // in place: the gradient side files stay beside it
  ASSERT_EQ(tinyxml2::XML_SUCCESS, xml.SaveFile(edited.toUtf8().constData()));
  // The box now shows neither the last loaded 1234 nor the start value 100. With the key missing
  // from the file, the load has to bring back 1234 and not keep 55.
  Int("m_FiberDensityBox")->setValue(55);
  harness.Dialogs().calls.clear();
  harness.Dialogs().pathAnswers << edited;
  Invoke("LoadParameters");
  // The file dialog itself is the first recorded call, the warning the second.
  ASSERT_EQ(2, harness.Dialogs().calls.size());
  EXPECT_EQ("Warning!", harness.Dialogs().calls[1].title);
  EXPECT_EQ("Parameter file might be corrupted. The following parameters could not be read: \n- density\n- "
            "spline.tension\nDefault values have been assigned to the missing parameters.",
            harness.Dialogs().calls[1].text.toStdString());
  EXPECT_EQ(0, Control<QComboBox>("m_DistributionBox")->currentIndex());
  EXPECT_DOUBLE_EQ(360, Real("m_XrotBox")->value());
  EXPECT_EQ(1234, Int("m_FiberDensityBox")->value()); // the set's value stays in force

  // Not XML: the file named with the reason, the form unchanged.
  const QString broken = folder.filePath("broken.nsx");
  QFile file(broken);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("not a parameter file");
  file.close();
  // A mark that is not in any file; it has to be still there after the failed and the cancelled
  // load.
  Real("m_XrotBox")->setValue(1.5);
  harness.Dialogs().calls.clear();
  harness.Dialogs().pathAnswers << broken;
  Invoke("LoadParameters");
  ASSERT_EQ(2, harness.Dialogs().calls.size());
  EXPECT_TRUE(harness.Dialogs().calls[1].text.contains(broken)) << harness.Dialogs().calls[1].text.toStdString();
  EXPECT_DOUBLE_EQ(1.5, Real("m_XrotBox")->value());

  // A cancelled load changes nothing; a cancelled save writes nothing.
  Invoke("LoadParameters");
  EXPECT_DOUBLE_EQ(1.5, Real("m_XrotBox")->value());
  // Comparing the whole listing finds a new file whatever name it was given.
  const QStringList before = QDir(folder.path()).entryList(QDir::Files);
  Invoke("SaveParameters");
  EXPECT_EQ(before, QDir(folder.path()).entryList(QDir::Files));
}

// The phantom is random, so names, places and bounds are checked instead of exact shapes. Few
// bundles, a small volume and low densities keep the run short.
TEST_F(FiberGenerationView, RandomPhantomAddsTopLevelBundlesAndResetsTheViews)
{
  Int("m_NumBundlesBox")->setValue(3);
  for (const char *name : {"m_VolumeSizeX", "m_VolumeSizeY", "m_VolumeSizeZ"})
    Int(name)->setValue(40);
  Int("m_SizeMinBox")->setValue(2);
  Int("m_SizeMaxBox")->setValue(3);
  Int("m_MinDensityBox")->setValue(10);
  Int("m_MaxDensityBox")->setValue(20);
  // Clears the world geometry, so that one found after the click must have been set by it.
  vorn::RenderingManager::GetInstance()->GetTimeNavigationController()->SetInputWorldTimeGeometry(nullptr);
  Link("m_RandomPhantomButton")->click();
  EXPECT_TRUE(harness.Dialogs().calls.isEmpty());
  // Random bundles are numbered from 1, unlike drawn ones, which start at Bundle_0.
  for (const char *name : {"Bundle_1", "Bundle_2", "Bundle_3"})
  {
    const auto nodes = Named(name);
    ASSERT_EQ(1u, nodes.size()) << name;
    EXPECT_TRUE(TopLevel(nodes[0]));
    EXPECT_TRUE(Children(nodes[0]).empty());
    EXPECT_GT(BundleOf(nodes[0])->GetNumFibers(), 0u);
  }
  EXPECT_TRUE(Named("Bundle_4").empty());
  const vorn::TimeGeometry *reset =
    vorn::RenderingManager::GetInstance()->GetTimeNavigationController()->GetInputWorldTimeGeometry();
  ASSERT_NE(nullptr, reset);
  // The box around the visible data holds every bundle.
  const vorn::Point3D low = reset->GetGeometryForTimeStep(0)->GetCornerPoint(0);
  // Corners 0 and 7 are opposite ends of the box. The min and max below allow for an axis that
  // runs backwards.
  const vorn::Point3D high = reset->GetGeometryForTimeStep(0)->GetCornerPoint(7);
  for (const char *name : {"Bundle_1", "Bundle_2", "Bundle_3"})
  {
    const double *fibers = BundleOf(Named(name)[0])->GetFiberPolyData()->GetBounds();
    for (unsigned int i = 0; i < 3; ++i)
    {
      // GetBounds lists minimum and maximum for each axis in turn, so axis i has the entries 2 * i
      // and 2 * i + 1. The box may miss a bundle by up to 1 on each side.
      EXPECT_LE(std::min(low[i], high[i]), fibers[2 * i] + 1) << name;
      EXPECT_GE(std::max(low[i], high[i]), fibers[2 * i + 1] - 1) << name;
    }
  }
}

// The view remembers nodes from the last selection, so it has to drop them when they leave the
// storage; otherwise its slots would go on working with removed data.
TEST_F(FiberGenerationView, RemovedNodesAreForgotten)
{
  RealTime(false);
  auto image = Image();
  harness.Select({image});
  harness.GetDataStorage()->Remove(image);
  Invoke("OnDrawROI"); // the removed image is no longer current: nothing is added below it
  Invoke("OnAddBundle");
  EXPECT_EQ(0u, harness.GetDataStorage()->GetAll()->Size());

  auto other = Image("other");
  auto bundle = Bundle(other);
  auto fiducial = Fiducial(bundle, V3(1, 1, 1));
  auto second = Fiducial(bundle, V3(1, 1, 5));
  harness.Select({fiducial});
  // Removed straight from the storage with no new selection made by the test, so the view has to
  // react to the removal itself.
  harness.GetDataStorage()->Remove(fiducial);
  Invoke("UpdateFiducialPosition");
  // The bundle became current through the removed fiducial and has to stay so: it ends with 0
  // fibers instead of the fixture's 2, which shows that this call still worked on it.
  Invoke("GenerateFibers");
  Invoke("OnFlipButton");
  EXPECT_TRUE(harness.Dialogs().calls.isEmpty());
  // The rest of the bundle still generates: one fiducial left, an empty tractogram.
  EXPECT_EQ(0u, BundleOf(bundle)->GetNumFibers());
  EXPECT_TRUE(harness.GetDataStorage()->Exists(second));
}

// The figures and the storage outlive the view, so everything it has registered with them must be
// gone once it is destroyed.
TEST_F(FiberGenerationView, NoCallbackReachesADestroyedView)
{
  auto image = Image();
  auto bundle = Bundle(image);
  auto fiducial = Fiducial(bundle, V3(1, 1, 1));
  auto *ellipse = EllipseOf(fiducial);
  // An observer left on the ellipse would be called by the events below with a pointer to the
  // destroyed view.
  ambrel::ExtensionType::destroy(ClassName, view);
  view = nullptr;
  ellipse->InvokeEvent(vorn::SelectPlanarFigureEvent());
  ellipse->InvokeEvent(vorn::StartInteractionPlanarFigureEvent());
  ellipse->InvokeEvent(vorn::EndInteractionPlanarFigureEvent());
  EXPECT_FALSE(fiducial->IsSelected());
  // Removing the node raises an event of the storage, the second way in which a destroyed view
  // could be called back.
  harness.GetDataStorage()->Remove(fiducial);
  EXPECT_TRUE(harness.Dialogs().calls.isEmpty());
}
