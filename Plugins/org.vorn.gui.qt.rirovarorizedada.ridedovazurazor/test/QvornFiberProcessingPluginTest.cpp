// The fiber processing plug-in loaded through the view test harness: its
// declarations and the processing view driven as a user would.
#include "QvornRidedOvazurazorView.h"

#include "QvornAbstractView.h"
#include "QvornDataStorageComboBox.h"
#include "vornFiberQuantification.h"
#include "ambrelExtensionType.h"
#include "ambrelIPerspectiveFactory.h"
#include "ambrelIPluginActivator.h"
#include "ambrelPageLayoutRecorder.h"
#include "ambrelPluginContext.h"
#include "vornViewFixtures.h"
#include "vornUserMessageScan.h"
#include "vornViewTestHarness.h"

#include "vornDiffusionPropertyHelper.h"
#include "vornFiberBundle.h"
#include "vornImageCast.h"
#include "vornIntProperty.h"
#include "vornPlanarCircle.h"
#include "vornPlanarFigureComposite.h"
#include "vornPlanarFigureEvents.h"
#include "vornPlanarFigureInteractor.h"
#include "vornPlanarPolygon.h"
#include "vornRenderingManager.h"
#include "vornSurface.h"
#include "vornTestCapturingLogBackend.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPluginLoader>
#include <QSpinBox>
#include <QToolBox>
#include <QXmlStreamReader>

#include <itkImage.h>
#include <itkImageRegionIteratorWithIndex.h>
#include <itkVectorImage.h>

#include <functional>
#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkUnsignedCharArray.h>

#include <cmath>
#include <map>
#include <set>

#include <gtest/gtest.h>

namespace
{
  // Every message the tests of this program show is checked for internals.
  const bool scanned = vorn::UserMessageScan::Install();

  const char *const ViewClass = "QvornRidedOvazurazorView";
  // Serves as symbolic name, as the IID in the library's metadata and as the root of the resource
  // paths, so all three have to agree.
  const char *const PluginId = "org.vorn.gui.qt.rirovarorizedada.ridedovazurazor";
  using Nodes = QList<vorn::DataNode::Pointer>;

  /** Fibers along z from z = -2 to 2 (5 points), fiber i at x = i, y = 0. */
  vorn::FiberBundle::Pointer ZFibers(unsigned int fibers)
  {
    auto polyData = vtkSmartPointer<vtkPolyData>::New();
    auto points = vtkSmartPointer<vtkPoints>::New();
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    for (unsigned int f = 0; f < fibers; ++f)
    {
      // Fiber f owns the consecutive points 5f to 5f + 4. Point 14 is therefore the last point of
      // fiber 2, at x = 2 and z = 2; the mirroring test relies on this numbering.
      lines->InsertNextCell(5);
      for (int p = 0; p < 5; ++p)
        lines->InsertCellPoint(points->InsertNextPoint(f, 0, p - 2));
    }
    polyData->SetPoints(points);
    polyData->SetLines(lines);
    return vorn::FiberBundle::New(polyData.GetPointer());
  }

  /** A float image of 8 x 3 x 5 voxels over x 0..7, y 0..2, z -2..2 (origin (0, 0, -2)), value(x, z). */
  template <class F>
  vorn::Image::Pointer RoiImage(F value)
  {
    using ImageType = itk::Image<float, 3>;
    auto image = ImageType::New();
    ImageType::RegionType region;
    region.SetSize({{8, 3, 5}});
    image->SetRegions(region);
    const double origin[3] = {0, 0, -2};
    image->SetOrigin(origin);
    image->Allocate();
    // The iterator yields voxel indices. The z index 0 to 4 is shifted by 2 so that `value` gets
    // the world coordinate -2 to 2; x needs no shift, since its origin is 0 and the default
    // spacing is 1.
    for (itk::ImageRegionIteratorWithIndex<ImageType> it(image, region); !it.IsAtEnd(); ++it)
      it.Set(value(it.GetIndex()[0], it.GetIndex()[2] - 2));
    vorn::Image::Pointer result;
    vorn::CastToVornImage(image.GetPointer(), result);
    return result;
  }

  /** The harness with the plug-ins loaded (once per process) and the processing view. */
  class FiberProcessing : public ::testing::Test
  {
  protected:
    static void SetUpTestSuite()
    {
      // The static loader owns the loaded plug-ins for the rest of the process, while each test
      // still gets a fresh harness of its own.
      static vorn::ViewTestHarness loader(false);
      static const int started = loader.LoadPlugins();
      ASSERT_GE(started, 1);
      // Points into the static loader above, which outlives the tests of the suite, so the tests
      // may use it without owning it.
      plugins = &loader.Plugins();
    }

    void SetUp() override
    {
      QvornAbstractView *created = harness.CreateView(ViewClass);
      ASSERT_NE(nullptr, created);
      ASSERT_STREQ(ViewClass, created->metaObject()->className());
      // The class name compared just above justifies this static_cast: on a mismatch the ASSERT
      // leaves SetUp before reaching it.
      view = static_cast<QvornRidedOvazurazorView *>(created);
    }

    // Looks a control up by object name anywhere below the view's widget. The name is printed on
    // failure, since the tests reach the form through strings that the compiler cannot check.
    template <class T>
    T *Control(const char *name)
    {
      T *widget = harness.GetViewWidget(view)->findChild<T *>(name);
      EXPECT_NE(nullptr, widget) << name;
      return widget;
    }
    // Qt reports a widget as disabled when one of its parents is, so this also tells of frames
    // that are switched off as a whole.
    bool Enabled(const char *name) { return Control<QWidget>(name)->isEnabled(); }
    // isHidden reads the widget's own flag. A control counts as shown even though its window is
    // not on the screen, and also when just the frame around it is hidden.
    bool Shown(const char *name) { return !Control<QWidget>(name)->isHidden(); }
    // The ASSERT ends this helper and not the calling test. It is needed because click() on a
    // disabled button does nothing, and the test would go on as if the action had run.
    void Click(const char *name)
    {
      auto *button = Control<QAbstractButton>(name);
      ASSERT_TRUE(button->isEnabled()) << name;
      button->click();
    }
    // Calls a slot by name and so passes by the enabled state of its button. Tests use it to reach
    // a slot with inputs that the form would not let a user submit.
    void Invoke(const char *slot) { ASSERT_TRUE(QMetaObject::invokeMethod(view, slot)); }
    void Interactive(bool on) { Control<QCheckBox>("m_InteractiveBox")->setChecked(on); }

    vorn::DataNode::Pointer Named(const std::string &name)
    {
      return harness.GetDataStorage()->GetNamedNode(name);
    }
    // Names the direct children alone; the composite tests use this to check a tree level by
    // level.
    std::vector<std::string> ChildNames(const vorn::DataNode *node)
    {
      std::vector<std::string> names;
      auto children = harness.GetDataStorage()->GetDerivations(node, nullptr, true);
      for (const auto &child : *children)
        names.push_back(child->GetName());
      return names;
    }
    // A node without sources hangs below no other node.
    bool TopLevel(const vorn::DataNode *node) { return harness.GetDataStorage()->GetSources(node)->Size() == 0; }
    std::size_t NodeCount() { return harness.GetDataStorage()->GetAll()->Size(); }
    // Joins title and text as "title / text", in the order of the calls, so that one comparison
    // covers the number, the order and the wording of the boxes of one kind.
    QStringList DialogTexts(const QString &kind)
    {
      QStringList texts;
      for (const auto &call : harness.Dialogs().CallsOf(kind))
        texts << call.title + " / " + call.text;
      return texts;
    }

    /** Draws a circle with the view (a tractogram or image must be selected) and returns its node. */
    vorn::DataNode::Pointer DrawCircle()
    {
      // The view selects the figure it has just created, so the front of its figure list is the
      // new node. That figure has no position yet; tests that extract with it call Place first.
      Click("m_CircleButton");
      return view->GetSelectedPF().empty() ? nullptr : view->GetSelectedPF().front();
    }
    /** With a tractogram in the storage: a circle, a polygon, a circle. */
    std::array<vorn::DataNode::Pointer, 3> DrawCirclePolygonCircle()
    {
      harness.AddNode(vorn::ViewFixtures::Bundle(), "bundle");
      // With an empty selection the view takes the bundle as its default input, and this enables
      // the drawing buttons.
      harness.Select({});
      auto circle1 = DrawCircle();
      Click("m_PolygonButton");
      // Taken before the next drawing, because each new figure replaces the one in the view's
      // selection.
      auto polygon1 = view->GetSelectedPF().front();
      return {circle1, polygon1, DrawCircle()};
    }
    /** Places a circle on its plane (the axial plane z = 0 of the default plane geometry). */
    static void Place(vorn::DataNode *node, double cx, double cy, double radius)
    {
      // The first control point is the centre and the second lies on the rim. Centre (0, 0) with
      // radius 2.5 gives the points (0, 0) and (2.5, 0).
      auto *circle = dynamic_cast<vorn::PlanarCircle *>(node->GetData());
      ASSERT_NE(nullptr, circle);
      circle->AddControlPoint(vorn::PlanarFigure::Point2D(std::array<double, 2>{cx, cy}.data()));
      circle->AddControlPoint(vorn::PlanarFigure::Point2D(std::array<double, 2>{cx + radius, cy}.data()));
    }

    static ambrel::PluginFramework *plugins;
    vorn::ViewTestHarness harness;
    QvornRidedOvazurazorView *view = nullptr;
  };
  ambrel::PluginFramework *FiberProcessing::plugins = nullptr;

  /** Reads the plug-in's declaration from its resources. */
  struct Declaration
  {
    struct View
    {
      QString id, name, category, className, icon, keywordReference;
    };
    std::vector<View> views;
    QString perspectiveId, perspectiveName, perspectiveClass, perspectiveIcon, perspectiveDescription,
      perspectiveKeywordReference;
    std::map<QString, QStringList> keywords;
    QStringList processingInstructions;
    QStringList extensionPoints;

    explicit Declaration(const QString &path)
    {
      QFile file(path);
      EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
      QXmlStreamReader xml(&file);
      // Remembers whether a view or the perspective was opened last, because a keywordReference
      // carries no hint of the element it is nested in.
      QString element;
      while (!xml.atEnd())
      {
        xml.readNext();
        if (xml.isProcessingInstruction())
          processingInstructions << xml.processingInstructionTarget().toString() + " " +
                                      xml.processingInstructionData().toString();
        // End tags are skipped here too, so `element` keeps its value until the next view or
        // perspective starts.
        if (!xml.isStartElement())
          continue;
        const auto a = xml.attributes();
        const QString name = xml.name().toString();
        if (name == "extension")
          extensionPoints << a.value("point").toString();
        else if (name == "view")
        {
          // The keyword reference starts out empty and is filled in when the nested element is
          // read. It stays empty for a view that declares none.
          views.push_back({a.value("id").toString(), a.value("name").toString(), a.value("category").toString(),
                           a.value("class").toString(), a.value("icon").toString(), QString()});
          element = "view";
        }
        else if (name == "perspective")
        {
          perspectiveId = a.value("id").toString();
          perspectiveName = a.value("name").toString();
          perspectiveClass = a.value("class").toString();
          perspectiveIcon = a.value("icon").toString();
          element = "perspective";
        }
        else if (name == "description")
          perspectiveDescription = xml.readElementText();
        else if (name == "keywordReference")
        {
          if (element == "view")
            views.back().keywordReference = a.value("id").toString();
          else
            perspectiveKeywordReference = a.value("id").toString();
        }
        else if (name == "keyword")
          keywords[a.value("id").toString()] << a.value("label").toString();
      }
      // atEnd is also true after a parse error, so without this check a broken file would look
      // like a short one.
      EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    }
  };
} // namespace

// ---------------------------------------------------------------------------
// Shell

