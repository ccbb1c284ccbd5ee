// The global tractography view in the host window: after a stopped run the
// render windows show exactly the tractogram the data storage holds, and no
// fibre when none was accepted.
#include "QvornDataManagerView.h"
#include "QvornRenderWindowPart.h"
#include "QvornWorkbenchWindow.h"
#include "vornHostPictures.h"
#include "vornTestRequireRendering.h"
#include "vornViewTestHarness.h"

#include "vornFiberBundle.h"
#include "vornImageCast.h"
#include "vornOdfImage.h"
#include "vornTrackingPhantoms.h"

#include <QCheckBox>
#include <QCommandLinkButton>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

namespace
{
  /** The fibres the windows show: coloured pixels of the 3-D window that
   *  the empty scene does not have. */
  int Drawn(const QImage &picture)
  {
    return vorn::HostPictures::Count(picture,
                                     [](const QColor &c) { return std::max({c.red(), c.green(), c.blue()}) > 60; });
  }

  std::vector<vorn::DataNode::Pointer> Bundles(QvornWorkbenchWindow &window)
  {
    std::vector<vorn::DataNode::Pointer> bundles;
    const vorn::DataStorage::SetOfObjects::ConstPointer all = window.GetDataStorage()->GetAll();
    for (const auto &node : *all)
      if (dynamic_cast<vorn::FiberBundle *>(node->GetData()) != nullptr)
        bundles.push_back(node);
    return bundles;
  }

  /** Runs the tube phantom with continuous visualization, stops the run once
   *  intermediate fibres were shown (or after a while) and compares the
   *  windows with the storage. */
  void StopARun(QvornWorkbenchWindow &window, QWidget *form, int minimumLength, const QString &picture)
  {
    form->findChild<QLineEdit *>("m_IterationsBox")->setText("1e9");
    form->findChild<QSlider *>("m_ParticleWeightSlider")->setValue(10);
    form->findChild<QSlider *>("m_FiberLengthSlider")->setValue(minimumLength);
    form->findChild<QSlider *>("m_RandomSeedSlider")->setValue(3);
    form->findChild<QCheckBox *>("m_VisualizationCheckbox")->setChecked(true);
    auto *start = form->findChild<QCommandLinkButton *>("m_TrackingStart");
    auto *stop = form->findChild<QCommandLinkButton *>("m_TrackingStop");
    ASSERT_TRUE(start->isEnabled());
    const QImage empty = vorn::HostPictures::Window(window, "3d");
    start->click();
    ASSERT_TRUE(QTest::qWaitFor([&]() { return stop->isEnabled(); }, 20000));
    const bool shown = QTest::qWaitFor([&]() { return !Bundles(window).empty(); }, 20000);
    (void)shown; // a run may show no intermediate fibres; it is stopped all the same
    stop->click();
    ASSERT_TRUE(QTest::qWaitFor([&]() { return start->isEnabled(); }, 120000));
    vorn::HostPictures::Settle(window, 500);

    const QImage after = vorn::HostPictures::Window(window, "3d");
    vorn::HostPictures::Keep(after, picture);
    const std::vector<vorn::DataNode::Pointer> bundles = Bundles(window);
    const QString accepted = form->findChild<QLabel *>("m_AcceptedFibersLabel")->text();
    if (accepted == "0")
    {
      EXPECT_TRUE(bundles.empty()) << "a run without accepted fibres leaves no tractogram";
      EXPECT_LE(Drawn(after), Drawn(empty) + 10) << "no fibre is drawn";
    }
    else
    {
      ASSERT_EQ(1u, bundles.size());
      EXPECT_EQ(accepted.toUInt(), dynamic_cast<vorn::FiberBundle *>(bundles[0]->GetData())->GetNumFibers());
      EXPECT_GT(Drawn(after), Drawn(empty) + 50) << "the accepted fibres are drawn";
    }
    for (const auto &node : bundles)
      window.GetDataStorage()->Remove(node);
    vorn::HostPictures::Settle(window, 300);
    EXPECT_LE(Drawn(vorn::HostPictures::Window(window, "3d")), Drawn(empty) + 10) << "a removed tractogram is gone";
  }
} // namespace

TEST(GibbsTrackingPictures, AStoppedRunShowsWhatTheStorageHolds)
{
  std::string reason;
  VORN_REQUIRE_RENDERING_OR_SKIP(vorn::HostPictures::CanDraw(reason), reason);
  QvornWorkbenchWindow window;
  ASSERT_GE(window.LoadPlugins(vorn::ViewTestHarness::PluginFolder()), 1);
  auto itkOdf = vorn::testing::MakeOdfImage(vorn::testing::StraightPhantom());
  vorn::OdfImage::Pointer odf = vorn::OdfImage::New();
  itk::SmartPointer<vorn::Image> target = odf.GetPointer();
  vorn::CastToVornImage(itkOdf.GetPointer(), target);
  auto node = vorn::DataNode::New();
  node->SetData(odf);
  node->SetName("odf");
  window.GetDataStorage()->Add(node);
  vorn::HostPictures::Show(window);
  // The ODFs themselves are not drawn: what shows is fibres.
  node->SetVisibility(false);
  window.GetRenderWindowPart()->RequestUpdate(0);
  ASSERT_NE(nullptr, window.ShowView("org.vorn.views.gibbstracking"));
  QWidget *form = window.findChild<QDockWidget *>("org.vorn.views.gibbstracking");
  ASSERT_NE(nullptr, form);
  window.GetDataManager()->SelectNodes({node});
  vorn::HostPictures::Settle(window);

  // Fibres of any length are accepted; then only fibres longer than the tube.
  StopARun(window, form, 5, "gibbs-stopped");
  StopARun(window, form, 500, "gibbs-stopped-none-accepted");
}
