// The host window with the controls plug-in: opening and saving files, the
// data manager and Window > Show View.
#include "QvornAbstractView.h"
#include "QvornDataManagerView.h"
#include "QvornDialogRecorder.h"
#include "QvornRenderWindowPart.h"
#include "QvornViewSite.h"
#include "QvornVtkOpenGLWidget.h"
#include "QvornWorkbenchWindow.h"
#include "vornViewFixtures.h"
#include "vornViewTestHarness.h"

#include "vornBaseRenderer.h"
#include "vornFiberBundle.h"
#include "vornPlanarCircle.h"
#include "vornIOUtil.h"
#include "vornPlaneGeometry.h"
#include "vornPositionEventFactory.h"
#include "vornRenderWindow.h"
#include "vornSliceNavigationController.h"
#include "vornStepper.h"
#include "vornTestRequireRendering.h"
#include "vornTestTemporaryDirectory.h"

#include <QDockWidget>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QStatusBar>
#include <QTreeWidget>
#include <QWheelEvent>
#include <QTest>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QStyle>
#include <QTreeWidgetItemIterator>
#include <QPushButton>
#include <QStatusBar>
#include <QTreeWidget>

#include <vtkCamera.h>
#include <vtkRenderer.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

TEST(WorkbenchHost, OpensFilesShowsKindsAndRefusesCorruptFiles)
{
  vorn::ViewTestHarness::EnsureApplication();
  vorn::testing::TemporaryDirectory folder;
  const QString dir = QString::fromStdString(folder.Path().string());
  using namespace vorn::ViewFixtures;
  vorn::IOUtil::Save(DwiFromTensor({{3, 3, 2}}), "DWI_NIFTI", (dir + "/scan.nii.gz").toStdString(), false, false);
  ASSERT_TRUE(QFile::exists(dir + "/scan.bvals") || QFile::exists(dir + "/scan.bval"));
  vorn::IOUtil::Save(Bundle(), (dir + "/tracts.fib").toStdString());
  vorn::IOUtil::Save(Tensors({{3, 3, 2}}), (dir + "/tensors.dti").toStdString());
  {
    QFile corrupt(dir + "/broken.fib");
    ASSERT_TRUE(corrupt.open(QIODevice::WriteOnly));
    corrupt.write("# vtk DataFile Version 3.0\nnot a tractogram\n");
  }

  QvornDialogRecorder dialogs;
  QvornWorkbenchWindow window;
  EXPECT_GE(window.LoadPlugins(vorn::ViewTestHarness::PluginFolder()), 1);
  for (const char *file : {"/scan.nii.gz", "/tracts.fib", "/tensors.dti"})
    EXPECT_TRUE(window.OpenFile(dir + file)) << file;
  EXPECT_TRUE(dialogs.calls.isEmpty());

  QTreeWidget *tree = window.GetDataManager()->GetTree();
  ASSERT_EQ(3, tree->topLevelItemCount());
  QStringList rows;
  for (int i = 0; i < 3; ++i)
  {
    rows << tree->topLevelItem(i)->text(0) + " " + tree->topLevelItem(i)->text(1);
    EXPECT_FALSE(tree->topLevelItem(i)->icon(0).isNull());
  }
  EXPECT_EQ((QStringList{"scan DiffusionImage", "tracts FiberBundle", "tensors TensorImage"}), rows);

  // A corrupt file: one message naming file and reason; nothing added.
  EXPECT_FALSE(window.OpenFile(dir + "/broken.fib"));
  ASSERT_EQ(1, dialogs.calls.size());
  EXPECT_EQ("Warning", dialogs.calls[0].kind);
  EXPECT_TRUE(dialogs.calls[0].text.startsWith("Could not open " + dir + "/broken.fib: ")) << dialogs.calls[0].text.toStdString();
  EXPECT_GT(dialogs.calls[0].text.size(), QString("Could not open " + dir + "/broken.fib: ").size());
  // The reason once, as a user reads it: no second "Cannot read", no reader or mime type.
  EXPECT_FALSE(dialogs.calls[0].text.contains("Cannot read")) << dialogs.calls[0].text.toStdString();
  EXPECT_FALSE(dialogs.calls[0].text.contains("reader")) << dialogs.calls[0].text.toStdString();
  EXPECT_FALSE(dialogs.calls[0].text.contains("application/")) << dialogs.calls[0].text.toStdString();
  EXPECT_EQ(3u, window.GetDataStorage()->GetAll()->size());

  // The data manager's multi-selection reaches the views; a view opens once.
  QvornAbstractView *view = window.ShowView("org.vorn.views.controlvisualizationpropertiesview");
  ASSERT_NE(nullptr, view);
  EXPECT_EQ(view, window.ShowView("org.vorn.views.controlvisualizationpropertiesview"));
  auto *dock = window.findChild<QDockWidget *>("org.vorn.views.controlvisualizationpropertiesview");
  ASSERT_NE(nullptr, dock);
  EXPECT_EQ("Visualization", dock->windowTitle()) << "the view's name, not its id";
  EXPECT_EQ(nullptr, window.ShowView("org.vorn.views.nosuchview"));
  tree->topLevelItem(1)->setSelected(true);
  tree->topLevelItem(2)->setSelected(true);
  EXPECT_EQ(2, window.GetSite()->GetDataManagerSelection().size());
  EXPECT_EQ(2, view->GetDataManagerSelection().size());

  // Save writes the node; a folder that does not exist is refused with a message.
  vorn::DataNode::Pointer tracts = window.GetSite()->GetDataManagerSelection()[0];
  EXPECT_TRUE(window.SaveNode(tracts, dir + "/copy.fib"));
  EXPECT_TRUE(QFile::exists(dir + "/copy.fib"));
  EXPECT_FALSE(window.SaveNode(tracts, dir + "/missing/copy.fib"));
  EXPECT_EQ(2, dialogs.calls.size());

  // Remove takes the selected nodes out of the storage and the tree.
  window.GetDataManager()->findChild<QPushButton *>("RemoveButton")->click();
  EXPECT_EQ(1u, window.GetDataStorage()->GetAll()->size());
  EXPECT_EQ(1, tree->topLevelItemCount());
  EXPECT_TRUE(window.GetSite()->GetDataManagerSelection().isEmpty());
  EXPECT_TRUE(window.OpenPerspective("org.vorn.perspectives.segmentation"));
  EXPECT_FALSE(window.OpenPerspective("org.vorn.perspectives.none"));

  // A long name does not widen the tree: it is cut in the middle, whole in the tooltip.
  const QString longName = "tracts_of_the_left_arcuate_fasciculus_after_outlier_filtering_by_tract_density";
  ASSERT_TRUE(QFile::copy(dir + "/copy.fib", dir + "/" + longName + ".fib"));
  const int width = tree->columnWidth(0) + tree->columnWidth(1);
  ASSERT_TRUE(window.OpenFile(dir + "/" + longName + ".fib"));
  EXPECT_EQ(width, tree->columnWidth(0) + tree->columnWidth(1));
  EXPECT_EQ(Qt::ElideMiddle, tree->textElideMode());
  EXPECT_EQ(longName, tree->topLevelItem(tree->topLevelItemCount() - 1)->toolTip(0));
}