TEST_F(FiberProcessing, ActivatorRegistersTheFiveClassesInOrderAndStopKeepsThem)
{
  EXPECT_TRUE(plugins->GetStartedSymbolicNames().contains(PluginId));
  QString library;
  // The framework knows where the library lies, so the test asks it for the path and does not
  // build one itself.
  for (const auto &plugin : plugins->GetStartedPlugins())
    if (plugin.SymbolicName() == PluginId)
      library = plugin.libraryPath;
  QPluginLoader loader(library);
  EXPECT_EQ(QString(PluginId), loader.metaData().value("IID").toString());
  EXPECT_EQ(QString("PluginActivator"), loader.metaData().value("className").toString());
  // The root object of the library is addressed through its interface, which works because the
  // class is listed in Q_INTERFACES.
  auto *activator = qobject_cast<ambrel::IPluginActivator *>(loader.instance());
  ASSERT_NE(nullptr, activator);

  const QList<QByteArray> expected{"QvornRidedOvazurazorPerspective", "QvornFiberQuantificationView",
                                   "QvornInteractiveFiberDissectionView", "QvornRidedOvazurazorView",
                                   "QvornFiberClusteringView"};
  ambrel::PluginContext context(PluginId, library);
  // The second round shows that the activator can be started again after a stop with the same
  // outcome.
  for (int round = 0; round < 2; ++round)
  {
    // Loading the plug-ins has already filled the registry. Emptying it makes the comparison below
    // tell of this start alone.
    ambrel::ExtensionType::clear();
    activator->start(&context);
    EXPECT_EQ(expected, ambrel::ExtensionType::registeredTypes());
    for (const QByteArray &name : expected)
    {
      QObject *object = ambrel::ExtensionType::construct(name.constData());
      ASSERT_NE(nullptr, object) << name.constData();
      EXPECT_STREQ(name.constData(), object->metaObject()->className());
      // The object goes back through the registry, so the destroy function registered with its
      // class deletes it.
      ambrel::ExtensionType::destroy(name.constData(), object);
      ambrel::ExtensionType::destroy(name.constData(), nullptr); // nothing happens
    }
    activator->stop(&context);
    EXPECT_EQ(expected, ambrel::ExtensionType::registeredTypes()); // stop unregisters nothing
  }
}

TEST_F(FiberProcessing, ManifestDeclarationsAndResources)
{
  const ambrel::PluginDescription *description = nullptr;
  for (const auto &plugin : plugins->GetStartedPlugins())
    if (plugin.SymbolicName() == PluginId)
      description = &plugin;
  ASSERT_NE(nullptr, description);
  EXPECT_EQ("Vorn Fiber Processing", description->headers.value("Plugin-Name"));
  EXPECT_EQ("1.0.0", description->headers.value("Plugin-Version"));
  EXPECT_EQ((QStringList{"org.vorn.gui.qt.rirovarorizedada.controls", "org.vorn.gui.qt.common"}),
            description->RequiredPlugins());
  // Pins the number of headers, so a header added to the manifest has to be entered here as well.
  EXPECT_EQ(4, description->headers.size());

  const QString root = QString(":/") + PluginId + "/";
  Declaration declaration(root + "plugin.xml");
  EXPECT_EQ(QStringList{"Ambrel version=\"0.1\""}, declaration.processingInstructions);
  EXPECT_EQ((QStringList{"org.ambrel.ui.views", "org.ambrel.ui.perspectives", "org.ambrel.ui.keywords"}),
            declaration.extensionPoints);
  const std::vector<std::array<const char *, 4>> views{
    {"org.vorn.views.fiberquantification", "Fiber Quantification", "QvornFiberQuantificationView",
     "resources/FiberQuantification.png"},
    {"org.vorn.views.interactivefiberdissection", "Carvela", "QvornInteractiveFiberDissectionView",
     "resources/Carvela.png"},
    {"org.vorn.views.ridedovazurazor", "Fiber Processing", "QvornRidedOvazurazorView",
     "resources/FiberBundleOperations.png"},
    {"org.vorn.views.fiberclustering", "Fiber Clustering", "QvornFiberClusteringView", "resources/FiberClustering.png"}};
  ASSERT_EQ(views.size(), declaration.views.size());
  // Views are compared by position, so their order in plugin.xml counts as well as their content.
  for (std::size_t i = 0; i < views.size(); ++i)
  {
    const auto &view = declaration.views[i];
    EXPECT_EQ(views[i][0], view.id);
    EXPECT_EQ(views[i][1], view.name);
    EXPECT_EQ("Fiber processing", view.category);
    EXPECT_EQ(views[i][2], view.className);
    EXPECT_EQ(views[i][3], view.icon);
    EXPECT_EQ(view.id + ".Keyword", view.keywordReference);
    EXPECT_TRUE(QFile::exists(root + view.icon)) << view.icon.toStdString();
    // The framework's own reading of the views must agree with the one made by Declaration, in the
    // same order.
    EXPECT_EQ(view.id, description->views[static_cast<int>(i)].id);
  }
  EXPECT_EQ("org.vorn.perspectives.fiberprocessings", declaration.perspectiveId);
  EXPECT_EQ("Fiber Processing", declaration.perspectiveName);
  EXPECT_EQ("QvornRidedOvazurazorPerspective", declaration.perspectiveClass);
  EXPECT_EQ("resources/FiberBundleOperations.png", declaration.perspectiveIcon);
  EXPECT_EQ("This perspective contains all views necessary to post process fibers.",
            declaration.perspectiveDescription);
  EXPECT_EQ("org.vorn.perspectives.fiberprocessings.Keyword", declaration.perspectiveKeywordReference);

  const QStringList clustering{"cluster", "fiber", "quickbundles", "clustering"};
  const QStringList processing{"processing", "extract", "remove", "fiber", "bundle", "color",
                               "mirror",     "threshold", "prune", "select", "segment", "dissect",
                               "modify",     "join",    "merge",  "add",    "subtract", "difference"};
  const QStringList quantification{"fiber",  "quantification", "statistics", "length", "number", "principal",
                                   "direction", "peak",        "main",       "tract",  "density", "image",
                                   "TDI",    "envelope",       "hull",       "endpoints", "end",  "endings"};
  // The perspective repeats the keywords of three views around four of its own: 4 + 4 + 18 + 18 =
  // 44. Repeats are kept, so "fiber" occurs four times.
  const QStringList perspective = clustering + QStringList{"fit", "sift", "life", "fiber"} + processing + quantification;
  EXPECT_EQ(44, perspective.size());
  const std::map<QString, QStringList> keywords{{"org.vorn.views.fiberclustering.Keyword", clustering},
                                                {"org.vorn.views.ridedovazurazor.Keyword", processing},
                                                {"org.vorn.views.fiberquantification.Keyword", quantification},
                                                {"org.vorn.perspectives.fiberprocessings.Keyword", perspective}};
  // Comparing whole maps also fails on an id that is not expected, which single lookups would let
  // pass.
  EXPECT_EQ(keywords, declaration.keywords); // none for the dissection view

  // These files lie below the root named after the plug-in; the next list checks resources under
  // two other prefixes. Resource paths are case-sensitive, so the spelling of a prefix matters.
  for (const char *file : {"highlighter.png", "FiberBundleOperations.png", "Carvela.png", "FiberFit.png", "eraze.png",
                           "circle.png", "FiberClustering.png", "brush.png", "polygon.png", "FiberQuantification.png",
                           "help/org_vorn_views_fiberquantification.html", "help/org_vorn_views_ridedovazurazor.html",
                           "help/org_vorn_views_fiberclustering.html"})
    EXPECT_TRUE(QFile::exists(root + "resources/" + file)) << file;
  for (const char *file : {":/QvornRidedovazurazor/circle.png", ":/QvornRidedovazurazor/FiberBundle.png",
                           ":/QvornRidedovazurazor/polygon.png", ":/QvornInteractiveFiberDissection/highlighter.png",
                           ":/QvornInteractiveFiberDissection/Carvela.png", ":/QvornInteractiveFiberDissection/eraze.png",
                           ":/QvornInteractiveFiberDissection/circle.png",
                           ":/QvornInteractiveFiberDissection/FiberBundle.png",
                           ":/QvornInteractiveFiberDissection/polygon.png"})
    EXPECT_TRUE(QFile::exists(file)) << file;
}

TEST_F(FiberProcessing, PerspectiveLaysOutTheFiberViewsInTheLeftFolder)
{
  QObject *object = ambrel::ExtensionType::construct("QvornRidedOvazurazorPerspective");
  auto *perspective = qobject_cast<ambrel::IPerspectiveFactory *>(object);
  ASSERT_NE(nullptr, perspective);
  // The recorder writes each layout call down as text, so the layout can be checked without a
  // workbench page.
  auto layout = std::make_shared<ambrel::PageLayoutRecorder>();
  perspective->CreateInitialLayout(layout);
  // The order matters because later calls refer to earlier ones: the properties view is placed
  // relative to the data manager, the folder relative to the properties view, and the fiber views
  // go into that folder.
  const QStringList expected{
    "GetEditorArea()",
    "AddStandaloneViewPlaceholder(org.vorn.views.viewnavigator, 1, 0.3, org.ambrel.ui.editorss, 0)",
    "AddStandaloneView(org.vorn.views.datamanager, 0, 1, 0.3, org.ambrel.ui.editorss)",
    "AddStandaloneView(org.vorn.views.controlvisualizationpropertiesview, 0, 4, 0.15, org.vorn.views.datamanager)",
    "CreateFolder(org.kesp.diffusionimaginginternal.leftcontrols, 4, 0.15, "
    "org.vorn.views.controlvisualizationpropertiesview)",
    "AddStandaloneViewPlaceholder(org.vorn.views.imagenavigator, 4, 0.7, "
    "org.kesp.diffusionimaginginternal.leftcontrols, 0)",
    "AddView(org.kesp.diffusionimaginginternal.leftcontrols, org.vorn.views.ridedovazurazor)",
    "AddView(org.kesp.diffusionimaginginternal.leftcontrols, org.vorn.views.fiberquantification)",
    "AddView(org.kesp.diffusionimaginginternal.leftcontrols, org.vorn.views.interactivefiberdissection)",
    "AddView(org.kesp.diffusionimaginginternal.leftcontrols, org.vorn.views.fiberclustering)"};
  EXPECT_EQ(expected, layout->calls);
  // The object was made by the registry and is handed back to it under the same name.
  ambrel::ExtensionType::destroy("QvornRidedOvazurazorPerspective", object);
}

TEST_F(FiberProcessing, StubViewsBuildTheirForms)
{
  for (const char *name :
       {"QvornFiberQuantificationView", "QvornFiberClusteringView", "QvornInteractiveFiberDissectionView"})
  {
    QvornAbstractView *stub = harness.CreateView(name);
    ASSERT_NE(nullptr, stub) << name;
    // A widget gets its layout when its form is set up, so a null layout would mean that the view
    // came up empty.
    EXPECT_NE(nullptr, harness.GetViewWidget(stub)->layout()) << name;
  }
}

// ---------------------------------------------------------------------------
// Frame: selection, defaults and enabling rules

TEST_F(FiberProcessing, FormStartsAsDeclared)
{
  EXPECT_EQ("Please Select Input Data", Control<QGroupBox>("m_InputData")->title());
  EXPECT_EQ(0, Control<QWidget>("toolBoxx")->property("currentIndex").toInt());
  EXPECT_EQ("ALL", Control<QLineEdit>("m_LabelsBox")->text());
  EXPECT_DOUBLE_EQ(0.5, Control<QDoubleSpinBox>("m_FiberExtractionThresholdBox")->value());
  EXPECT_DOUBLE_EQ(99.99, Control<QDoubleSpinBox>("m_ExtractDirX")->maximum());
  EXPECT_EQ("Substract", Control<QAbstractButton>("m_SubstractBundles")->text());
  EXPECT_NE(nullptr, Control<QWidget>("m_ExtactionFramePF"));
  // An empty storage: every action disabled, the figure frame shown, the mask frame hidden.
  for (const char *button : {"m_ExtractFibersButton", "m_RemoveButton", "m_ModifyButton", "PFCompoANDButton",
                             "PFCompoORButton", "PFCompoNOTButton", "m_GenerateRoiImage", "m_SubstractBundles",
                             "m_JoinBundles", "m_CopyBundle", "m_PlanarFigureButtonsFrame"})
    EXPECT_FALSE(Enabled(button)) << button;
  EXPECT_TRUE(Shown("m_ExtactionFramePF"));
  EXPECT_FALSE(Shown("m_MaskExtractionFrame"));
  EXPECT_TRUE(Shown("m_RemoveDirectionFrame"));
  EXPECT_TRUE(Shown("m_SmoothFibersFrame"));
}

