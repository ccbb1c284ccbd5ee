// The fiber fit plug-in: its shell and resources, the view's form and
// enabling, and fits of each image kind, offscreen.
#include "QvornAbstractView.h"
#include "QvornDataStorageComboBox.h"
#include "QvornDialogRecorder.h"
#include "vornViewTestHarness.h"

#include "ambrelExtensionType.h"
#include "ambrelIPluginActivator.h"
#include "vornImageCast.h"
#include "vornTestCapturingLogBackend.h"
#include "vornDiffusionPropertyHelper.h"
#include "vornFiberBundle.h"
#include "vornImage.h"
#include "vornPeakImage.h"
#include "vornViewFixtures.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCommandLinkButton>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGridLayout>
#include <QImage>
#include <QJsonObject>
#include <QLabel>
#include <QPluginLoader>
#include <QResource>

#include <itkImage.h>
#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <string>
#include <vector>

namespace
{
  const char *const SymbolicName = "org.vorn.gui.qt.rirovarorizedada.fiberfit";
  const char *const ClassName = "QvornFiberFitView";
  using Helper = vorn::DiffusionPropertyHelper;
  using Fixtures = vorn::ViewFixtures::Size;

  // Reads a file that the plug-in has compiled into Qt's resource system under its symbolic name.
  // A path that cannot be opened gives an empty array, so the comparisons in the test fail instead
  // of the read itself.
  QByteArray Resource(const QString &path)
  {
    QFile file(QString(":/") + SymbolicName + "/" + path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  class FiberFitView : public ::testing::Test
  {
  protected:
    // Loads the plug-ins once for the whole suite. The static locals are initialized on the first
    // call and live until the program ends, which keeps the framework pointer valid for every
    // test.
    static void SetUpTestSuite()
    {
      static vorn::ViewTestHarness loader(false);
      static const int started = loader.LoadPlugins();
      ASSERT_GE(started, 1);
      plugins = &loader.Plugins();
    }

    // Creates the view under its registered class name. Tests call it before Control or Fit, since
    // both look for widgets inside this view.
    void Open()
    {
      view = harness.CreateView(ClassName);
      ASSERT_NE(nullptr, view);
    }

    // Finds a widget by type and object name, so the names set in setupUi are part of what the
    // tests rely on. A missing widget is reported with the name that was asked for.
    template <class T>
    T *Control(const char *name)
    {
      T *widget = harness.GetViewWidget(view)->findChild<T *>(name);
      EXPECT_NE(nullptr, widget) << name;
      return widget;
    }

    /** The direct derivations of a node: name and data class, in storage order. */
    std::vector<std::string> Children(const vorn::DataNode *parent)
    {
      std::vector<std::string> names;
      // The last argument restricts the search to direct derivations, so results attached further
      // down would not show up in the list.
      auto children = harness.GetDataStorage()->GetDerivations(parent, nullptr, true);
      for (auto it = children->Begin(); it != children->End(); ++it)
        names.push_back(it->Value()->GetName() + ":" + it->Value()->GetData()->GetNameOfClass());
      return names;
    }

    /** Selects the two inputs and presses Start. */
    void Fit(vorn::DataNode *image, vorn::DataNode *tracts, bool residuals)
    {
      // The selections come first because Start is enabled only when both boxes hold a node. A
      // fatal failure of the check below leaves this helper only; the calling test goes on.
      Control<QvornDataStorageComboBox>("m_ImageBox")->SetSelectedNode(image);
      Control<QvornDataStorageComboBox>("m_TractBox")->SetSelectedNode(tracts);
      Control<QCheckBox>("m_ResidualsBox")->setChecked(residuals);
      auto *start = Control<QCommandLinkButton>("m_StartButton");
      ASSERT_TRUE(start->isEnabled());
      start->click();
    }

    static ambrel::PluginFramework *plugins;
    // The test framework makes a new fixture object for each test, so each one starts with its own
    // harness, while the loaded plug-ins are shared.
    vorn::ViewTestHarness harness;
    QvornAbstractView *view = nullptr;
  };
  ambrel::PluginFramework *FiberFitView::plugins = nullptr;

  bool Visible(const vorn::DataNode *node)
  {
    // The lookup's return value is not checked: if it writes nothing, the node counts as visible.
    bool visible = true;
    node->GetBoolProperty("visible", visible);
    return visible;
  }
} // namespace

// Checks what the plug-in's shell declares against what it registers: the library's metadata, the
// manifest, the resources, the help text, and the view entry in plugin.xml, whose class name must
// be one the extension registry can construct.
TEST_F(FiberFitView, ShellManifestDeclarationsAndHelp)
{
  const QJsonObject metaData =
      QPluginLoader(vorn::ViewTestHarness::PluginFolder() + "/liborg_vorn_gui_qt_rirovarorizedada_fiberfit.so")
          .metaData();
  EXPECT_EQ(SymbolicName, metaData.value("IID").toString());
  EXPECT_EQ("PluginActivator", metaData.value("className").toString());
  ASSERT_TRUE(plugins->GetStartedSymbolicNames().contains(SymbolicName));

  // Splitting at the newline makes the position of each header matter. The text ends with an empty
  // line, which gives two empty entries after the six headers, hence eight.
  const QStringList manifest = QString::fromUtf8(Resource("META-INF/MANIFEST.MF")).split('\n');
  ASSERT_EQ(8, manifest.size()); // six headers, the empty line, the end
  EXPECT_EQ(QString("Plugin-SymbolicName: ") + SymbolicName, manifest[0]);
  EXPECT_TRUE(manifest[1].startsWith("Plugin-ContactAddress: "));
  EXPECT_EQ("Plugin-Name: Vorn Fiber Fitting", manifest[2]);
  EXPECT_EQ("Require-Plugin: org.vorn.gui.qt.rirovarorizedada.controls,org.vorn.gui.qt.common", manifest[3]);
  EXPECT_TRUE(manifest[4].startsWith("Plugin-Vendor: "));
  EXPECT_EQ("Plugin-Version: 1.0.0", manifest[5]);
  EXPECT_TRUE(manifest[6].isEmpty());

  EXPECT_EQ(QSize(48, 48), QImage::fromData(Resource("resources/FiberFit.png"), "PNG").size());
  for (const char *path : {"META-INF/MANIFEST.MF", "plugin.xml", "resources/FiberFit.png"}) // all stored as they are
    EXPECT_EQ(QResource::NoCompression, QResource(QString(":/") + SymbolicName + "/" + path).compressionAlgorithm())
        << path;
  const QString help = QString::fromUtf8(Resource("resources/help/org_vorn_views_fiberfit.html"));
  for (const char *statement : {"<title>Fiber Fit</title>",
                                "peak image",
                                "diffusion-weighted image",
                                "Voxel-wise Variance",
                                "Mean Squared Magnitude",
                                "Lasso",
                                "Suppress Outliers",
                                "Output Residuals",
                                "VornFitFibersToImage"})
    EXPECT_TRUE(help.contains(statement)) << statement;
  EXPECT_TRUE(QString::fromUtf8(Resource("resources/help/index.html")).contains("org_vorn_views_fiberfit.html"));

  // The declared view: id = VIEW_ID, class = registered name = meta-object name.
  const QByteArray text = Resource("plugin.xml");
  tinyxml2::XMLDocument document;
  ASSERT_EQ(tinyxml2::XML_SUCCESS, document.Parse(text.constData(), static_cast<size_t>(text.size())));
  // The order of the extensions in plugin.xml counts here: the first one has to declare the view,
  // and its next sibling has to hold the keywords.
  const auto *views = document.FirstChildElement("plugin")->FirstChildElement("extension");
  ASSERT_STREQ("org.ambrel.ui.views", views->Attribute("point"));
  const auto *declared = views->FirstChildElement("view");
  ASSERT_NE(nullptr, declared);
  EXPECT_STREQ("org.vorn.views.fiberfit", declared->Attribute("id"));
  EXPECT_STREQ("Fiber Fit", declared->Attribute("name"));
  EXPECT_STREQ("Fiber processing", declared->Attribute("category"));
  EXPECT_STREQ(ClassName, declared->Attribute("class"));
  EXPECT_STREQ("resources/FiberFit.png", declared->Attribute("icon"));
  EXPECT_STREQ("org.vorn.views.fiberfit.Keyword", declared->FirstChildElement("keywordReference")->Attribute("id"));
  std::vector<std::string> keywords;
  // Every keyword has to carry the id that the view refers to, and the labels are compared in
  // document order.
  for (const auto *k = views->NextSiblingElement("extension")->FirstChildElement("keyword"); k != nullptr;
       k = k->NextSiblingElement("keyword"))
  {
    EXPECT_STREQ("org.vorn.views.fiberfit.Keyword", k->Attribute("id"));
    keywords.push_back(k->Attribute("label"));
  }
  EXPECT_EQ((std::vector<std::string>{"fit", "sift", "life", "fiber"}), keywords);

  // Constructs the view class by name alone, as a lookup from plugin.xml would, and hands the
  // object back to the registry under the same name.
  QObject *created = ambrel::ExtensionType::construct(ClassName);
  ASSERT_NE(nullptr, created);
  EXPECT_STREQ(ClassName, created->metaObject()->className());
  ambrel::ExtensionType::destroy(ClassName, created);
}

// Compares the form with its expected texts, ranges and defaults, then follows the Start button
// through the selection steps: no input, image only, both inputs, and a forced disable that the
// focus has to undo.
TEST_F(FiberFitView, FormAndEnabling)
{
  Open();
  QWidget *form = harness.GetViewWidget(view);
  EXPECT_EQ("QvornFiberFitViewControls", form->objectName());
  EXPECT_EQ(QSize(484, 574), form->size());
  EXPECT_EQ("Form", form->windowTitle());
  const std::vector<std::pair<const char *, const char *>> labels{{"label_3", "Image:"},
                                                                  {"label_4", "Tractogram:"},
                                                                  {"label_7", "Regularization:"},
                                                                  {"label_2", "λ:"},
                                                                  {"label_5", "Suppress Outliers:"},
                                                                  {"label_6", "Output Residuals:"}};
  for (const auto &[name, text] : labels)
    EXPECT_EQ(QString::fromUtf8(text), Control<QLabel>(name)->text()) << name;
  auto *regularization = Control<QComboBox>("m_ReguTypeBox");
  QStringList items;
  for (int i = 0; i < regularization->count(); ++i)
    items << regularization->itemText(i);
  EXPECT_EQ(QStringList({"Voxel-wise Variance", "Variance", "Mean Squared Magnitude", "Lasso", "None"}), items);
  EXPECT_EQ(0, regularization->currentIndex());
  auto *lambda = Control<QDoubleSpinBox>("m_ReguBox");
  EXPECT_EQ(4, lambda->decimals());
  EXPECT_EQ(0.0, lambda->minimum());
  EXPECT_EQ(999999.0, lambda->maximum());
  EXPECT_EQ(0.1, lambda->singleStep());
  EXPECT_EQ(1.0, lambda->value());
  EXPECT_EQ("Weight for regularization.", lambda->toolTip());
  EXPECT_FALSE(Control<QCheckBox>("m_OutliersBox")->isChecked());
  EXPECT_FALSE(Control<QCheckBox>("m_ResidualsBox")->isChecked());
  auto *start = Control<QCommandLinkButton>("m_StartButton");
  EXPECT_EQ("Start", start->text());
  EXPECT_EQ(200, start->maximumWidth());
  EXPECT_EQ(11, start->font().pointSize());

  // Both boxes must hold a node; the focus computes the state again; the
  // workbench's selection changes nothing.
  EXPECT_FALSE(start->isEnabled());
  // An image alone must not enable Start, so this step is checked before the tractogram exists.
  auto image = harness.AddNode(vorn::ViewFixtures::Scalars({4, 3, 2}), "fa");
  auto imageBox = Control<QvornDataStorageComboBox>("m_ImageBox");
  imageBox->SetSelectedNode(image);
  EXPECT_FALSE(start->isEnabled());
  auto tracts = harness.AddNode(vorn::ViewFixtures::Bundle(), "tracts");
  EXPECT_EQ(1, imageBox->count()); // the tractogram is no image
  Control<QvornDataStorageComboBox>("m_TractBox")->SetSelectedNode(tracts);
  EXPECT_TRUE(start->isEnabled());
  harness.Select({tracts});
  EXPECT_TRUE(start->isEnabled());
  // The button is disabled by hand here, so it can only be enabled again if SetFocus really
  // computes the state from the two boxes.
  start->setEnabled(false);
  view->SetFocus();
  EXPECT_TRUE(start->isEnabled());
  // The peak and DWI kinds are listed too.
  harness.AddNode(vorn::ViewFixtures::Peaks({4, 3, 2}), "peaks");
  harness.AddNode(vorn::ViewFixtures::DwiFromTensor({4, 3, 2}), "dwi");
  // The three entries are "fa", "peaks" and "dwi"; the tractogram is still left out.
  EXPECT_EQ(3, imageBox->count());
  view->CreateQtPartControl(form); // a second form is never built
  // The two boxes are the one for the image and the one for the tractogram. A second setup would
  // have added two more and given four.
  EXPECT_EQ(2, form->findChildren<QvornDataStorageComboBox *>().size());
}

// Runs one fit per kind of image in the same view and checks the names, classes and order of the
// result nodes, that the input tractogram is hidden but unchanged, and that the results keep the
// kind of the image.
TEST_F(FiberFitView, EachImageKindGivesItsResultsBelowTheImage)
{
  struct Case
  {
    const char *what;
    vorn::Image::Pointer image;
    bool residuals;
    // Written as Children returns them, "name:class", in storage order. The fitted bundle comes
    // first; the images follow only when residuals are asked for.
    std::vector<std::string> children;
  };
  const Fixtures size{{6, 4, 1}};
  const std::vector<Case> cases{
      {"scalar image, no residuals",
       vorn::ViewFixtures::Scalars(size, itk::IOComponentEnum::SHORT),
       false,
       {"Fitted:FiberBundle"}},
      {"scalar image",
       vorn::ViewFixtures::Scalars(size, itk::IOComponentEnum::SHORT),
       true,
       {"Fitted:FiberBundle", "Fitted:Image", "Residual:Image"}},
      {"peak image",
       vorn::ViewFixtures::Peaks(size, {2, 0, 0}),
       true,
       {"Fitted:FiberBundle",
        "Fitted:PeakImage",
        "Residual:PeakImage",
        "Underexplained:PeakImage",
        "Overexplained:PeakImage"}},
      {"DWI", vorn::ViewFixtures::DwiFromTensor(size), true, {"Fitted:FiberBundle", "Fitted:Image", "Residual:Image"}},
  };
  Open();
  // Nodes of earlier rounds stay in the storage. They do not disturb later rounds, because the
  // results are looked up below the image node of the current round.
  for (const Case &c : cases)
  {
    auto input = vorn::ViewFixtures::Bundle(4, 6);
    // A known weight on every input fiber makes it visible below if the fit wrote its weights into
    // the input instead of into its result.
    input->SetFiberWeights(1);
    auto tracts = harness.AddNode(input, "tracts");
    auto image = harness.AddNode(c.image, "image");
    Fit(image, tracts, c.residuals);
    EXPECT_TRUE(harness.Dialogs().CallsOf("Information").isEmpty()) << c.what;
    EXPECT_EQ(c.children, Children(image)) << c.what;
    EXPECT_FALSE(Visible(tracts)) << c.what;
    for (unsigned int f = 0; f < 4; ++f)
      EXPECT_EQ(1.0f, input->GetFiberWeight(f)) << c.what; // the input is never changed

    auto children = harness.GetDataStorage()->GetDerivations(image, nullptr, true);
    // Element 0 is the fitted bundle in each case, in line with the expected lists above.
    auto *fitted = dynamic_cast<vorn::FiberBundle *>(children->GetElement(0)->GetData());
    ASSERT_NE(nullptr, fitted);
    ASSERT_EQ(4u, fitted->GetNumFibers());
    // The result has to be a separate object, with as many fibers as the input.
    EXPECT_NE(input.GetPointer(), fitted);
    if (!c.residuals)
      continue;
    // Element 1 is the fitted image, which exists only when residuals were switched on; the case
    // without them has left the loop already.
    auto *result = dynamic_cast<vorn::Image *>(children->GetElement(1)->GetData());
    ASSERT_NE(nullptr, result);
    EXPECT_EQ(c.image->GetDimension(0), result->GetDimension(0)) << c.what;
    if (std::string(c.what) == "scalar image")
    {
      // The input pixels are short, so this shows that the fitted image is not cut back to the
      // input's pixel type.
      EXPECT_EQ(itk::IOComponentEnum::DOUBLE, result->GetPixelType().GetComponentType());
    }
    if (std::string(c.what) == "DWI")
    {
      // The fitted image has to be usable as a DWI itself: it needs the reference b-value and as
      // many gradient directions as the input.
      ASSERT_TRUE(Helper::IsDiffusionWeightedImage(result));
      EXPECT_EQ(Helper::GetReferenceBValue(c.image), Helper::GetReferenceBValue(result));
      EXPECT_EQ(Helper::GetGradientContainer(c.image)->Size(), Helper::GetGradientContainer(result)->Size());
    }
  }
}

// Covers two ways in which a fit gives no result. Both have to end in exactly one message, an
// unchanged number of nodes and a tractogram that is still visible.
TEST_F(FiberFitView, FailuresAndEmptyTractogramsLeaveTheStorageConsistent)
{
  Open();
  // Fibers that cross no voxel with signal: the fit fails, the message shows,
  // nothing is added and the input stays visible.
  auto far = vorn::ViewFixtures::Bundle(2, 5);
  // Moves the fibers by 100 along each axis, far outside the 6 x 4 x 1 image, so that no fiber
  // point meets a voxel.
  far->TransformFibers(0, 0, 0, 100, 100, 100);
  auto tracts = harness.AddNode(far, "far");
  auto image = harness.AddNode(vorn::ViewFixtures::Scalars({6, 4, 1}), "image");
  // Taken after both inputs are added, so that any further node must come from the fit.
  const unsigned int before = harness.GetDataStorage()->GetAll()->Size();
  Fit(image, tracts, true);
  ASSERT_EQ(1, harness.Dialogs().CallsOf("Information").size());
  EXPECT_TRUE(harness.Dialogs().CallsOf("Information")[0].text.contains("No overlap"));
  EXPECT_EQ(before, harness.GetDataStorage()->GetAll()->Size());
  EXPECT_TRUE(Visible(tracts));

  // A tractogram without fibers: a message, nothing added, the input stays visible.
  auto empty = harness.AddNode(vorn::FiberBundle::New(nullptr), "empty");
  Fit(image, empty, true);
  // The recorder keeps earlier calls, so the message of this second fit is the one at index 1.
  ASSERT_EQ(2, harness.Dialogs().CallsOf("Information").size());
  EXPECT_EQ("No fibers in tractogram.", harness.Dialogs().CallsOf("Information")[1].text);
  // The one extra node is the empty tractogram added just above, not a result.
  EXPECT_EQ(before + 1, harness.GetDataStorage()->GetAll()->Size());
  EXPECT_TRUE(Visible(empty));
}

// Stops and restarts the activator by hand and watches the context address it reports: set after
// the start, zero after the stop, and set again after the second start.
TEST_F(FiberFitView, ActivatorKeepsTheContextFromStartToStop)
{
  QObject *activator =
      QPluginLoader(vorn::ViewTestHarness::PluginFolder() + "/liborg_vorn_gui_qt_rirovarorizedada_fiberfit.so")
          .instance();
  ASSERT_NE(nullptr, activator);
  auto *plugin = qobject_cast<ambrel::IPluginActivator *>(activator);
  ASSERT_NE(nullptr, plugin);
  // Calls the activator through its meta-object, so the test needs no declaration of its class.
  // The address stays 0 if the call cannot be made, which the first check would report.
  auto context = [activator]()
  {
    quintptr address = 0;
    QMetaObject::invokeMethod(activator, "ContextAddress", Q_RETURN_ARG(quintptr, address));
    return address;
  };
  const quintptr started = context();
  EXPECT_NE(0u, started); // the framework started the plug-in
  plugin->stop(reinterpret_cast<ambrel::PluginContext *>(started));
  EXPECT_EQ(0u, context());
  // Starting with the same context also puts the plug-in, which the other tests share, back into
  // its running state.
  plugin->start(reinterpret_cast<ambrel::PluginContext *>(started));
  EXPECT_EQ(started, context());
  EXPECT_TRUE(ambrel::ExtensionType::isRegistered(ClassName));
}

// Fits a peak image whose correct answer is known from its construction, without regularization,
// and compares the mean weights of the two crossing bundles.
TEST_F(FiberFitView, CrossingBundlesOfAPeakImageGetTheirWeightRatio)
{
  // A 12 x 12 x 1 grid of 1 mm: two fibers along x (rows y = 2, 3) of weight
  // 1 and two along y (columns x = 8, 9) of weight 2; each voxel's peaks are
  // the weighted lengths of the fibers through it.
  auto points = vtkSmartPointer<vtkPoints>::New();
  auto lines = vtkSmartPointer<vtkCellArray>::New();
  auto addFiber = [&](double x0, double y0, double x1, double y1)
  {
    std::vector<vtkIdType> ids;
    // Each fiber gets 25 points over 11.8 mm, about 0.49 mm apart, so no 1 mm voxel on its way is
    // skipped. The ends at -0.4 and 11.4 lie inside the outermost voxels, which reach from -0.5 to
    // 11.5.
    for (int i = 0; i <= 24; ++i)
      ids.push_back(points->InsertNextPoint(x0 + (x1 - x0) * i / 24.0, y0 + (y1 - y0) * i / 24.0, 0.0));
    lines->InsertNextCell(static_cast<vtkIdType>(ids.size()), ids.data());
  };
  // The order of these two loops fixes the fiber numbers used at the end: 0 and 1 run along x, 2
  // and 3 along y.
  for (double y : {2.0, 3.0})
    addFiber(-0.4, y, 11.4, y);
  for (double x : {8.0, 9.0})
    addFiber(x, -0.4, x, 11.4);
  auto poly = vtkSmartPointer<vtkPolyData>::New();
  poly->SetPoints(points);
  poly->SetLines(lines);
  auto bundle = vorn::FiberBundle::New(poly);

  using Peaks = itk::Image<float, 4>;
  auto itkPeaks = Peaks::New();
  // The fourth axis holds two peaks of three components each: 0 to 2 for the first, 3 to 5 for the
  // second.
  Peaks::SizeType size = {{12, 12, 1, 6}};
  itkPeaks->SetRegions(size);
  // Zero-fills the buffer, since the loop below sets only the components that carry signal.
  itkPeaks->Allocate(true);
  for (long i = 0; i < 12; ++i)
    for (long j = 0; j < 12; ++j)
    {
      // Component 0 is the x part of the first peak and component 4 the y part of the second.
      // Voxel (8, 2) lies on both bundles and gets (1, 0, 0) and (0, 2, 0); voxel (0, 2) gets only
      // the first.
      if (j == 2 || j == 3)
        itkPeaks->SetPixel({{i, j, 0, 0}}, 1.0f);
      if (i == 8 || i == 9)
        itkPeaks->SetPixel({{i, j, 0, 4}}, 2.0f);
    }
  // The cast writes into an existing PeakImage through a pointer to its base class, so the node
  // added below holds a peak image and not a plain one.
  auto peaks = vorn::PeakImage::New();
  itk::SmartPointer<vorn::Image> target = peaks.GetPointer();
  vorn::CastToVornImage(itkPeaks.GetPointer(), target);

  Open();
  auto tracts = harness.AddNode(bundle, "crossing");
  auto image = harness.AddNode(peaks, "peaks");
  // Regularization could pull the weights together or shrink them, which would blur the ratio that
  // is checked.
  Control<QComboBox>("m_ReguTypeBox")->setCurrentIndex(4); // "None"
  Fit(image, tracts, false);
  ASSERT_TRUE(harness.Dialogs().CallsOf("Information").isEmpty());
  auto children = harness.GetDataStorage()->GetDerivations(image, nullptr, true);
  ASSERT_EQ(1u, children->Size());
  auto *fitted = dynamic_cast<vorn::FiberBundle *>(children->GetElement(0)->GetData());
  ASSERT_NE(nullptr, fitted);
  // Averaging the two parallel fibers makes the check independent of how the fit shares the weight
  // between them.
  const double alongX = (fitted->GetFiberWeight(0) + fitted->GetFiberWeight(1)) / 2;
  const double alongY = (fitted->GetFiberWeight(2) + fitted->GetFiberWeight(3)) / 2;
  ASSERT_GT(alongX, 0.0);
  // Only the ratio is compared, not the scale of the weights: 2 / 1 = 2, with 1.9 to 2.1 accepted.
  EXPECT_NEAR(2.0, alongY / alongX, 0.1);
}

TEST_F(FiberFitView, EachListItemChoosesItsRegularization)
{
  // The index is not the value: the fit's log names the choice, under the plug-in's module.
  const std::vector<std::string> expected{"VOXEL_VARIANCE", "VARIANCE", "MSM", "LASSO", "NONE"};
  Open();
  auto image = harness.AddNode(vorn::ViewFixtures::Scalars({6, 4, 1}), "image");
  // Steps through the indices in the order of the names above, so index 2 has to log "MSM".
  for (int index = 0; index < 5; ++index)
  {
    auto tracts = harness.AddNode(vorn::ViewFixtures::Bundle(2, 6), "tracts");
    // The capture is made anew in each round and before the fit, so a record from an earlier
    // choice cannot satisfy the search.
    vorn::testing::CapturingLogBackend log;
    Control<QComboBox>("m_ReguTypeBox")->setCurrentIndex(index);
    Fit(image, tracts, false);
    bool found = false;
    for (const vorn::LogMessage &record : log.Records())
      if (record.message == "Regularization type: " + expected[index])
      {
        found = true;
        EXPECT_EQ("org_vorn_gui_qt_rirovarorizedada_fiberfit", record.moduleName);
      }
    // Without this check a fit that logged no choice at all would pass, since the comparison in
    // the loop runs only on a match.
    EXPECT_TRUE(found) << index;
  }
}