namespace
{
  // Set in the process a rendering case starts to run itself on the display.
  constexpr char RerunOnDisplay[] = "VORN_HOST_TEST_ON_DISPLAY";

  /** A rendering case on an application that cannot draw: one made offscreen
   *  (by QT_QPA_PLATFORM, or by an earlier case of this process; Qt keeps the
   *  platform the application was made with) runs the case once more in a
   *  process of its own on the display and passes on its outcome. Where there
   *  is no display to run on, the case skips, or fails where rendering is
   *  required: it must render or fail then, never skip. */
  void RerunOnTheDisplay()
  {
    const QString name = QString("%1.%2").arg(::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name(),
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    const std::string why = "no OpenGL on platform " + QGuiApplication::platformName().toStdString();
    if (qEnvironmentVariableIsSet(RerunOnDisplay) || qEnvironmentVariableIsEmpty("DISPLAY"))
    {
      if (vorn::test::RenderingRequired())
        FAIL() << "Rendering is required (VORN_REQUIRE_RENDERING) but not available: " << why;
      GTEST_SKIP() << why;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert(RerunOnDisplay, "1");
    environment.remove("GTEST_TOTAL_SHARDS");
    environment.remove("GTEST_SHARD_INDEX");
    environment.remove("GTEST_BRIEF");
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=" + name});
    const bool finished = process.waitForFinished(120000);
    const QString output = QString::fromLocal8Bit(process.readAll());
    ASSERT_TRUE(finished) << name.toStdString() << " on the display did not finish:\n" << output.toStdString();
    ASSERT_EQ(QProcess::NormalExit, process.exitStatus()) << output.toStdString();
    ASSERT_EQ(0, process.exitCode()) << name.toStdString() << " on the display:\n" << output.toStdString();
    if (output.contains("[  SKIPPED ] " + name))
      GTEST_SKIP() << "on the display: " << why;
    EXPECT_TRUE(output.contains("[       OK ] " + name)) << "the case did not run:\n" << output.toStdString();
  }
} // namespace

TEST(WorkbenchHost, ATractogramShowsItsColoursInThe3dWindow)
{
  if (qEnvironmentVariableIsSet("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "xcb");
  vorn::ViewTestHarness::EnsureApplication();
  if (!QvornVtkOpenGLWidget::IsOpenGLAvailable())
    return RerunOnTheDisplay();
  QvornWorkbenchWindow window;
  auto bundle = vorn::ViewFixtures::Bundle(5, 20);
  bundle->SetFiberColors(255, 0, 0, 255);
  auto node = vorn::DataNode::New();
  node->SetData(bundle);
  node->SetName("bundle");
  window.GetDataStorage()->Add(node);
  window.GetRenderWindowPart()->Fit();
  window.resize(800, 700);
  window.show();
  QTest::qWait(100);
  window.GetRenderWindowPart()->RequestUpdate(0);
  for (int i = 0; i < 10; ++i)
  {
    window.GetRenderWindowPart()->ExecutePendingRequests();
    QTest::qWait(30);
  }
  const QImage image = window.GetRenderWindowPart()->GetWidget("3d")->grabFramebuffer();
  ASSERT_FALSE(image.isNull());
  int red = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
    {
      const QColor colour = image.pixelColor(x, y);
      if (colour.red() > 100 && colour.green() < 60 && colour.blue() < 60)
        ++red;
    }
  EXPECT_GT(red, 20) << "the fibers' colour";
}

TEST(WorkbenchHost, MouseAndWheelGoThroughTheDisplayInteraction)
{
  vorn::ViewTestHarness::EnsureApplication();
  QvornWorkbenchWindow window;
  auto node = vorn::DataNode::New();
  node->SetData(vorn::ViewFixtures::Scalars({{10, 10, 10}}));
  window.GetDataStorage()->Add(node);
  QvornRenderWindowPart *part = window.GetRenderWindowPart();
  part->Fit();
  auto slice = [part](const char *id)
  { return part->GetRenderWindow(id)->GetSliceNavigationController()->GetStepper()->GetPos(); };
  int changes = 0;
  part->AddSliceChangedListener([&changes]() { ++changes; });
  const unsigned int axial = slice("axial"), sagittal = slice("sagittal"), coronal = slice("coronal");

  // A left click in the axial window moves the other windows' slices and the crosshair to the point.
  QvornVtkOpenGLWidget *widget = part->GetWidget("axial");
  widget->resize(300, 300);
  const QPointF click(40, 260);
  const vorn::Point3D target = vorn::PositionEventFactory::GetWorldPosition(
    part->GetRenderWindow("axial")->GetRenderer(), widget->ToDisplayPoint(click));
  QMouseEvent press(QEvent::MouseButtonPress, click, widget->mapToGlobal(click), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(widget, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, click, widget->mapToGlobal(click), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QCoreApplication::sendEvent(widget, &release);
  EXPECT_EQ(axial, slice("axial"));
  EXPECT_NE(sagittal, slice("sagittal"));
  EXPECT_NE(coronal, slice("coronal"));
  EXPECT_GE(changes, 1);
  const vorn::Point3D crosshair = part->GetSelectedPosition();
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(target[i], crosshair[i], 1e-9);
  for (const char *id : {"sagittal", "coronal"})
    EXPECT_LE(std::abs(part->GetRenderWindow(id)->GetSliceNavigationController()->GetCurrentPlaneGeometry()->SignedDistance(
                target)),
              0.5 + 1e-6)
      << id;

  // The wheel steps the axial slice by one and back; the crosshair stays on
  // the slice, and the status bar's readout follows the point under the pointer.
  changes = 0;
  QStringList readouts;
  for (int delta : {120, -120})
  {
    QWheelEvent wheel(QPointF(150, 150), widget->mapToGlobal(QPointF(150, 150)), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(widget, &wheel);
    readouts << window.statusBar()->currentMessage();
    EXPECT_EQ(part->DescribePoint(0, widget->ToDisplayPoint(QPointF(150, 150))), readouts.back());
    EXPECT_EQ(delta > 0 ? 1u : 0u, std::max(slice("axial"), axial) - std::min(slice("axial"), axial));
    EXPECT_NEAR(0,
                part->GetRenderWindow("axial")->GetSliceNavigationController()->GetCurrentPlaneGeometry()->SignedDistance(
                  part->GetSelectedPosition()),
                1e-6);
  }
  EXPECT_EQ(2, changes);
  ASSERT_EQ(2, readouts.size());
  EXPECT_TRUE(readouts[0].contains("Index:")) << readouts[0].toStdString();
  EXPECT_NE(readouts[0], readouts[1]);

  // Hiding the image in the data manager takes its value out of the readout
  // at once, with the pointer still; showing it brings the value back, and
  // so do adding and removing a node.
  auto settled = [&window]()
  {
    for (int i = 0; i < 5; ++i)
      QCoreApplication::processEvents();
    return window.statusBar()->currentMessage();
  };
  QTreeWidgetItem *item = window.GetDataManager()->GetTree()->topLevelItem(0);
  ASSERT_NE(nullptr, item);
  item->setCheckState(0, Qt::Unchecked);
  EXPECT_FALSE(settled().contains("Index:")) << window.statusBar()->currentMessage().toStdString();
  item->setCheckState(0, Qt::Checked);
  EXPECT_EQ(readouts[1], settled());
  item->setCheckState(0, Qt::Unchecked);
  settled();
  auto another = vorn::DataNode::New();
  another->SetData(vorn::ViewFixtures::Scalars({{10, 10, 10}}));
  window.GetDataStorage()->Add(another);
  EXPECT_TRUE(settled().contains("Index:")) << "the added image's value";
  window.GetDataStorage()->Remove(another);
  EXPECT_FALSE(settled().contains("Index:")) << window.statusBar()->currentMessage().toStdString();

  // A left drag in the 3-D window turns its camera.
  QvornVtkOpenGLWidget *widget3d = part->GetWidget("3d");
  widget3d->resize(300, 300);
  vtkCamera *camera = part->GetRenderWindow("3d")->GetRenderer()->GetVtkRenderer()->GetActiveCamera();
  double before[3];
  camera->GetDirectionOfProjection(before);
  QMouseEvent down(QEvent::MouseButtonPress, QPointF(100, 100), widget3d->mapToGlobal(QPointF(100, 100)), Qt::LeftButton,
                   Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(widget3d, &down);
  QMouseEvent drag(QEvent::MouseMove, QPointF(160, 100), widget3d->mapToGlobal(QPointF(160, 100)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(widget3d, &drag);
  double after[3];
  camera->GetDirectionOfProjection(after);
  EXPECT_LT(before[0] * after[0] + before[1] * after[1] + before[2] * after[2], 0.99);
}

TEST(WorkbenchHost, TheReadoutNamesTheKindAndShowsATensorWhole)
{
  vorn::ViewTestHarness::EnsureApplication();
  QvornWorkbenchWindow window;
  ASSERT_GE(window.LoadPlugins(vorn::ViewTestHarness::PluginFolder()), 1); // the node descriptors
  // A DWI and its tensors share the name, as they do when made in the workbench.
  auto dwi = vorn::DataNode::New();
  dwi->SetData(vorn::ViewFixtures::DwiFromTensor({{6, 6, 6}}));
  dwi->SetName("phantom");
  auto tensors = vorn::DataNode::New();
  tensors->SetData(vorn::ViewFixtures::Tensors({{6, 6, 6}}, {{1.7e-3f, 0, 0, 0.3e-3f, 0, 0.2e-3f}}));
  tensors->SetName("phantom");
  window.GetDataStorage()->Add(dwi);
  window.GetDataStorage()->Add(tensors);
  QvornRenderWindowPart *part = window.GetRenderWindowPart();
  part->Fit();
  QvornVtkOpenGLWidget *widget = part->GetWidget("axial");
  widget->resize(300, 300);
  const QString onTensors = part->DescribePoint(0, widget->ToDisplayPoint(QPointF(150, 150)));
  EXPECT_TRUE(onTensors.contains("Tensor (xx, xy, xz, yy, yz, zz): 0.0017, 0, 0, 0.0003, 0, 0.0002  (phantom, tensor)"))
    << onTensors.toStdString();
  tensors->SetVisibility(false);
  const QString onDwi = part->DescribePoint(0, widget->ToDisplayPoint(QPointF(150, 150)));
  EXPECT_TRUE(onDwi.contains("  Value: 1000  (phantom, DWI)")) << onDwi.toStdString();
}

TEST(WorkbenchHost, SafeFileNamesAreOfferedForNodesWithAnyName)
{
  const std::pair<QString, QString> cases[] = {
    {"tracts*", "tracts_"},
    {"a/b\\c:d?e\"f'g<h>i|j", "a_b_c_d_e_f_g_h_i_j"},
    {"tab\there", "tab_here"},
    {" .hidden. ", "hidden"},
    {"..", "unnamed"},
    {"", "unnamed"},
    {"FA (left) \u00fc-1.2", "FA (left) \u00fc-1.2"},
  };
  for (const auto &[name, expected] : cases)
    EXPECT_EQ(expected, QvornWorkbenchWindow::SafeFileName(name)) << name.toStdString();
}

TEST(WorkbenchHost, SavingOffersTheNodesOwnFileTypeFirst)
{
  vorn::ViewTestHarness::EnsureApplication();
  QvornDialogRecorder dialogs;
  QvornWorkbenchWindow window;
  EXPECT_GE(window.LoadPlugins(vorn::ViewTestHarness::PluginFolder()), 1);
  using namespace vorn::ViewFixtures;
  const std::pair<vorn::BaseData::Pointer, QString> cases[] = {
    {Tensors({{2, 2, 2}}).GetPointer(), "*.dti"},
    {Odfs({{2, 2, 2}}).GetPointer(), "*.odf"},
    {Bundle().GetPointer(), "*.fib"},
    {DwiFromTensor({{2, 2, 2}}).GetPointer(), "*.nrrd"},
  };
  for (const auto &[data, extension] : cases)
  {
    auto node = vorn::DataNode::New();
    node->SetData(data);
    node->SetName("result*");
    dialogs.calls.clear();
    EXPECT_FALSE(window.SaveNodeAs(node)); // the dialog is cancelled
    ASSERT_EQ(1, dialogs.calls.size());
    const QString first = dialogs.calls[0].filter.section(";;", 0, 0);
    EXPECT_TRUE(first.contains(extension)) << data->GetNameOfClass() << ": " << dialogs.calls[0].filter.toStdString();
    EXPECT_EQ("result_", dialogs.calls[0].text);
  }
}

TEST(WorkbenchHost, SavingShAndPeakImagesWritesTheFirstNameOfTheirTypeAndReadsBack)
{
  // SH images go to NIfTI first (the coefficients MRtrix3 reads), peaks to
  // NRRD; the toolkit's own .shi and .peak names stay in the same filter
  // and are kept as given.
  vorn::ViewTestHarness::EnsureApplication();
  vorn::testing::TemporaryDirectory folder;
  const QString dir = QString::fromStdString(folder.Path().string());
  QvornDialogRecorder dialogs;
  QvornWorkbenchWindow window;
  EXPECT_GE(window.LoadPlugins(vorn::ViewTestHarness::PluginFolder()), 1);
  using namespace vorn::ViewFixtures;
  struct Case
  {
    vorn::BaseData::Pointer data;
    QString filter, answer, written;
  };
  const Case cases[] = {
    {ShCoefficients({{2, 2, 2}}).GetPointer(), "SH Image (*.nii.gz *.nii *.nrrd *.shi)", "sh", "sh.nii.gz"},
    {ShCoefficients({{2, 2, 2}}).GetPointer(), "SH Image (*.nii.gz *.nii *.nrrd *.shi)", "own.shi", "own.shi"},
    {Peaks({{2, 2, 2}}).GetPointer(), "Peak Image (*.nrrd *.nii *.nii.gz *.peak)", "peaks", "peaks.nrrd"},
    {Peaks({{2, 2, 2}}).GetPointer(), "Peak Image (*.nrrd *.nii *.nii.gz *.peak)", "own.peak", "own.peak"},
  };
  for (const Case &c : cases)
  {
    auto node = vorn::DataNode::New();
    node->SetData(c.data);
    node->SetName("result");
    dialogs.calls.clear();
    dialogs.pathAnswers << dir + "/" + c.answer;
    ASSERT_TRUE(window.SaveNodeAs(node)) << c.answer.toStdString();
    ASSERT_EQ(1, dialogs.CallsOf("SaveFile").size());
    EXPECT_EQ(c.filter, dialogs.CallsOf("SaveFile")[0].filter.section(";;", 0, 0)) << c.answer.toStdString();
    const std::string written = (dir + "/" + c.written).toStdString();
    ASSERT_TRUE(QFile::exists(dir + "/" + c.written)) << written;
    const std::vector<vorn::BaseData::Pointer> read = vorn::IOUtil::Load(written);
    ASSERT_EQ(1u, read.size()) << written;
    EXPECT_STREQ(c.data->GetNameOfClass(), read[0]->GetNameOfClass()) << written;
  }
}

TEST(WorkbenchHost, TheKindColumnShowsItsKindsWholeBesideLongNames)
{
  vorn::ViewTestHarness::EnsureApplication();
  QvornWorkbenchWindow window; // the plug-ins' kinds
  EXPECT_GE(window.LoadPlugins(vorn::ViewTestHarness::PluginFolder()), 1);
  // A data manager as wide as the host's dock starts (the render windows'
  // OpenGL widgets are not shown offscreen).
  QvornDataManagerView manager(window.GetSite());
  manager.resize(260, 400);
  manager.show();
  QCoreApplication::processEvents();
  using namespace vorn::ViewFixtures;
  const vorn::BaseData::Pointer data[] = {DwiFromTensor({{2, 2, 2}}).GetPointer(), Tensors({{2, 2, 2}}).GetPointer(),
                                          ShCoefficients({{2, 2, 2}}).GetPointer(), Bundle().GetPointer()};
  for (const auto &d : data)
  {
    auto node = vorn::DataNode::New();
    node->SetData(d);
    node->SetName("subject01_dwi_denoised_motion_corrected_" + std::string(d->GetNameOfClass()));
    window.GetDataStorage()->Add(node);
  }
  QCoreApplication::processEvents();
  QTreeWidget *tree = manager.GetTree();
  const int panel = tree->viewport()->width();
  ASSERT_GT(panel, 0);
  // An item's text is cut where it lacks its width plus the style's margin on both sides.
  const int margins = 2 * (tree->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tree) + 1);
  for (QTreeWidgetItemIterator it(tree); *it != nullptr; ++it)
  {
    QFont font = tree->font();
    font.setItalic((*it)->font(1).italic());
    EXPECT_GE(tree->columnWidth(1), QFontMetrics(font).horizontalAdvance((*it)->text(1)) + margins)
      << (*it)->text(1).toStdString() << " in " << tree->columnWidth(1) << " of " << panel;
  }
  EXPECT_EQ(panel, tree->columnWidth(0) + tree->columnWidth(1)) << "the names take the rest";
  EXPECT_LT(tree->columnWidth(0), QFontMetrics(tree->font()).horizontalAdvance(tree->topLevelItem(0)->text(0)))
    << "these names are cut (whole in the tooltip)";
}

TEST(WorkbenchHost, ClosingAsksOnlyForDataMadeOrChangedAndNotSaved)
{
  vorn::ViewTestHarness::EnsureApplication();
  vorn::testing::TemporaryDirectory folder;
  const QString dir = QString::fromStdString(folder.Path().string());
  vorn::IOUtil::Save(vorn::ViewFixtures::Bundle(), (dir + "/tracts.fib").toStdString());
  vorn::IOUtil::Save(vorn::ViewFixtures::Scalars({{4, 4, 3}}), (dir + "/fa.nrrd").toStdString());

  QvornDialogRecorder dialogs;
  QvornWorkbenchWindow window;
  ASSERT_TRUE(window.OpenFile(dir + "/tracts.fib"));
  ASSERT_TRUE(window.OpenFile(dir + "/fa.nrrd"));

  // Loaded and unchanged: no question.
  EXPECT_TRUE(window.GetUnsavedNodes().isEmpty());
  EXPECT_TRUE(window.ConfirmClose());
  EXPECT_TRUE(dialogs.CallsOf("Question").isEmpty());

  // A result made here (its name unsafe for a file) and a loaded node changed in place.
  auto made = vorn::DataNode::New();
  made->SetData(vorn::ViewFixtures::Bundle(3));
  made->SetName("tracts*");
  window.GetDataStorage()->Add(made);
  vorn::DataNode::Pointer loaded = window.GetDataStorage()->GetNamedNode("tracts");
  ASSERT_TRUE(loaded);
  dynamic_cast<vorn::FiberBundle *>(loaded->GetData())->ResampleToNumPoints(3);
  EXPECT_EQ((QList<vorn::DataNode::Pointer>{loaded, made}), window.GetUnsavedNodes());

  // Cancel keeps the window open; the question names both nodes.
  dialogs.questionAnswers << QMessageBox::Cancel;
  EXPECT_FALSE(window.close());
  ASSERT_EQ(1, dialogs.CallsOf("Question").size());
  EXPECT_TRUE(dialogs.CallsOf("Question")[0].text.contains("tracts*"));

  // Save All with the first file dialog cancelled: still open, nothing written.
  dialogs.questionAnswers << QMessageBox::SaveAll;
  EXPECT_FALSE(window.ConfirmClose());

  // Save All: one file dialog a node, offering safe names; then closing asks no more.
  dialogs.calls.clear();
  dialogs.questionAnswers << QMessageBox::SaveAll;
  dialogs.pathAnswers << dir + "/resampled.fib" << dir + "/extracted.fib";
  EXPECT_TRUE(window.ConfirmClose());
  const auto saves = dialogs.CallsOf("SaveFile");
  ASSERT_EQ(2, saves.size());
  EXPECT_EQ("tracts", saves[0].text);
  EXPECT_EQ("tracts_", saves[1].text) << "the node keeps its name; the file name offered has no \"*\"";
  EXPECT_EQ("tracts*", made->GetName());
  EXPECT_TRUE(QFile::exists(dir + "/extracted.fib"));
  EXPECT_TRUE(window.GetUnsavedNodes().isEmpty());
  dialogs.calls.clear();
  EXPECT_TRUE(window.close());
  EXPECT_TRUE(dialogs.CallsOf("Question").isEmpty());

  // Discard closes without saving. A drawn ROI counts as made here.
  QvornWorkbenchWindow other;
  auto roi = vorn::DataNode::New();
  roi->SetData(vorn::PlanarCircle::New());
  other.GetDataStorage()->Add(roi);
  EXPECT_EQ(QList<vorn::DataNode::Pointer>{roi}, other.GetUnsavedNodes());
  dialogs.questionAnswers << QMessageBox::Discard;
  EXPECT_TRUE(other.ConfirmClose());
  EXPECT_EQ(1, dialogs.CallsOf("Question").size());
}

TEST(WorkbenchHost, FilesOpenedTogetherFirstAreFramedTogether)
{
  vorn::ViewTestHarness::EnsureApplication();
  vorn::testing::TemporaryDirectory folder;
  const QString dir = QString::fromStdString(folder.Path().string());
  auto small = vorn::ViewFixtures::Scalars({{4, 4, 4}});
  auto large = vorn::ViewFixtures::Scalars({{20, 10, 6}});
  vorn::Point3D origin;
  origin[0] = 30.0, origin[1] = -12.0, origin[2] = 8.0;
  large->GetGeometry(0)->SetOrigin(origin);
  vorn::IOUtil::Save(small, (dir + "/small.nrrd").toStdString());
  vorn::IOUtil::Save(large, (dir + "/large.nrrd").toStdString());

  QvornDialogRecorder dialogs;
  QvornWorkbenchWindow window;
  EXPECT_EQ(2, window.OpenFiles({dir + "/small.nrrd", dir + "/missing.nrrd", dir + "/large.nrrd"}));
  const vorn::TimeGeometry::Pointer box = window.GetDataStorage()->ComputeBoundingGeometry3D();
  const vorn::Point3D centre = box->GetGeometryForTimeStep(0)->GetCenter();
  EXPECT_LT(window.GetRenderWindowPart()->GetCrosshair().EuclideanDistanceTo(centre), 1e-6)
    << "the crosshair on the middle of both, not of the first file";
  EXPECT_EQ(1, dialogs.CallsOf("Warning").size()) << "the missing file";
}

TEST(WorkbenchHost, RemoveTakesOnlyTheSelectedAndAsksForUnsavedOnes)
{
  vorn::ViewTestHarness::EnsureApplication();
  vorn::testing::TemporaryDirectory folder;
  const QString dir = QString::fromStdString(folder.Path().string());
  vorn::IOUtil::Save(vorn::ViewFixtures::Scalars({{4, 4, 3}}), (dir + "/fa.nrrd").toStdString());
  QvornDialogRecorder dialogs;
  QvornWorkbenchWindow window;
  ASSERT_TRUE(window.OpenFile(dir + "/fa.nrrd"));
  const vorn::DataNode::Pointer fa = window.GetDataStorage()->GetNamedNode("fa");
  auto made = vorn::DataNode::New();
  made->SetData(vorn::ViewFixtures::Bundle(3));
  made->SetName("tracts*");
  window.GetDataStorage()->Add(made);
  auto roi = vorn::DataNode::New();
  roi->SetData(vorn::PlanarCircle::New());
  roi->SetName("Circle1");
  window.GetDataStorage()->Add(roi);
  QvornDataManagerView *manager = window.GetDataManager();
  auto *remove = manager->findChild<QPushButton *>("RemoveButton");
  ASSERT_TRUE(fa && remove);

  // A circle ROI's kind is its figure's.
  const QList<QTreeWidgetItem *> circles = manager->GetTree()->findItems("Circle1", Qt::MatchExactly | Qt::MatchRecursive);
  ASSERT_EQ(1, circles.size());
  EXPECT_EQ("PlanarCircle", circles[0]->text(1));

  // Unsaved: the question names the node; Cancel keeps it, and so does a
  // cancelled save.
  manager->SelectNodes({made});
  dialogs.questionAnswers << QMessageBox::Cancel;
  remove->click();
  ASSERT_EQ(1, dialogs.CallsOf("Question").size());
  const QString question = dialogs.CallsOf("Question")[0].text;
  EXPECT_TRUE(question.startsWith("Remove 1 data node?\n  tracts*\n")) << question.toStdString();
  EXPECT_TRUE(question.contains("1 data node made or changed here has not been saved")) << question.toStdString();
  EXPECT_TRUE(window.GetDataStorage()->Exists(made));
  dialogs.questionAnswers << QMessageBox::SaveAll;
  remove->click();
  EXPECT_TRUE(window.GetDataStorage()->Exists(made));

  // Discard removes the selected nodes and nothing else; the saved one is
  // named in the question too.
  dialogs.calls.clear();
  manager->SelectNodes({made, fa});
  dialogs.questionAnswers << QMessageBox::Discard;
  remove->click();
  ASSERT_EQ(1, dialogs.CallsOf("Question").size());
  EXPECT_TRUE(dialogs.CallsOf("Question")[0].text.contains("  fa\n"));
  EXPECT_FALSE(window.GetDataStorage()->Exists(made));
  EXPECT_FALSE(window.GetDataStorage()->Exists(fa));
  EXPECT_TRUE(window.GetDataStorage()->Exists(roi));

  // Saved (or nothing a file could keep): no question; the status bar names what went.
  ASSERT_TRUE(window.OpenFile(dir + "/fa.nrrd"));
  const vorn::DataNode::Pointer again = window.GetDataStorage()->GetNamedNode("fa");
  dialogs.calls.clear();
  manager->SelectNodes({again});
  remove->click();
  EXPECT_TRUE(dialogs.CallsOf("Question").isEmpty());
  EXPECT_FALSE(window.GetDataStorage()->Exists(again));
  EXPECT_EQ("Removed \"fa\"", window.statusBar()->currentMessage());
  EXPECT_TRUE(window.GetDataStorage()->Exists(roi));
}

TEST(WorkbenchHost, TheOpenDialogListsTheReadersTypes)
{
  vorn::ViewTestHarness::EnsureApplication();
  QvornDialogRecorder dialogs;
  QvornWorkbenchWindow window;
  window.OnFileOpen(); // answered with no file
  ASSERT_EQ(1, dialogs.CallsOf("OpenFiles").size());
  const QStringList filters = dialogs.CallsOf("OpenFiles")[0].filter.split(";;");
  ASSERT_GE(filters.size(), 4) << filters.join(" | ").toStdString();
  // All readable types first, then one filter a format, any file last.
  EXPECT_TRUE(filters.front().startsWith("All readable files (")) << filters.front().toStdString();
  for (const char *extension : {"*.nrrd", "*.nii.gz", "*.dti", "*.odf", "*.fib"})
  {
    EXPECT_TRUE(filters.front().contains(extension)) << extension;
    const int formats = static_cast<int>(std::count_if(filters.begin() + 1, filters.end() - 1,
                                                       [extension](const QString &f) { return f.contains(extension); }));
    EXPECT_GE(formats, 1) << extension;
  }
  EXPECT_EQ("All Files (*)", filters.back());
  // Every format of DWIs is named as such, with its own extensions; no
  // filter is labelled with a mime type's short note.
  for (const char *filter : {"Diffusion Weighted Images, NRRD (*.dwi *.nrrd *.nhdr)",
                             "Diffusion Weighted Images, NIfTI (*.nii.gz *.nii)", "Diffusion Weighted Images, DICOM (*.",
                             "NIfTI image (*.nii.gz *.nii)"})
    EXPECT_EQ(1, std::count_if(filters.begin(), filters.end(), [filter](const QString &f) { return f.startsWith(filter); }))
      << filter << " in " << filters.join(" | ").toStdString();
  for (const QString &f : filters)
    EXPECT_TRUE(f.front().isUpper()) << f.toStdString();
}