TEST_F(FiberProcessing, SectionsAreTitledAndRemovedFiguresLeaveTheLabels)
{
  auto *sections = Control<QToolBox>("toolBoxx");
  QStringList titles;
  for (int i = 0; i < sections->count(); ++i)
    titles << sections->itemText(i);
  EXPECT_EQ((QStringList{"Fiber Extraction", "Fiber Removal", "Bundle Modification", "Bundle Operations"}), titles);

  // The storage reports a removal while the node is still in it: the
  // removed figure must not come back as the default one.
  harness.AddNode(vorn::ViewFixtures::Bundle(), "bundle");
  auto circle = harness.AddNode(vorn::PlanarCircle::New(), "Circle2");
  auto *roi = Control<QLabel>("m_PfLabel");
  // No selection was made here: the view took the figure as its default, which is why the kind is
  // added to the name.
  EXPECT_EQ("Circle2 (circle)", roi->text()) << "the view's own pick says what it is";
  harness.GetDataStorage()->Remove(circle);
  EXPECT_FALSE(roi->text().contains("Circle2")) << roi->text().toStdString();
  EXPECT_TRUE(view->GetSelectedPF().empty());
  EXPECT_FALSE(Enabled("m_ExtractFibersButton"));
}

TEST_F(FiberProcessing, TheRoiLineNamesTheFigureTheDataManagerMarks)
{
  // The ROI line and the data manager's mark tell of the same figure: the
  // one the figure frame's buttons use, with or without a tractogram.
  auto bundle = harness.AddNode(vorn::ViewFixtures::Bundle(), "bundle");
  auto circle = harness.AddNode(vorn::PlanarCircle::New(), "Circle1");
  auto *roi = Control<QLabel>("m_PfLabel");
  auto *method = Control<QComboBox>("m_ExtractionMethodBox");
  const QString needed = "<font color='grey'>needed for extraction</font>";
  // Asks the site which views have marked the circle as in use. The mark is expected when the view
  // picked the figure itself and not when the user selected it.
  const auto marked = [&]() { return !harness.GetSite()->GetViewsUsing(circle).isEmpty(); };
  // One row per action, with the expected ROI line, mark and state of the NOT button afterwards.
  // The rows build on each other: each starts from the state the previous one left, so they cannot
  // be reordered or run alone.
  struct Step
  {
    const char *what;
    std::function<void()> act;
    QString line;
    bool mark, notEnabled;
  };
  const Step steps[] = {
    {"nothing selected", [&]() { harness.Select({}); }, "Circle1 (circle)", true, true},
    {"the last tractogram removed", [&]() { harness.GetDataStorage()->Remove(bundle); }, "Circle1 (circle)", true, true},
    {"extraction by ROI image", [&]() { method->setCurrentIndex(1); }, needed, false, false},
    {"back to figures", [&]() { method->setCurrentIndex(0); }, "Circle1 (circle)", true, true},
    {"the figure selected", [&]() { harness.Select({circle}); }, "Circle1", false, true},
    {"the figure removed", [&]() { harness.GetDataStorage()->Remove(circle); }, needed, false, false},
  };
  // Two rows show the difference in wording: a figure picked by the view reads "Circle1 (circle)"
  // and is marked, while the same figure selected by the user reads "Circle1" and has no mark.
  for (const Step &step : steps)
  {
    step.act();
    EXPECT_EQ(step.line.toStdString(), roi->text().toStdString()) << step.what;
    EXPECT_EQ(step.mark, marked()) << step.what;
    // Both conditions are needed: the button may be enabled inside a frame that the ROI image
    // method has hidden.
    EXPECT_EQ(step.notEnabled, Enabled("PFCompoNOTButton") && Shown("m_ExtactionFramePF")) << step.what;
    // Extraction must not be offered without a tractogram, whatever the ROI line says. From the
    // second row on the storage holds none.
    EXPECT_FALSE(Enabled("m_ExtractFibersButton") && view->GetSelectedFB().empty()) << step.what;
  }
}

TEST_F(FiberProcessing, DefaultNodesAndSelectionScenarios)
{
  auto image3d = harness.AddNode(vorn::ViewFixtures::Scalars({{4, 4, 4}}), "image3d");
  auto image2d = vorn::Image::New();
  const unsigned int size2d[2] = {4, 4};
  // The image really has two dimensions and is not a volume with one slice; the view treats the
  // two differently further down.
  image2d->Initialize(vorn::MakePixelType<itk::Image<float, 2>>(1), 2, size2d);
  auto image2dNode = harness.AddNode(image2d, "image2d");
  auto surface = harness.AddNode(vorn::Surface::New(), "surface");

  // One top-level tractogram of layer -1 is never chosen.
  auto negative = harness.AddNode(vorn::ViewFixtures::Bundle(), "negative");
  negative->SetIntProperty("layer", -1);
  harness.Select({});
  EXPECT_TRUE(view->GetSelectedFB().empty());
  EXPECT_FALSE(Enabled("m_CopyBundle"));
  EXPECT_EQ("<font color='red'>mandatory</font>", Control<QLabel>("m_FibLabel")->text());

  // Layers 2 and 5: 5 wins; a derived tractogram of layer 9 does not count.
  auto two = harness.AddNode(vorn::ViewFixtures::Bundle(), "two");
  two->SetIntProperty("layer", 2);
  auto five = harness.AddNode(vorn::ViewFixtures::Bundle(), "five");
  five->SetIntProperty("layer", 5);
  // Hangs the tractogram below the image, so it has a source and is no longer a top-level node.
  auto derived = harness.AddNode(vorn::ViewFixtures::Bundle(), "derived", image3d);
  derived->SetIntProperty("layer", 9);
  harness.Select({});
  // ASSERT and not EXPECT, because the next line reads the front of the list.
  ASSERT_EQ(1u, view->GetSelectedFB().size());
  EXPECT_EQ(five, view->GetSelectedFB().front());
  // The view's own pick is named with its kind and marked on the site, and
  // the data manager's selection stays as the user made it (empty).
  EXPECT_EQ("five (tractogram)", Control<QLabel>("m_FibLabel")->text());
  EXPECT_EQ(1, harness.GetSite()->GetViewsUsing(five).size());
  EXPECT_TRUE(harness.GetSite()->GetDataManagerSelection().isEmpty());
  harness.Select({five});
  EXPECT_EQ("five", Control<QLabel>("m_FibLabel")->text()) << "chosen by the user: the name alone";
  EXPECT_TRUE(harness.GetSite()->GetViewsUsing(five).isEmpty());
  EXPECT_TRUE(Enabled("m_CopyBundle"));
  EXPECT_TRUE(Enabled("m_PlanarFigureButtonsFrame"));

  // A tie goes to the later node; a layer from the data counts too.
  auto tie = harness.AddNode(vorn::ViewFixtures::Bundle(), "tie");
  tie->GetData()->GetPropertyList()->SetProperty("layer", vorn::IntProperty::New(5));
  harness.Select({});
  EXPECT_EQ(tie, view->GetSelectedFB().front());

  // A surface alone keeps the default tractogram away; "Mirror fibers" is then enabled.
  harness.Select({surface});
  EXPECT_TRUE(view->GetSelectedFB().empty());
  // The surface is kept as an input of its own, and the modification methods differ in whether
  // they accept it.
  ASSERT_EQ(1u, view->GetSelectedSurfaces().size());
  EXPECT_FALSE(Enabled("m_ModifyButton"));
  // The enabled state must follow the method as soon as it changes, without a new selection.
  Control<QComboBox>("m_ModificationMethodBox")->setCurrentIndex(3);
  EXPECT_TRUE(Enabled("m_ModifyButton"));
  EXPECT_TRUE(Shown("m_MirrorFibersFrame"));

  // A 2-D image after a 3-D one: the 2-D image is the image, the 3-D node the image node.
  harness.Select({two, image3d, image2dNode});
  EXPECT_EQ(image2d, view->GetSelectedImage());
  EXPECT_EQ(image3d, view->GetSelectedImageNode());
  // Without a 3-D image the image node stays null although an image is selected. Actions that need
  // a volume therefore test the node and not the image.
  harness.Select({image2dNode});
  EXPECT_EQ(image2d, view->GetSelectedImage());
  EXPECT_TRUE(view->GetSelectedImageNode().IsNull());

  // Two tractograms.
  harness.Select({two, five});
  EXPECT_EQ("multiple bundles selected", Control<QLabel>("m_FibLabel")->text());
  EXPECT_TRUE(Enabled("m_JoinBundles"));
  EXPECT_TRUE(Enabled("m_SubstractBundles"));

  // Extraction by ROI image and mask removal need the 3-D image node.
  Control<QComboBox>("m_ExtractionMethodBox")->setCurrentIndex(1);
  // Both selections hold a tractogram and an image; the number of dimensions alone decides about
  // the button.
  harness.Select({two, image2dNode});
  EXPECT_FALSE(Enabled("m_ExtractFibersButton"));
  harness.Select({two, image3d});
  EXPECT_TRUE(Enabled("m_ExtractFibersButton"));
  EXPECT_EQ("Input Data", Control<QGroupBox>("m_InputData")->title());
  EXPECT_EQ("image3d", Control<QLabel>("m_PfLabel")->text());
  // The removal methods have frames of their own, so changing the method also hides the direction
  // frame shown at the start.
  Control<QComboBox>("m_RemovalMethodBox")->setCurrentIndex(4);
  EXPECT_TRUE(Enabled("m_RemoveButton"));
  EXPECT_FALSE(Shown("m_RemoveDirectionFrame"));

  // Adding a node keeps the inputs chosen in the data manager; with none
  // chosen the defaults take their place.
  harness.AddNode(vorn::ViewFixtures::Scalars({{2, 2, 2}}), "another");
  EXPECT_EQ(image3d, view->GetSelectedImageNode());
  ASSERT_EQ(1u, view->GetSelectedFB().size());
  EXPECT_EQ(two, view->GetSelectedFB().front());
  harness.Select({});
  harness.AddNode(vorn::ViewFixtures::Scalars({{2, 2, 2}}), "yet another");
  // The view falls back to a default tractogram but not to a default image: both image members are
  // null although the storage holds several images.
  EXPECT_TRUE(view->GetSelectedImage().IsNull());
  EXPECT_TRUE(view->GetSelectedImageNode().IsNull());
  EXPECT_EQ(tie, view->GetSelectedFB().front());
}

