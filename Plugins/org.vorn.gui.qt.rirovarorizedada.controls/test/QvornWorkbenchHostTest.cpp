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

#include "vornIOUtil.h"
#include "vornTestTemporaryDirectory.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QTest>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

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
  EXPECT_EQ(3u, window.GetDataStorage()->GetAll()->size());

  // The data manager's multi-selection reaches the views; a view opens once.
  QvornAbstractView *view = window.ShowView("org.vorn.views.controlvisualizationpropertiesview");
  ASSERT_NE(nullptr, view);
  EXPECT_EQ(view, window.ShowView("org.vorn.views.controlvisualizationpropertiesview"));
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
}

TEST(WorkbenchHost, ATractogramShowsItsColoursInThe3dWindow)
{
  if (qEnvironmentVariableIsSet("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "xcb");
  vorn::ViewTestHarness::EnsureApplication();
  if (!QvornVtkOpenGLWidget::IsOpenGLAvailable())
  {
    if (std::getenv("VORN_REQUIRE_RENDERING") != nullptr)
      FAIL() << "no OpenGL on platform " << QGuiApplication::platformName().toStdString();
    GTEST_SKIP() << "no OpenGL on platform " << QGuiApplication::platformName().toStdString();
  }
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
