// Walks through the workbench as a new user would, offscreen: open a DWI,
// reconstruct, track or extract peaks with the views' defaults. No dialog
// may open on the way.
#include "QvornAbstractView.h"
#include "QvornDataManagerView.h"
#include "QvornDialogRecorder.h"
#include "QvornWorkbenchWindow.h"
#include "vornUserMessageScan.h"
#include "vornViewFixtures.h"
#include "vornViewTestHarness.h"

#include "vornFiberBundle.h"
#include "vornIOUtil.h"
#include "vornMapper.h"
#include "vornPeakImage.h"
#include "vornShImage.h"
#include "vornTensorImage.h"

#include <QAbstractButton>
#include <QDir>
#include <QDockWidget>
#include <QMenuBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include <vtkPolyData.h>

#include <gtest/gtest.h>

namespace
{
  // The initialiser of a namespace-scope variable runs Install() before any test body starts.
  const bool scanned = vorn::UserMessageScan::Install();

  // GoogleTest builds a new fixture object for each test, so no test sees the nodes, files or
  // recorded dialogs of another.
  class WorkbenchWalk : public ::testing::Test
  {
  protected:
    void SetUp() override
    {
      vorn::ViewTestHarness::EnsureApplication();
      window = std::make_unique<QvornWorkbenchWindow>();
      // A failed ASSERT in SetUp skips the test body, but TearDown still runs.
      ASSERT_GE(window->LoadPlugins(vorn::ViewTestHarness::PluginFolder()), 3);
      window->resize(1280, 800);
      ASSERT_TRUE(folder.isValid());
    }
    // Checked after every test: a recorded dialog fails the walk even if each step gave its
    // result.
    void TearDown() override { EXPECT_TRUE(dialogs.calls.isEmpty()) << Dialogs().toStdString(); }

    QString Dialogs() const
    {
      QStringList texts;
      for (const auto &call : dialogs.calls)
        texts << call.kind + " " + call.title + ": " + call.text;
      return texts.join("\n");
    }

    /** The first node whose data is a T, or null. */
    template <class T>
    vorn::DataNode::Pointer FindNode() const
    {
      // Nodes without data are skipped too, since dynamic_cast of a null pointer gives null. With
      // several matches the storage's order decides.
      const auto all = window->GetDataStorage()->GetAll();
      for (const auto &node : *all)
        if (dynamic_cast<T *>(node->GetData()) != nullptr)
          return node;
      return nullptr;
    }

    /** Opens the view and clicks its button, as a user would. */
    void Click(const QString &viewId, const char *button)
    {
      // A failed ASSERT leaves only Click, not the calling test. The tests therefore assert on the
      // node that the click should have produced.
      QvornAbstractView *view = window->ShowView(viewId);
      ASSERT_NE(nullptr, view) << viewId.toStdString();
      auto *dock = window->findChild<QDockWidget *>(viewId);
      ASSERT_NE(nullptr, dock);
      auto *widget = dock->findChild<QAbstractButton *>(button);
      ASSERT_NE(nullptr, widget) << button;
      // click() does nothing on a disabled button, so without this check the failure would only
      // show later as a missing result.
      ASSERT_TRUE(widget->isEnabled()) << button << " " << Dialogs().toStdString();
      widget->click();
    }

    // Saves and opens a noise-free DWI with one b = 0 volume. A `spread` of 0 gives the six fixed
    // directions, 30 gives thirty. The strongest diffusion is along x, the long axis of the 30 x 5
    // x 5 grid, which leaves room for streamlines.
    QString OpenDwi(unsigned int spread)
    {
      const QString path = folder.filePath("dwi.nii.gz");
      vorn::IOUtil::Save(vorn::ViewFixtures::DwiFromTensor({{30, 5, 5}}, {{1.7e-3f, 0, 0, 0.3e-3f, 0, 0.3e-3f}}, false, 1, spread),
                         "DWI_NIFTI", path.toStdString(), false, false);
      // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
      EXPECT_TRUE(window->OpenFile(path));
      return path;
    }

    QvornDialogRecorder dialogs;
    QTemporaryDir folder;
    // Declared last, so the window is destroyed first, while the folder and the dialog recorder
    // still exist.
    std::unique_ptr<QvornWorkbenchWindow> window;
  };
} // namespace

TEST_F(WorkbenchWalk, DwiToTensorsToStreamlinesWithDefaults)
{
  // Seven volumes: one b = 0 and six directions, just enough for the six unknowns of a tensor.
  OpenDwi(0);
  Click("org.vorn.views.tensorreconstruction", "m_StartReconstruction");
  // Looked up without waiting: the reconstruction has to be finished when click() returns.
  const vorn::DataNode::Pointer tensors = FindNode<vorn::TensorImage>();
  ASSERT_TRUE(tensors.IsNotNull()) << Dialogs().toStdString();

  window->GetDataManager()->SelectNodes({tensors});
  Click("org.vorn.views.streamlinetracking", "commandLinkButton");
  vorn::DataNode::Pointer tractogram;
  // Tracking may finish after the click, so this keeps the event loop running for up to two
  // minutes. A dialog also ends the wait; the assertion after it then fails at once and prints the
  // dialog's text.
  ASSERT_TRUE(QTest::qWaitFor(
    [&]()
    {
      tractogram = FindNode<vorn::FiberBundle>();
      return tractogram.IsNotNull() || !dialogs.calls.isEmpty();
    },
    120000));
  ASSERT_TRUE(tractogram.IsNotNull()) << Dialogs().toStdString();
  auto *bundle = dynamic_cast<vorn::FiberBundle *>(tractogram->GetData());
  EXPECT_GT(bundle->GetFiberPolyData()->GetNumberOfLines(), 0);
  EXPECT_TRUE(tractogram->GetVisibility());
  EXPECT_NE(nullptr, tractogram->GetMapper(vorn::Mapper::Standard3D)) << "the tractogram has no 3-D mapper";

  // The docks carry the views' names.
  EXPECT_EQ("Streamline Tractography",
            window->findChild<QDockWidget *>("org.vorn.views.streamlinetracking")->windowTitle().toStdString());

  // Saved under a name without extension: the first file type's extension
  // is added and the status bar says so.
  const QString stem = folder.filePath("tracts");
  // The stem has no dot, so the pattern "tracts.*" below matches only if saving added an
  // extension.
  ASSERT_TRUE(window->SaveNode(tractogram, stem));
  EXPECT_TRUE(window->statusBar()->currentMessage().startsWith("Saved ")) << window->statusBar()->currentMessage().toStdString();
  EXPECT_FALSE(QDir(folder.path()).entryList({"tracts.*"}).isEmpty());
}

TEST_F(WorkbenchWalk, DwiToQballToPeaksWithDefaults)
{
  // Thirty directions, because a spherical harmonic fit of even orders up to 4 already has 15
  // coefficients, more than six directions can determine.
  OpenDwi(30);
  Click("org.vorn.views.qballreconstruction", "m_ButtonStandard");
  const vorn::DataNode::Pointer sh = FindNode<vorn::ShImage>();
  ASSERT_TRUE(sh.IsNotNull()) << Dialogs().toStdString();

  window->GetDataManager()->SelectNodes({sh});
  Click("org.vorn.views.odfmaximaextraction", "m_StartPeakExtractionButton");
  EXPECT_TRUE(FindNode<vorn::PeakImage>().IsNotNull()) << Dialogs().toStdString();
}