TEST_F(FiberProcessing, FiguresEnableCompositesAndInteractiveModeKeepsItsTractogram)
{
  auto bundle = harness.AddNode(vorn::ViewFixtures::Bundle(), "bundle");
  auto c1 = harness.AddNode(vorn::PlanarCircle::New(), "c1");
  auto c2 = harness.AddNode(vorn::PlanarCircle::New(), "c2");
  auto ellipse = harness.AddNode(vorn::PlanarPolygon::New(), "p");

  // NOT takes exactly one figure, AND and OR need more than one. One circle enables the first,
  // three figures enable the other two.
  harness.Select({c1});
  EXPECT_TRUE(Enabled("PFCompoNOTButton"));
  EXPECT_FALSE(Enabled("PFCompoANDButton"));
  EXPECT_TRUE(Enabled("m_ExtractFibersButton")); // the default tractogram
  EXPECT_EQ("c1", Control<QLabel>("m_PfLabel")->text());
  harness.Select({c1, c2, ellipse});
  EXPECT_FALSE(Enabled("PFCompoNOTButton"));
  EXPECT_TRUE(Enabled("PFCompoANDButton"));
  EXPECT_TRUE(Enabled("PFCompoORButton"));
  EXPECT_EQ(3u, view->GetSelectedPF().size());

  // Interactive mode: a figure alone keeps the tractogram; adding nodes changes nothing.
  auto other = harness.AddNode(vorn::ViewFixtures::Bundle(), "other");
  Interactive(true);
  // First a tractogram is selected, then a figure without it. Outside interactive mode the second
  // selection would bring back the default tractogram; here the one chosen before must remain.
  harness.Select({bundle});
  harness.Select({c2});
  ASSERT_EQ(1u, view->GetSelectedFB().size());
  EXPECT_EQ(bundle, view->GetSelectedFB().front());
  harness.AddNode(vorn::ViewFixtures::Bundle(), "later");
  EXPECT_EQ(bundle, view->GetSelectedFB().front());
  // Removing it forgets it: the default takes over.
  harness.GetDataStorage()->Remove(bundle);
  ASSERT_EQ(1u, view->GetSelectedFB().size());
  // The test asks just that the removed node is gone from the inputs, not which of the two
  // remaining tractograms takes its place.
  EXPECT_NE(bundle, view->GetSelectedFB().front());
}

TEST_F(FiberProcessing, MaskExtractionOptionsFollowTheMode)
{
  auto *mode = Control<QComboBox>("m_ExtractionBoxMask");
  // Every option that depends on the mode is listed, so the loop checks the hidden ones as well as
  // the shown ones.
  const std::vector<const char *> options{
    "m_FiberExtractionFractionBox", "m_FiberExtractionThresholdBox", "m_InterpolateRoiBox", "m_BothEnds",
    "m_LabelsBox"};
  const std::vector<std::set<std::string>> shown{
    {"m_BothEnds", "m_InterpolateRoiBox", "m_FiberExtractionThresholdBox"},
    {"m_BothEnds", "m_InterpolateRoiBox", "m_FiberExtractionThresholdBox"},
    {"m_FiberExtractionFractionBox", "m_FiberExtractionThresholdBox", "m_InterpolateRoiBox"},
    {"m_FiberExtractionFractionBox", "m_FiberExtractionThresholdBox", "m_InterpolateRoiBox"},
    {"m_BothEnds", "m_LabelsBox"}};
  // A combo box sends no signal when its index does not change. Going to 4 first makes the switch
  // to 0 a real change, and the last step returns to 4 from another mode.
  for (int index : {4, 0, 1, 2, 3, 4})
  {
    mode->setCurrentIndex(index);
    for (const char *option : options)
      EXPECT_EQ(shown[index].count(option) == 1, Shown(option)) << index << " " << option;
    // The minimum number of fibers applies to each mode, so it stays outside the table.
    EXPECT_TRUE(Shown("m_MinExtractedFibersBox"));
  }
}

TEST_F(FiberProcessing, ColorMapBoxListsScalarMapsOnly)
{
  harness.AddNode(vorn::ViewFixtures::Scalars({{2, 2, 2}}), "FA");
  harness.AddNode(vorn::ViewFixtures::DwiFromTensor({{2, 2, 2}}), "dwi");
  harness.AddNode(vorn::ViewFixtures::Tensors({{2, 2, 2}}), "tensors");
  harness.AddNode(vorn::ViewFixtures::Odfs({{1, 1, 1}}), "odfs");
  // Four image nodes are in the storage, and the diffusion-weighted, tensor and ODF images must be
  // filtered out. The box is read entry by entry to show that nothing else got in.
  auto *box = Control<QComboBox>("m_ColorMapBox");
  QStringList entries;
  for (int i = 0; i < box->count(); ++i)
    entries << box->itemText(i);
  EXPECT_EQ(QStringList{"FA"}, entries);
}

// ---------------------------------------------------------------------------
// ROI drawing and composites

TEST_F(FiberProcessing, DrawnFiguresAreNumberedSelectedAndInteractive)
{
  auto [circle1, polygon1, circle2] = DrawCirclePolygonCircle();
  ASSERT_TRUE(circle1 && polygon1 && circle2);
  // Each kind of figure has its own counter: the polygon is the second figure drawn but gets
  // number 1, and the next circle gets number 2.
  EXPECT_EQ("Circle1", circle1->GetName());
  EXPECT_EQ("Polygon1", polygon1->GetName());
  EXPECT_EQ("Circle2", circle2->GetName());
  EXPECT_TRUE(dynamic_cast<vorn::PlanarPolygon *>(polygon1->GetData())->IsClosed());

  ASSERT_EQ(1u, view->GetSelectedPF().size());
  EXPECT_EQ(circle2, view->GetSelectedPF().front());
  for (const auto &node : {circle1, polygon1, circle2})
  {
    EXPECT_TRUE(TopLevel(node));
    // The getter returns whether the property exists and writes its value to the argument, so both
    // are tested.
    bool value = false;
    EXPECT_TRUE(node->GetBoolProperty("planarfigure.3drendering", value) && value);
    EXPECT_TRUE(node->GetBoolProperty("planarfigure.3drendering.fill", value) && value);
    auto *interactor = dynamic_cast<vorn::PlanarFigureInteractor *>(node->GetDataInteractor());
    // A drawn figure can be placed with the mouse only if it has an interactor that is bound to
    // its node and has loaded a state machine.
    ASSERT_NE(nullptr, interactor);
    EXPECT_EQ(node.GetPointer(), interactor->GetDataNode());
    EXPECT_FALSE(interactor->GetStateMachineName().empty());
    // The plane has to exist before points are placed, since control points are given in its 2-D
    // coordinates.
    EXPECT_NE(nullptr, dynamic_cast<vorn::PlanarFigure *>(node->GetData())->GetPlaneGeometry());
  }
  EXPECT_TRUE(circle2->IsSelected());
  EXPECT_TRUE(Enabled("PFCompoNOTButton"));
}

// Drawing and combining figures adds nodes, which re-runs the selection
// logic: the tractogram (or image) chosen before stays the input, also when
// it is no default (derived from another node, or of a lower layer).
TEST_F(FiberProcessing, DrawingAndCombiningKeepTheChosenInputs)
{
  auto image = harness.AddNode(vorn::ViewFixtures::Scalars({{4, 4, 4}}), "image");
  auto derived = harness.AddNode(vorn::ViewFixtures::Bundle(), "tracked", image);
  auto lower = harness.AddNode(vorn::ViewFixtures::Bundle(), "lower");
  auto upper = harness.AddNode(vorn::ViewFixtures::Bundle(), "upper");
  // Layer 3 makes this one the default, so the two other tractograms can stay the input only if
  // the user's choice is respected.
  upper->SetIntProperty("layer", 3);
  struct Case
  {
    vorn::DataNode::Pointer chosen;
    std::string label;
  };
  // The third case selects an image and no tractogram. Its empty label tells expectKept to look
  // for the default tractogram next to the chosen image.
  for (const Case &c : {Case{derived, "tracked"}, Case{lower, "lower"}, Case{image, ""}})
  {
    SCOPED_TRACE(c.chosen->GetName());
    // Runs after each step, because each step adds nodes and with them triggers the selection
    // logic again. The nested traces name both the case and the step in a failure.
    auto expectKept = [&](const char *step)
    {
      SCOPED_TRACE(step);
      if (c.label.empty())
      {
        ASSERT_FALSE(view->GetSelectedFB().empty());
        EXPECT_EQ(upper, view->GetSelectedFB().front()) << "no tractogram was chosen: the default";
        EXPECT_EQ(image, view->GetSelectedImageNode());
      }
      else
      {
        ASSERT_EQ(1u, view->GetSelectedFB().size());
        EXPECT_EQ(c.chosen, view->GetSelectedFB().front());
        EXPECT_EQ(QString::fromStdString(c.label), Control<QLabel>("m_FibLabel")->text());
      }
      EXPECT_TRUE(Enabled("m_PlanarFigureButtonsFrame"));
      EXPECT_TRUE(Enabled("m_GenerateRoiImage"));
    };
    harness.Select({c.chosen});
    Click("m_CircleButton");
    // Kept for the later combination, since drawing the polygon replaces the circle in the view's
    // figure list.
    const vorn::DataNode::Pointer circle = view->GetSelectedPF().front();
    expectKept("circle drawn");
    Click("m_PolygonButton");
    const vorn::DataNode::Pointer polygon = view->GetSelectedPF().front();
    expectKept("polygon drawn");
    // Both figures are selected together with the chosen input, as the AND needs two figures and
    // the last drawing left one.
    harness.Select({c.chosen, circle, polygon});
    Click("PFCompoANDButton");
    expectKept("combined");
  }
}

TEST_F(FiberProcessing, CompositesRebuildTheirOperandsAsOneTree)
{
  auto [circle1, polygon1, circle2] = DrawCirclePolygonCircle();
  // The figures' data is remembered because combining replaces the nodes. Comparing the pointers
  // later shows that the data was moved on and not copied.
  vorn::BaseData::Pointer circleData = circle1->GetData(), polygonData = polygon1->GetData();

  // AND over Circle1 and Polygon1.
  harness.Select({circle1, polygon1});
  Click("PFCompoANDButton");
  auto andNode = Named("AND");
  ASSERT_TRUE(andNode);
  EXPECT_TRUE(TopLevel(andNode));
  EXPECT_EQ(vorn::PlanarFigureComposite::AND,
            dynamic_cast<vorn::PlanarFigureComposite *>(andNode->GetData())->getOperationType());
  EXPECT_EQ((std::vector<std::string>{"Circle1", "Polygon1"}), ChildNames(andNode));
  // The operands are not re-parented in place: the old nodes leave the storage and new ones with
  // the same names appear below the composite.
  EXPECT_FALSE(harness.GetDataStorage()->Exists(circle1));
  EXPECT_FALSE(harness.GetDataStorage()->Exists(polygon1));
  auto newCircle = harness.GetDataStorage()->GetNamedDerivedNode("Circle1", andNode);
  ASSERT_TRUE(newCircle);
  EXPECT_EQ(circleData, newCircle->GetData());
  // An operand below a composite has no interactor, unlike a figure that was just drawn.
  EXPECT_EQ(nullptr, newCircle->GetDataInteractor());
  bool fill = false;
  EXPECT_TRUE(newCircle->GetBoolProperty("planarfigure.3drendering.fill", fill) && fill);
  // The composite takes the place of its operands in the selection, so it can be combined or used
  // for extraction right away.
  ASSERT_EQ(1u, view->GetSelectedPF().size());
  EXPECT_EQ(andNode, view->GetSelectedPF().front());
  EXPECT_TRUE(andNode->IsSelected());

  // A tractogram extracted with the AND is not carried into the next tree.
  harness.AddNode(vorn::ViewFixtures::Bundle(), "extracted", andNode);

  // OR over the AND and Circle2.
  harness.Select({andNode, circle2});
  Click("PFCompoORButton");
  auto orNode = Named("OR");
  ASSERT_TRUE(orNode);
  EXPECT_EQ((std::vector<std::string>{"AND", "Circle2"}), ChildNames(orNode));
  auto newAnd = harness.GetDataStorage()->GetNamedDerivedNode("AND", orNode);
  ASSERT_TRUE(newAnd);
  // The inner composite is rebuilt as well: a new node with the old data, and its own two operands
  // below it again.
  EXPECT_NE(andNode, newAnd);
  EXPECT_EQ(andNode->GetData(), newAnd->GetData());
  EXPECT_EQ((std::vector<std::string>{"Circle1", "Polygon1"}), ChildNames(newAnd));
  EXPECT_EQ(polygonData, harness.GetDataStorage()->GetNamedDerivedNode("Polygon1", newAnd)->GetData());
  EXPECT_FALSE(harness.GetDataStorage()->Exists(andNode));
  // The operands of the inner composite are replaced too, not just the two nodes that were
  // selected.
  EXPECT_FALSE(harness.GetDataStorage()->Exists(newCircle));
  EXPECT_FALSE(harness.GetDataStorage()->Exists(circle2));
  EXPECT_TRUE(Named("extracted")); // the old one stays where it was, with the old AND gone
  EXPECT_EQ(7u, NodeCount()); // bundle, extracted, OR, AND, Circle1, Polygon1, Circle2
}

TEST_F(FiberProcessing, NotOverOneFigureAndCompositesOverNothing)
{
  auto circle = harness.AddNode(vorn::PlanarCircle::New(), "lonely");
  harness.Select({circle});
  Click("PFCompoNOTButton");
  auto notNode = Named("NOT");
  ASSERT_TRUE(notNode);
  EXPECT_EQ(std::vector<std::string>{"lonely"}, ChildNames(notNode));
  EXPECT_EQ(vorn::PlanarFigureComposite::NOT,
            dynamic_cast<vorn::PlanarFigureComposite *>(notNode->GetData())->getOperationType());

  // Called on an empty figure list (not through the disabled button): an empty composite.
  harness.GetDataStorage()->Remove(notNode);
  // Removing the composite leaves its child in the storage, so the figure is removed separately.
  // Otherwise the view could pick it as its default and the list would not be empty.
  harness.GetDataStorage()->Remove(harness.GetDataStorage()->GetNamedNode("lonely"));
  harness.Select({});
  ASSERT_TRUE(view->GetSelectedPF().empty());
  // With no figures selected the button is disabled, so the slot is called directly.
  Invoke("GenerateOrComposite");
  auto orNode = Named("OR");
  ASSERT_TRUE(orNode);
  EXPECT_TRUE(ChildNames(orNode).empty());
}

// ---------------------------------------------------------------------------
// Extraction by figures

TEST_F(FiberProcessing, ExtractionByAPlacedCircleKeepsTheCrossingFibers)
{
  auto bundle = harness.AddNode(ZFibers(6), "T");
  bundle->SetFloatProperty("Fiber2DSliceThickness", 2.5f);
  // This one has no slice thickness of its own, which lets the test see what the result gets in
  // that case.
  auto plain = harness.AddNode(ZFibers(6), "U");
  harness.Select({bundle});
  auto circle = DrawCircle();
  Place(circle, 0, 0, 2.5); // fibers at x = 0, 1, 2 cross it
  // Both tractograms are selected with one circle, and each gets a result of its own.
  harness.Select({bundle, plain, circle});
  Click("m_ExtractFibersButton");

  // A result is named after its input with a star appended, and it stands on the top level, not
  // below the input.
  auto result = Named("T*");
  ASSERT_TRUE(result);
  EXPECT_TRUE(TopLevel(result));
  auto *subset = dynamic_cast<vorn::FiberBundle *>(result->GetData());
  ASSERT_NE(nullptr, subset);
  ASSERT_EQ(3u, subset->GetNumFibers());
  std::set<double> xs;
  auto polyData = subset->GetFiberPolyData();
  // The three fibers have 15 points, but the set keeps each x once, so it shows which fibers were
  // kept.
  for (vtkIdType i = 0; i < polyData->GetNumberOfPoints(); ++i)
    xs.insert(polyData->GetPoint(i)[0]);
  EXPECT_EQ((std::set<double>{0, 1, 2}), xs);
  float thickness = -1;
  EXPECT_TRUE(result->GetFloatProperty("Fiber2DSliceThickness", thickness));
  EXPECT_FLOAT_EQ(2.5f, thickness);
  EXPECT_FALSE(bundle->GetVisibility());
  // The input is hidden but keeps all its fibers: extraction works on a new bundle.
  EXPECT_EQ(6u, dynamic_cast<vorn::FiberBundle *>(bundle->GetData())->GetNumFibers());

  auto other = Named("U*");
  ASSERT_TRUE(other);
  EXPECT_TRUE(other->GetFloatProperty("Fiber2DSliceThickness", thickness));
  // Without the property on the input the result still gets one, with the value 0.
  EXPECT_FLOAT_EQ(0.f, thickness);
  EXPECT_TRUE(harness.Dialogs().calls.isEmpty());

  // A circle away from every fiber: the empty-result box, no node, input visible.
  plain->SetVisibility(true);
  auto far = harness.AddNode(vorn::PlanarCircle::New(), "far");
  // This circle was added directly and not drawn with the view, so the test gives it a plane
  // before setting its points.
  dynamic_cast<vorn::PlanarFigure *>(far->GetData())->SetPlaneGeometry(vorn::PlaneGeometry::New());
  Place(far, 50, 50, 1);
  const std::size_t before = NodeCount();
  harness.Select({plain, far});
  Click("m_ExtractFibersButton");
  EXPECT_EQ(QStringList{"No output generated: / The resulting fiber bundle contains no fibers."},
            DialogTexts("Information"));
  EXPECT_EQ(before, NodeCount());
  EXPECT_TRUE(plain->GetVisibility());
}

TEST_F(FiberProcessing, UnplacedFiguresAreReportedBeforeExtraction)
{
  const QString failed =
    "Fiber extraction failed / Did you only create the planar figure, using the circle or polygon button, but "
    "forgot to actually place it in the image afterwards? \nAfter creating a planar figure, simply left-click at the "
    "desired position in the image or on the tractogram to place it.";
  auto bundle = harness.AddNode(ZFibers(4), "T");
  harness.Select({bundle});
  // The button creates the node, but no control point has been set, which is the state of a figure
  // that the user has not yet placed.
  auto unplaced = DrawCircle();
  const std::size_t before = NodeCount();
  harness.Select({bundle, unplaced});
  // The button is enabled for an unplaced figure; the refusal comes from the extraction itself.
  Click("m_ExtractFibersButton");
  EXPECT_EQ(QStringList{failed}, DialogTexts("Warning"));
  EXPECT_EQ(before, NodeCount());
  EXPECT_TRUE(bundle->GetVisibility());

  // A placed circle AND an unplaced polygon.
  harness.Dialogs().calls.clear();
  // Selecting the tractogram alone again drops the unplaced circle from the inputs.
  harness.Select({bundle});
  auto placed = DrawCircle();
  Place(placed, 0, 0, 5);
  Click("m_PolygonButton");
  auto polygon = view->GetSelectedPF().front();
  auto *figure = dynamic_cast<vorn::PlanarFigure *>(polygon->GetData());
  figure->AddControlPoint(vorn::PlanarFigure::Point2D(std::array<double, 2>{0, 0}.data()));
  figure->AddControlPoint(vorn::PlanarFigure::Point2D(std::array<double, 2>{1, 0}.data())); // two corners: no area
  harness.Select({placed, polygon});
  Click("PFCompoANDButton");
  const std::size_t withComposite = NodeCount();
  // One placed operand is not enough: the check has to look into the composite and find the
  // polygon below it.
  harness.Select({bundle, Named("AND")});
  Click("m_ExtractFibersButton");
  EXPECT_EQ(QStringList{failed}, DialogTexts("Warning"));
  EXPECT_EQ(withComposite, NodeCount());

  // Nothing to extract from: the selection hint.
  harness.Dialogs().calls.clear();
  // Without a tractogram the extraction button stays disabled, so the slot is called directly to
  // reach its message.
  harness.GetDataStorage()->Remove(bundle);
  harness.Select({Named("AND")});
  ASSERT_TRUE(view->GetSelectedFB().empty());
  Invoke("Extract");
  EXPECT_EQ(QStringList{"Warning / No fibe bundle selected!"}, DialogTexts("Information"));
}

TEST_F(FiberProcessing, InteractiveExtractionFollowsTheEndOfEachInteraction)
{
  auto bundle = harness.AddNode(ZFibers(100), "T");
  bundle->SetFloatProperty("Fiber2DSliceThickness", 1.5f);
  harness.Select({bundle});
  auto circle = DrawCircle();
  Place(circle, 0, 0, 1.5); // x = 0 and 1
  auto *figure = dynamic_cast<vorn::PlanarFigure *>(circle->GetData());

  // Unchecked: ending an interaction extracts nothing.
  const std::size_t before = NodeCount();
  // The event stands for the end of a mouse interaction. The view observes the figure, so invoking
  // it on the data is enough to trigger a run.
  figure->InvokeEvent(vorn::EndInteractionPlanarFigureEvent());
  EXPECT_EQ(before, NodeCount());
  EXPECT_TRUE(view->GetInteractiveNode().IsNull());

  Interactive(true);
  // Interactive mode is switched on before this selection, and both the tractogram and the figure
  // are selected before the event.
  harness.Select({bundle, circle});
  figure->InvokeEvent(vorn::EndInteractionPlanarFigureEvent());
  auto interactive = view->GetInteractiveNode();
  ASSERT_TRUE(interactive);
  EXPECT_EQ("Interactive", interactive->GetName());
  EXPECT_TRUE(TopLevel(interactive));
  EXPECT_EQ(2u, dynamic_cast<vorn::FiberBundle *>(interactive->GetData())->GetNumFibers());
  float value = 0;
  EXPECT_TRUE(interactive->GetFloatProperty("Fiber2DSliceThickness", value));
  EXPECT_FLOAT_EQ(1.5f, value);
  // The input stays visible here, unlike after a normal extraction. It is made half transparent
  // and white instead, so that the result stands out.
  EXPECT_TRUE(bundle->GetFloatProperty("opacity", value));
  EXPECT_FLOAT_EQ(0.5f, value);
  bool fade = true;
  EXPECT_TRUE(bundle->GetBoolProperty("Fiber2DfadeEFX", fade));
  EXPECT_FALSE(fade);
  EXPECT_TRUE(bundle->GetVisibility());
  auto colors = dynamic_cast<vorn::FiberBundle *>(bundle->GetData())->GetFiberColors();
  ASSERT_TRUE(colors);
  // Every colour component of every point has to be 255, which is opaque white.
  for (vtkIdType i = 0; i < colors->GetNumberOfValues(); ++i)
    ASSERT_EQ(255, colors->GetValue(i)) << i;

  // A second run with the same input: new data, the input's colours and properties alone.
  colors->SetValue(0, 7);
  // Moving the rim point from 1.5 to 3.5 widens the circle to the fibers at x = 0, 1, 2 and 3,
  // hence four in the next result.
  figure->SetControlPoint(1, vorn::PlanarFigure::Point2D(std::array<double, 2>{3.5, 0}.data()));
  figure->InvokeEvent(vorn::EndInteractionPlanarFigureEvent());
  // The node is reused and just its data changes, so whatever the user set on the node is kept and
  // the count grows by one over both runs.
  EXPECT_EQ(interactive, view->GetInteractiveNode());
  EXPECT_EQ(4u, dynamic_cast<vorn::FiberBundle *>(interactive->GetData())->GetNumFibers());
  EXPECT_EQ(7, dynamic_cast<vorn::FiberBundle *>(bundle->GetData())->GetFiberColors()->GetValue(0));
  EXPECT_EQ(before + 1, NodeCount());

  // The user removes the result node: the next run makes a new one.
  harness.GetDataStorage()->Remove(interactive);
  // The view must notice that its node has left the storage; writing into the old one would show
  // nothing.
  figure->InvokeEvent(vorn::EndInteractionPlanarFigureEvent());
  auto again = view->GetInteractiveNode();
  ASSERT_TRUE(again);
  EXPECT_NE(interactive, again);
  EXPECT_TRUE(harness.GetDataStorage()->Exists(again));
  EXPECT_TRUE(harness.Dialogs().calls.isEmpty());
}

TEST_F(FiberProcessing, InteractiveExtractionFromAnEmptyTractogramWritesNoInfiniteOpacity)
{
  // The bundle holds no fibers at all, so a value derived from their number has nothing to divide
  // by.
  auto empty = harness.AddNode(vorn::FiberBundle::New(), "empty");
  harness.Select({empty});
  auto circle = DrawCircle();
  Place(circle, 0, 0, 1);
  Interactive(true);
  harness.Select({empty, circle});
  dynamic_cast<vorn::PlanarFigure *>(circle->GetData())->InvokeEvent(vorn::EndInteractionPlanarFigureEvent());
  float opacity = 0;
  // The property may be absent or finite; the expression is true just for an opacity that was
  // written and is infinite or not a number.
  EXPECT_FALSE(empty->GetFloatProperty("opacity", opacity) && !std::isfinite(opacity));
  bool fade = true;
  EXPECT_FALSE(empty->GetBoolProperty("Fiber2DfadeEFX", fade));
  auto interactive = view->GetInteractiveNode();
  ASSERT_TRUE(interactive);
  // The run still produces its node, with an empty bundle in it.
  EXPECT_EQ(0u, dynamic_cast<vorn::FiberBundle *>(interactive->GetData())->GetNumFibers());
}

// ---------------------------------------------------------------------------
// Extraction by ROI images

TEST_F(FiberProcessing, RoiImageExtractionInEveryMode)
{
  // Fibers at x = 0..4 along z; the ROI holds x = 0 and 1 (value 1); the label
  // map holds label 1 at z = -2 and label 2 at z = 2 for the same columns.
  auto roi = harness.AddNode(RoiImage([](long x, long) { return x <= 1 ? 1.f : 0.f; }), "roi");
  auto labelMap = harness.AddNode(
    RoiImage([](long x, long z) { return x > 1 ? 0.f : (z == -2 ? 1.f : (z == 2 ? 2.f : 0.f)); }), "labels");
  Control<QComboBox>("m_ExtractionMethodBox")->setCurrentIndex(1);
  struct Case
  {
    int mode;
    vorn::DataNode::Pointer image;
    std::string name;
    unsigned int fibers;
  };
  // Five fibers at x = 0 to 4 face two marked columns, so the inside modes keep 2 and the "not"
  // modes keep 3. In the label map the same two fibers run from label 1 to label 2, which gives
  // the name "labels_1-2".
  const std::vector<Case> cases{{0, roi, "ending-in-roi", 2},
                                {1, roi, "not-ending-in-roi", 3},
                                {2, roi, "passing-roi", 2},
                                {3, roi, "not-passing-roi", 3},
                                {4, labelMap, "labels_1-2", 2}}; // the filter names label pairs after the map
  for (const Case &c : cases)
  {
    // Each mode gets a new tractogram with its own name, because a run hides its input and adds a
    // child to it.
    auto bundle = harness.AddNode(ZFibers(5), "T" + std::to_string(c.mode));
    bundle->SetFloatProperty("Fiber2DSliceThickness", 3.f);
    harness.Select({bundle, c.image});
    Control<QComboBox>("m_ExtractionBoxMask")->setCurrentIndex(c.mode);
    Click("m_ExtractFibersButton");
    const auto children = ChildNames(bundle);
    // Results of ROI images hang below their input and are named after the kind of extraction,
    // while results of figures stand on the top level with a star.
    ASSERT_EQ(std::vector<std::string>{c.name}, children) << c.mode;
    auto result = harness.GetDataStorage()->GetNamedDerivedNode(c.name, bundle);
    EXPECT_EQ(c.fibers, dynamic_cast<vorn::FiberBundle *>(result->GetData())->GetNumFibers()) << c.mode;
    float thickness = 0;
    EXPECT_TRUE(result->GetFloatProperty("Fiber2DSliceThickness", thickness));
    EXPECT_FLOAT_EQ(3.f, thickness);
    EXPECT_FALSE(bundle->GetVisibility()) << c.mode;
  }
  EXPECT_TRUE(harness.Dialogs().calls.isEmpty());
}

TEST_F(FiberProcessing, RoiImageExtractionReportsWhatItCannotDo)
{
  // Collects log records while it exists, so it is created before the first action.
  vorn::testing::CapturingLogBackend log;
  auto roi = harness.AddNode(RoiImage([](long x, long) { return x <= 1 ? 1.f : 0.f; }), "roi");
  auto first = harness.AddNode(ZFibers(5), "first");
  auto second = harness.AddNode(ZFibers(3), "second");
  Control<QComboBox>("m_ExtractionMethodBox")->setCurrentIndex(1);
  Control<QComboBox>("m_ExtractionBoxMask")->setCurrentIndex(2);

  // A threshold above every voxel: nothing extracted, inputs visible.
  Control<QDoubleSpinBox>("m_FiberExtractionThresholdBox")->setValue(5);
  const std::size_t before = NodeCount();
  harness.Select({first, second, roi});
  Click("m_ExtractFibersButton");
  // One box per tractogram: an empty result for the first does not stop the second.
  EXPECT_EQ((QStringList{"No output generated: / No fibers could be extracted.",
                         "No output generated: / No fibers could be extracted."}),
            DialogTexts("Information"));
  EXPECT_EQ(before, NodeCount());
  EXPECT_TRUE(first->GetVisibility());

  // Both tractograms get their own child and are hidden.
  harness.Dialogs().calls.clear();
  Control<QDoubleSpinBox>("m_FiberExtractionThresholdBox")->setValue(0.5);
  harness.Select({first, second, roi});
  Click("m_ExtractFibersButton");
  EXPECT_EQ(std::vector<std::string>{"passing-roi"}, ChildNames(first));
  EXPECT_EQ(std::vector<std::string>{"passing-roi"}, ChildNames(second));
  EXPECT_FALSE(first->GetVisibility());
  EXPECT_FALSE(second->GetVisibility());

  // Labels that are no labels extract by all labels, with a warning naming the text.
  Control<QComboBox>("m_ExtractionBoxMask")->setCurrentIndex(4);
  // Neither part of the text is a usable label: one is no number and the other is negative.
  Control<QLineEdit>("m_LabelsBox")->setText("abc;-1");
  auto third = harness.AddNode(ZFibers(5), "third");
  harness.Select({third, roi});
  Click("m_ExtractFibersButton");
  bool warned = false;
  // The text is searched for inside the message, so the rest of the wording may change, but the
  // user's input has to appear in it.
  for (const auto &record : log.Records())
    warned = warned || (record.level == vorn::Warn && record.message.find("abc;-1") != std::string::npos);
  EXPECT_TRUE(warned);

  // An RGB image is refused with a warning, nothing added.
  harness.Dialogs().calls.clear();
  auto rgb = vorn::Image::New();
  const unsigned int size[3] = {2, 2, 2};
  // Three components per voxel make this a 3-D image without a single scalar value, so the
  // selection accepts it and the extraction has to refuse it.
  rgb->Initialize(vorn::MakePixelType<itk::VectorImage<unsigned char, 3>>(3), 3, size);
  auto rgbNode = harness.AddNode(rgb, "rgb");
  auto fourth = harness.AddNode(ZFibers(5), "fourth");
  // Counted after both nodes were added, so that the comparison concerns the extraction alone.
  const std::size_t withRgb = NodeCount();
  harness.Select({fourth, rgbNode});
  Click("m_ExtractFibersButton");
  ASSERT_EQ(1, harness.Dialogs().CallsOf("Warning").size());
  EXPECT_EQ("Image not processed", harness.Dialogs().CallsOf("Warning")[0].title);
  EXPECT_TRUE(harness.Dialogs().CallsOf("Warning")[0].text.contains("rgb"));
  EXPECT_EQ(withRgb, NodeCount());
  EXPECT_TRUE(fourth->GetVisibility());
}

// ---------------------------------------------------------------------------
// Copy, subtract and join

TEST_F(FiberProcessing, CopySubtractAndJoin)
{
  vorn::testing::CapturingLogBackend log;
  auto ten = harness.AddNode(vorn::ViewFixtures::Bundle(10), "ten");
  auto twenty = harness.AddNode(vorn::ViewFixtures::Bundle(20), "twenty");
  auto fibers = [](const vorn::DataNode *node)
  { return dynamic_cast<vorn::FiberBundle *>(node->GetData())->GetNumFibers(); };

  harness.Select({ten, twenty});
  // The inputs are hidden and the sum 10 + 20 = 30 appears on a new top-level node.
  Click("m_JoinBundles");
  auto joined = Named("Joined_Tractograms");
  ASSERT_TRUE(joined);
  EXPECT_EQ(30u, fibers(joined));
  EXPECT_TRUE(joined->GetVisibility());
  EXPECT_TRUE(TopLevel(joined));
  EXPECT_FALSE(ten->GetVisibility());
  EXPECT_FALSE(twenty->GetVisibility());

  // The selection order decides what is subtracted from what. The larger one comes first, and 20 -
  // 10 = 10 fibers remain because the two fixtures share their first ten.
  harness.Select({twenty, ten});
  Click("m_SubstractBundles");
  auto difference = Named("twenty-ten");
  ASSERT_TRUE(difference);
  EXPECT_EQ(10u, fibers(difference));
  EXPECT_TRUE(difference->GetVisibility());

  harness.Select({ten, twenty});
  Click("m_CopyBundle");
  auto tenCopy = Named("ten_copy"), twentyCopy = Named("twenty_copy");
  ASSERT_TRUE(tenCopy && twentyCopy);
  EXPECT_EQ(10u, fibers(tenCopy));
  EXPECT_EQ(20u, fibers(twentyCopy));
  // Different pointers alone do not prove a deep copy, so the weight of the copy is changed next
  // and the original must still have 1.
  EXPECT_NE(ten->GetData(), tenCopy->GetData());
  dynamic_cast<vorn::FiberBundle *>(tenCopy->GetData())->SetFiberWeights(3.f);
  EXPECT_FLOAT_EQ(1.f, dynamic_cast<vorn::FiberBundle *>(ten->GetData())->GetFiberWeight(0));
  EXPECT_TRUE(harness.Dialogs().calls.isEmpty());

  // Equal tractograms leave nothing: the order hint, the first hidden, the second visible, no node.
  auto same1 = harness.AddNode(vorn::ViewFixtures::Bundle(4), "same1");
  auto same2 = harness.AddNode(vorn::ViewFixtures::Bundle(4), "same2");
  const std::size_t before = NodeCount();
  // Both hold the same four fibers, so the difference is empty in either order.
  harness.Select({same1, same2});
  Click("m_SubstractBundles");
  EXPECT_EQ(QStringList{"No output generated: / The resulting fiber bundle contains no fibers. Did you select the "
                        "fiber bundles in the correct order? X-Y is not equal to Y-X!"},
            DialogTexts("Information"));
  EXPECT_EQ(before, NodeCount());
  EXPECT_FALSE(same1->GetVisibility());
  EXPECT_TRUE(same2->GetVisibility());

  // Too few tractograms: the box and a Warn line from the slot.
  harness.Dialogs().calls.clear();
  // Clears what the earlier steps logged, so that the records below come from the three calls that
  // follow.
  log.Clear();
  harness.Select({same1});
  // Join and subtract need two tractograms and get one; copy needs one and gets none after the
  // storage is emptied. The slots are called directly because their buttons would be disabled.
  Invoke("JoinBundles");
  Invoke("SubtractBundles");
  harness.GetDataStorage()->Remove(harness.GetDataStorage()->GetAll().GetPointer());
  harness.Select({});
  Invoke("CopyBundles");
  EXPECT_EQ((QStringList{"Warning / Select at least two fiber bundles!", "Warning / Select at least two fiber bundles!",
                         "Warning / Select at least one fiber bundle!"}),
            DialogTexts("Information"));
  // The records are filtered by level, since other messages may be logged as well. The functions
  // have to appear in the order of the calls, one warning each.
  std::vector<std::string> functions;
  for (const auto &record : log.Records())
    if (record.level == vorn::Warn)
    {
      functions.push_back(record.functionName);
      // The module name is the plug-in id with underscores in place of the dots.
      EXPECT_EQ("org_vorn_gui_qt_rirovarorizedada_ridedovazurazor", record.moduleName);
    }
  EXPECT_EQ((std::vector<std::string>{"JoinBundles", "SubtractBundles", "CopyBundles"}), functions);
}

namespace
{
  /** Straight fibers along x, fiber i with length lengths[i] mm at y = 2 i, one point per mm. */
  vorn::FiberBundle::Pointer LineFibers(const std::vector<double> &lengths)
  {
    auto polyData = vtkSmartPointer<vtkPolyData>::New();
    auto points = vtkSmartPointer<vtkPoints>::New();
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    for (std::size_t f = 0; f < lengths.size(); ++f)
    {
      // Rounds up so that no segment is longer than 1 mm: 10 mm gives 11 points, and 7.5 mm gives
      // 9 points with 8 segments of 0.9375 mm. Lengths must be above 0, because a length of 0
      // gives n = 1 and the position divides by n - 1.
      const int n = static_cast<int>(std::ceil(lengths[f])) + 1;
      lines->InsertNextCell(n);
      for (int p = 0; p < n; ++p)
        lines->InsertCellPoint(points->InsertNextPoint(lengths[f] * p / (n - 1), 2.0 * f, 0));
    }
    polyData->SetPoints(points);
    polyData->SetLines(lines);
    return vorn::FiberBundle::New(polyData.GetPointer());
  }

  // Reads the bundle from the node at each call. Several actions put a new bundle on the node, so
  // a pointer kept from before may no longer be the current one.
  vorn::FiberBundle *Fibers(const vorn::DataNode *node) { return dynamic_cast<vorn::FiberBundle *>(node->GetData()); }

  // The rendering manager is shared by the whole process, so tests compare two readings and do not
  // rely on the number itself.
  unsigned long UpdateAllRequests() { return vorn::RenderingManager::GetInstance()->GetUpdateAllRequestCount(); }

  /** An unsigned-char image of 20 x 20 x 8 voxels of 1 mm at the origin, all `value`. */
  vorn::Image::Pointer Grid(unsigned char value)
  {
    using ImageType = itk::Image<unsigned char, 3>;
    // Spacing and origin keep their defaults, so a voxel index is also its position in
    // millimetres.
    auto image = ImageType::New();
    ImageType::SizeType size = {{20, 20, 8}};
    image->SetRegions(size);
    image->Allocate();
    image->FillBuffer(value);
    vorn::Image::Pointer result;
    vorn::CastToVornImage(image.GetPointer(), result);
    return result;
  }

  /** The axial plane z of the grid above. */
  vorn::PlaneGeometry::Pointer GridPlane(double z)
  {
    auto plane = vorn::PlaneGeometry::New();
    vorn::Point3D origin;
    origin.Fill(0);
    origin[2] = z;
    plane->SetOrigin(origin);
    vorn::BaseGeometry::BoundsArrayType bounds;
    // Pairs of minimum and maximum: the plane covers the 20 x 20 voxels of a slice and is one unit
    // thick.
    const double b[6] = {0, 20, 0, 20, 0, 1};
    for (int i = 0; i < 6; ++i)
      bounds[i] = b[i];
    plane->SetBounds(bounds);
    plane->ImageGeometryOn();
    return plane;
  }

  // The plane is set before the two points, and the points are given in its coordinates. As the
  // plane starts at the grid's origin, these match the voxel positions in x and y.
  vorn::PlanarCircle::Pointer CircleOn(double z, double cx, double cy, double radius)
  {
    auto circle = vorn::PlanarCircle::New();
    circle->SetPlaneGeometry(GridPlane(z));
    circle->AddControlPoint(vorn::PlanarFigure::Point2D(std::array<double, 2>{cx, cy}.data()));
    circle->AddControlPoint(vorn::PlanarFigure::Point2D(std::array<double, 2>{cx + radius, cy}.data()));
    return circle;
  }

  itk::Image<unsigned char, 3>::Pointer RoiOf(const vorn::DataNode *node)
  {
    itk::Image<unsigned char, 3>::Pointer roi;
    // Converts back to an ITK image so that single voxels can be read by index.
    vorn::CastToItkImage(dynamic_cast<vorn::Image *>(node->GetData()), roi);
    return roi;
  }
} // namespace

TEST_F(FiberProcessing, RemovalModesOnTheirEdgeCases)
{
  auto removal = Control<QComboBox>("m_RemovalMethodBox");
  // Presses the removal button in a given mode and returns how many information boxes this press
  // added: 0 for success, 1 for a refusal. It also checks that a press asks for one redraw,
  // however many tractograms are selected and whether or not they are refused.
  auto press = [&](int mode)
  {
    removal->setCurrentIndex(mode);
    const unsigned long before = UpdateAllRequests();
    const int boxes = harness.Dialogs().CallsOf("Information").size();
    Click("m_RemoveButton");
    EXPECT_EQ(before + 1, UpdateAllRequests()) << "one update request per press, mode " << mode;
    return harness.Dialogs().CallsOf("Information").size() - boxes;
  };

  // Length: every fiber 10 mm with minimum 20: refused once, the tractogram unchanged.
  auto tens = harness.AddNode(LineFibers({10, 10, 10}), "tens");
  // Kept to show by pointer comparison that a refused removal puts no new bundle on the node.
  vorn::BaseData::Pointer tensData = tens->GetData();
  harness.Select({tens});
  EXPECT_EQ(1, press(1));
  EXPECT_EQ(3u, Fibers(tens)->GetNumFibers());
  EXPECT_EQ(tensData, tens->GetData());

  // Minimum = maximum = 20 over 25 to 400 mm: the second step refuses.
  auto longer = harness.AddNode(LineFibers({25, 100, 400}), "longer");
  // All three fibers pass the minimum of 20 mm, but none is within a maximum of 20 mm, so the
  // second step would leave nothing and the whole removal is refused.
  Control<QSpinBox>("m_PruneFibersMaxBox")->setValue(20);
  harness.Select({longer});
  EXPECT_EQ(1, press(1));
  EXPECT_EQ(3u, Fibers(longer)->GetNumFibers());

  // Two tractograms, the first failing: the second is still pruned.
  Control<QSpinBox>("m_PruneFibersMaxBox")->setValue(300);
  harness.Select({tens, longer});
  EXPECT_EQ(1, press(1));
  EXPECT_EQ(3u, Fibers(tens)->GetNumFibers());
  EXPECT_EQ(2u, Fibers(longer)->GetNumFibers()); // 400 mm is too long
  EXPECT_EQ(longer, Named("longer"));

  // Weight 0 with "GRAYSCALE": every fiber stays, recoloured grey, on the same node.
  Control<QComboBox>("m_LookupTableTypeBox")->setCurrentIndex(6);
  auto weighted = harness.AddNode(LineFibers({5, 6, 7}), "weighted");
  // Starting from red makes the recolouring visible: grey has equal components and red has not.
  Fibers(weighted)->SetFiberColors(255, 0, 0, 255);
  vorn::BaseData::Pointer weightedData = weighted->GetData();
  harness.Select({weighted});
  Control<QDoubleSpinBox>("m_WeightThresholdBox")->setValue(0);
  EXPECT_EQ(0, press(5));
  // The fibers are the same in number, but the node holds a new bundle, in contrast to the refused
  // removals above.
  EXPECT_NE(weightedData, weighted->GetData());
  EXPECT_EQ(3u, Fibers(weighted)->GetNumFibers());
  auto colors = Fibers(weighted)->GetFiberColors();
  // Equal red, green and blue for each point means grey, whatever the brightness.
  for (vtkIdType i = 0; i < colors->GetNumberOfTuples(); ++i)
  {
    EXPECT_EQ(colors->GetComponent(i, 0), colors->GetComponent(i, 1)) << i;
    EXPECT_EQ(colors->GetComponent(i, 1), colors->GetComponent(i, 2)) << i;
  }

  // Mask removal with an empty mask: refused, the node keeps its tractogram.
  auto inside = harness.AddNode(ZFibers(3), "z");
  // The mask is zero everywhere, so no part of a fiber lies inside it.
  auto mask = harness.AddNode(Grid(0), "mask");
  vorn::BaseData::Pointer zData = inside->GetData();
  harness.Select({inside, mask});
  EXPECT_EQ(1, press(3));
  EXPECT_EQ(zData, inside->GetData());

  // Curvature: 45.9 and 7.5 degrees and millimetres run as 45 and 7; the
  // straight fibers survive on a new tractogram coloured by orientation.
  Control<QDoubleSpinBox>("m_CurvSpinBox")->setValue(45.9);
  Control<QDoubleSpinBox>("m_CurvDistanceSpinBox")->setValue(7.5);
  // Red again as a start. Colouring by orientation gives fibers along z more blue than red, which
  // the last line of the test compares.
  Fibers(inside)->SetFiberColors(255, 0, 0, 255);
  harness.Select({inside});
  EXPECT_EQ(0, press(2));
  EXPECT_NE(zData, inside->GetData());
  EXPECT_EQ(3u, Fibers(inside)->GetNumFibers());
  EXPECT_GT(Fibers(inside)->GetFiberColors()->GetComponent(0, 2), Fibers(inside)->GetFiberColors()->GetComponent(0, 0));
}

TEST_F(FiberProcessing, DensityRemovalDropsTheOutlierAndKeepsTheCore)
{
  // Thirty fibers on one line (y = 0), and one outlier elsewhere.
  auto points = vtkSmartPointer<vtkPoints>::New();
  auto lines = vtkSmartPointer<vtkCellArray>::New();
  for (int f = 0; f < 31; ++f)
  {
    lines->InsertNextCell(11);
    // Thirty fibers run through the same voxels, while the last one lies 6 mm away in y and in z,
    // so no voxel along it is shared with the others.
    const double y = f < 30 ? 0.0 : 6.0;
    const double z = f < 30 ? 0.0 : 6.0;
    for (int p = 0; p <= 10; ++p)
      lines->InsertCellPoint(points->InsertNextPoint(p, y, z));
  }
  auto fibers = vtkSmartPointer<vtkPolyData>::New();
  fibers->SetPoints(points);
  fibers->SetLines(lines);
  auto node = harness.AddNode(vorn::FiberBundle::New(fibers.GetPointer()), "dense");
  harness.Select({node});
  Control<QComboBox>("m_RemovalMethodBox")->setCurrentIndex(6);
  Control<QDoubleSpinBox>("m_DensityThresholdBox")->setValue(0.05);
  Control<QDoubleSpinBox>("m_DensityOverlapBox")->setValue(0.5);
  Click("m_RemoveButton");
  // 31 went in and 30 remain, so the outlier is gone. The absence of a box shows that the removal
  // was carried out and not refused.
  EXPECT_EQ(30u, Fibers(node)->GetNumFibers());
  EXPECT_TRUE(harness.Dialogs().CallsOf("Information").isEmpty());
}

TEST_F(FiberProcessing, ModificationModesAndTheirRefresh)
{
  auto node = harness.AddNode(ZFibers(4), "z");
  harness.Select({node});
  auto modification = Control<QComboBox>("m_ModificationMethodBox");
  // Mode -> (all windows, active render window part).
  const std::pair<int, std::pair<int, int>> refresh[] = {
    {0, {1, 0}}, {1, {1, 0}}, {2, {1, 0}}, {3, {0, 1}}, {4, {0, 0}}, {5, {0, 1}}, {6, {0, 1}}, {7, {0, 1}}};
  // The modes run one after another on the same node, so each works on the result of the one
  // before.
  for (const auto &entry : refresh)
  {
    modification->setCurrentIndex(entry.first);
    const unsigned long all = UpdateAllRequests();
    const int part = harness.GetRenderWindowPart()->GetUpdateRequests();
    Click("m_ModifyButton");
    // Both counters are compared as differences, since neither starts at zero for a mode.
    EXPECT_EQ(entry.second.first, static_cast<int>(UpdateAllRequests() - all)) << entry.first;
    EXPECT_EQ(entry.second.second, harness.GetRenderWindowPart()->GetUpdateRequests() - part) << entry.first;
  }
  // After eight modifications the same node is still in the storage: modifying changes its data
  // and adds no result node.
  EXPECT_EQ(node, Named("z"));

  // "Weight bundle" with 0.5.
  modification->setCurrentIndex(4);
  Control<QDoubleSpinBox>("m_BundleWeightBox")->setValue(0.5);
  Click("m_ModifyButton");
  for (unsigned int f = 0; f < Fibers(node)->GetNumFibers(); ++f)
    EXPECT_FLOAT_EQ(0.5f, Fibers(node)->GetFiberWeight(f));

  // Compressing recolours by orientation: fibers along z turn blue.
  Fibers(node)->SetFiberColors(255, 0, 0, 255);
  modification->setCurrentIndex(2);
  Click("m_ModifyButton");
  auto colors = Fibers(node)->GetFiberColors();
  EXPECT_GT(colors->GetComponent(0, 2), colors->GetComponent(0, 0));
}

TEST_F(FiberProcessing, MirroringSurfacesAndTractograms)
{
  // All three points have y = 10, so a mirrored surface has y = -10 everywhere and its expected
  // bounds are easy to state.
  auto surfacePoints = vtkSmartPointer<vtkPoints>::New();
  surfacePoints->InsertNextPoint(1, 10, 2);
  surfacePoints->InsertNextPoint(3, 10, 4);
  surfacePoints->InsertNextPoint(5, 10, 2);
  auto polys = vtkSmartPointer<vtkCellArray>::New();
  polys->InsertNextCell(3);
  for (vtkIdType i = 0; i < 3; ++i)
    polys->InsertCellPoint(i);
  auto polyData = vtkSmartPointer<vtkPolyData>::New();
  polyData->SetPoints(surfacePoints);
  polyData->SetPolys(polys);
  auto surface = vorn::Surface::New();
  surface->SetVtkPolyData(polyData);
  auto surfaceNode = harness.AddNode(surface, "surface");

  // A surface alone: mirrored at the plane through the origin.
  Control<QComboBox>("m_ModificationMethodBox")->setCurrentIndex(3);
  Control<QComboBox>("m_MirrorFibersBox")->setCurrentIndex(1); // "Coronal"
  harness.Select({surfaceNode});
  Click("m_ModifyButton");
  // The view changes the surface in place, so the test's own pointer sees the new points.
  for (vtkIdType i = 0; i < 3; ++i)
    EXPECT_DOUBLE_EQ(-10.0, surface->GetVtkPolyData()->GetPoint(i)[1]);
  // Entries 2 and 3 of the bounds are the smallest and largest y. They are checked besides the
  // points, because the geometry has to be brought up to date after the points have changed.
  EXPECT_DOUBLE_EQ(-10.0, surface->GetGeometry()->GetBounds()[2]);
  EXPECT_DOUBLE_EQ(-10.0, surface->GetGeometry()->GetBounds()[3]);
  // Mirroring negates one axis; x has to stay as it was.
  EXPECT_DOUBLE_EQ(1.0, surface->GetVtkPolyData()->GetPoint(0)[0]);

  // A tractogram on y = 0 keeps its centre; its points' y are negated.
  auto bundle = ZFibers(3);
  auto bundleNode = harness.AddNode(bundle, "z");
  harness.Select({bundleNode});
  // Copied before the click, since the modification may put another bundle on the node.
  const vorn::Point3D centre = bundle->GetGeometry()->GetCenter();
  Click("m_ModifyButton");
  const vorn::Point3D after = Fibers(bundleNode)->GetGeometry()->GetCenter();
  for (unsigned int i = 0; i < 3; ++i)
    EXPECT_NEAR(centre[i], after[i], 1e-9);
  // Point 14 is the last point of fiber 2, so it shows that x is untouched by mirroring y.
  EXPECT_DOUBLE_EQ(2.0, Fibers(bundleNode)->GetFiberPolyData()->GetPoint(14)[0]);
}

TEST_F(FiberProcessing, ColouringByScalarMapCapsAndAborts)
{
  auto node = harness.AddNode(ZFibers(3), "z");
  harness.Select({node});
  Control<QComboBox>("m_ModificationMethodBox")->setCurrentIndex(8);
  // A known colour on every point lets the test see whether the aborted run changed anything.
  Fibers(node)->SetFiberColors(10, 20, 30, 255);

  // No scalar image: aborted, nothing changed.
  Click("m_ModifyButton");
  // ASSERT, because the lines below read the first call and need it to exist.
  ASSERT_EQ(1, harness.Dialogs().CallsOf("Information").size());
  EXPECT_EQ("Bundle coloring aborted:", harness.Dialogs().CallsOf("Information").front().title);
  EXPECT_EQ("No image providing the scalar values for coloring the selected bundle available.",
            harness.Dialogs().CallsOf("Information").front().text);
  EXPECT_EQ(10, Fibers(node)->GetFiberColors()->GetComponent(0, 0));

  // Over the image the values run from 0 - 6 + 10 = 4 to 7 + 6 + 10 = 23. They are all positive
  // and differ along each fiber and between fibers, so the table and the cap have an effect on the
  // colours.
  auto scalars = RoiImage([](int x, int z) { return static_cast<float>(x + 3 * z + 10); });
  auto scalarNode = harness.AddNode(scalars, "scalars");
  Control<QvornDataStorageComboBox>("m_ColorMapBox")->SetSelectedNode(scalarNode);
  harness.Select({node});
  // Colours a fresh bundle by calling the colouring directly with a chosen table and cap. The
  // view's result must match it byte for byte, so the test needs no colour values of its own.
  auto coloured = [&](int table, double percentile)
  {
    auto copy = ZFibers(3);
    copy->ColorFibersByScalarMap(scalars, false, false, vorn::LookupTableTypeForIndex(table), percentile, true);
    return copy->GetFiberColors();
  };
  // Compares the content of two colour arrays; arrays of different length count as different.
  auto same = [](vtkUnsignedCharArray *a, vtkUnsignedCharArray *b)
  {
    if (a->GetNumberOfValues() != b->GetNumberOfValues())
      return false;
    for (vtkIdType i = 0; i < a->GetNumberOfValues(); ++i)
      if (a->GetValue(i) != b->GetValue(i))
        return false;
    return true;
  };
  // "JET" passes the value cap as it stands.
  Control<QComboBox>("m_LookupTableTypeBox")->setCurrentIndex(0);
  Control<QDoubleSpinBox>("m_PercentileBox")->setValue(0.95);
  Click("m_ModifyButton");
  EXPECT_TRUE(same(coloured(0, 0.95), Fibers(node)->GetFiberColors()));
  // The counter-check: another cap gives other colours, so the match above really depends on the
  // value in the box.
  EXPECT_FALSE(same(coloured(0, 0.5), Fibers(node)->GetFiberColors()));
  // "MULTILABEL" passes 1.0 whatever the box shows.
  Control<QComboBox>("m_LookupTableTypeBox")->setCurrentIndex(7);
  Control<QDoubleSpinBox>("m_PercentileBox")->setValue(0.5);
  Click("m_ModifyButton");
  // The box shows 0.5, yet the colours are those of a cap of 1.0.
  EXPECT_TRUE(same(coloured(7, 1.0), Fibers(node)->GetFiberColors()));
}

TEST_F(FiberProcessing, RoiImagesHoldTheUnionOfTheSelectedFigures)
{
  auto image = harness.AddNode(Grid(0), "image");
  // On the row y = 10 the first circle covers x = 3 to 9 and the second 10.5 to 16.5. This leaves
  // a gap at x = 10, which is checked to stay empty.
  auto a = harness.AddNode(CircleOn(2, 6, 10, 3), "A");
  auto b = harness.AddNode(CircleOn(2, 13.5, 10, 3), "B");

  // Only ROIs: nothing added.
  harness.Select({a, b});
  const std::size_t before = NodeCount();
  // Figures alone give no grid to draw into, so the slot has to return without a node.
  Invoke("GenerateRoiImage");
  EXPECT_EQ(before, NodeCount());

  harness.Select({image, a, b});
  Click("m_GenerateRoiImage");
  // The name of the result joins the names of the figures with a plus sign.
  auto ab = Named("A+B");
  ASSERT_TRUE(ab);
  EXPECT_TRUE(TopLevel(ab));
  auto roi = RoiOf(ab);
  // The result takes its grid from the selected image, here 20 voxels wide.
  EXPECT_EQ(20u, roi->GetLargestPossibleRegion().GetSize()[0]);
  EXPECT_EQ(1, roi->GetPixel({{6, 10, 2}}));
  EXPECT_EQ(1, roi->GetPixel({{13, 10, 2}}));
  EXPECT_EQ(0, roi->GetPixel({{10, 10, 2}}));
  // The figures lie on the slice z = 2, so the next slice must stay empty.
  EXPECT_EQ(0, roi->GetPixel({{6, 10, 3}}));

  // A composite AND over two overlapping figures, with a non-figure child: the union.
  auto composite = vorn::PlanarFigureComposite::New();
  // The operation type is AND, yet the voxels of either figure are expected to be set: the ROI
  // image does not take the type into account.
  composite->setOperationType(vorn::PlanarFigureComposite::AND);
  auto c = harness.AddNode(composite, "C");
  // The circles cover x = 3 to 9 and 6 to 12. So x = 4 lies in the first alone, 11 in the second
  // alone and 8 in both. The image child between them has to be skipped.
  harness.AddNode(CircleOn(3, 6, 10, 3), "A2", c);
  harness.AddNode(Grid(1), "not a figure", c);
  harness.AddNode(CircleOn(3, 9, 10, 3), "B2", c);
  harness.Select({image, c});
  Click("m_GenerateRoiImage");
  // The result bears the same name as its composite, so a lookup by name could return either. The
  // search therefore leaves out the known node.
  std::vector<vorn::DataNode::Pointer> results;
  auto all = harness.GetDataStorage()->GetAll();
  for (const auto &node : *all)
    if (node->GetName() == "C" && node != c)
      results.push_back(node);
  ASSERT_EQ(1u, results.size());
  roi = RoiOf(results.front());
  EXPECT_EQ(1, roi->GetPixel({{4, 10, 3}}));  // A2 only
  EXPECT_EQ(1, roi->GetPixel({{11, 10, 3}})); // B2 only
  EXPECT_EQ(1, roi->GetPixel({{8, 10, 3}}));  // both

  // A tractogram beats the image: the grid follows its points' box.
  auto boxPoints = vtkSmartPointer<vtkPoints>::New();
  auto boxLines = vtkSmartPointer<vtkCellArray>::New();
  boxLines->InsertNextCell(2);
  boxLines->InsertCellPoint(boxPoints->InsertNextPoint(0, 0, 0));
  boxLines->InsertCellPoint(boxPoints->InsertNextPoint(7.5, 2.5, 3.5));
  auto box = vtkSmartPointer<vtkPolyData>::New();
  box->SetPoints(boxPoints);
  box->SetLines(boxLines);
  auto bundle = harness.AddNode(vorn::FiberBundle::New(box.GetPointer()), "bundle");
  // Image and tractogram are both selected, so the size of the result tells which of them supplied
  // the grid.
  harness.Select({image, bundle, a});
  Click("m_GenerateRoiImage");
  // The result is again named like its figure, and the figure itself is left out of the search.
  std::vector<vorn::DataNode::Pointer> named;
  all = harness.GetDataStorage()->GetAll();
  for (const auto &node : *all)
    if (node->GetName() == "A" && node != a)
      named.push_back(node);
  ASSERT_EQ(1u, named.size());
  roi = RoiOf(named.front());
  // The box of 7.5 x 2.5 x 3.5 mm becomes 7 x 2 x 3 voxels: the fractions are cut off and not
  // rounded, as 7.5 would otherwise give 8.
  EXPECT_EQ(7u, roi->GetLargestPossibleRegion().GetSize()[0]);
  EXPECT_EQ(2u, roi->GetLargestPossibleRegion().GetSize()[1]);
  EXPECT_EQ(3u, roi->GetLargestPossibleRegion().GetSize()[2]);
}
