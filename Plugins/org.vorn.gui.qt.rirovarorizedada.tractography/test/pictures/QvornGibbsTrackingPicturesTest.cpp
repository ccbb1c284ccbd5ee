// The global tractography view in the host window: after a stopped run the
// render windows show exactly the tractogram the data storage holds, and no
// fibre when none was accepted; the views' own inputs leave the data
// manager's selection as the user made it, Remove takes only that, and the
// panel keeps its width through a run.
#include "QvornDataManagerView.h"
#include "QvornDataStorageComboBox.h"
#include "QvornDialogRecorder.h"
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
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTreeWidget>

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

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
    // A run's monitor starts empty, not with the previous run's figures.
    for (const char *label : {"m_AcceptedFibersLabel", "m_NumParticlesLabel", "m_TrackingTimeLabel"})
      EXPECT_EQ("-", form->findChild<QLabel *>(label)->text().toStdString()) << label;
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

namespace
{
  /** The tube phantom's ODF image, named. */
  vorn::DataNode::Pointer OdfNode(const char *name)
  {
    auto itkOdf = vorn::testing::MakeOdfImage(vorn::testing::StraightPhantom());
    vorn::OdfImage::Pointer odf = vorn::OdfImage::New();
    itk::SmartPointer<vorn::Image> target = odf.GetPointer();
    vorn::CastToVornImage(itkOdf.GetPointer(), target);
    auto node = vorn::DataNode::New();
    node->SetData(odf);
    node->SetName(name);
    return node;
  }

  /** Three fibres along x. */
  vorn::FiberBundle::Pointer Fibres()
  {
    auto polyData = vtkSmartPointer<vtkPolyData>::New();
    auto points = vtkSmartPointer<vtkPoints>::New();
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    for (int f = 0; f < 3; ++f)
    {
      lines->InsertNextCell(11);
      for (int x = 0; x <= 10; ++x)
        lines->InsertCellPoint(points->InsertNextPoint(x, f, 0));
    }
    polyData->SetPoints(points);
    polyData->SetLines(lines);
    return vorn::FiberBundle::New(polyData.GetPointer());
  }

  QStringList Highlighted(QvornWorkbenchWindow &window)
  {
    QStringList rows;
    for (QTreeWidgetItem *item : window.GetDataManager()->GetTree()->selectedItems())
      rows << item->text(0) + " " + item->text(1);
    rows.sort();
    return rows;
  }
} // namespace

TEST(GibbsTrackingPictures, ViewsOwnInputsLeaveTheSelectionAndRemoveTakesOnlyIt)
{
  std::string reason;
  VORN_REQUIRE_RENDERING_OR_SKIP(vorn::HostPictures::CanDraw(reason), reason);
  QvornDialogRecorder dialogs;
  QvornWorkbenchWindow window;
  ASSERT_GE(window.LoadPlugins(vorn::ViewTestHarness::PluginFolder()), 1);
  // A scalar image and the ODF image share the name "phantom", as a DWI and
  // the models made from it do; "tracts" is the tractogram of the storage.
  auto itkOdf = vorn::testing::MakeOdfImage(vorn::testing::StraightPhantom());
  auto scalar = vorn::DataNode::New();
  auto scalarImage = itk::Image<float, 3>::New();
  scalarImage->CopyInformation(itkOdf);
  scalarImage->SetRegions(itkOdf->GetLargestPossibleRegion());
  scalarImage->Allocate();
  scalarImage->FillBuffer(1.0f);
  vorn::Image::Pointer scalarData;
  vorn::CastToVornImage(scalarImage.GetPointer(), scalarData);
  scalar->SetData(scalarData);
  scalar->SetName("phantom");
  const vorn::DataNode::Pointer odf = OdfNode("phantom");
  auto tracts = vorn::DataNode::New();
  tracts->SetData(Fibres());
  tracts->SetName("tracts");
  for (const auto &node : {scalar, odf, tracts})
    window.GetDataStorage()->Add(node);
  vorn::HostPictures::Show(window, QSize(1280, 800));
  ASSERT_NE(nullptr, window.ShowView("org.vorn.views.ridedovazurazor"));
  ASSERT_NE(nullptr, window.ShowView("org.vorn.views.gibbstracking"));
  QDockWidget *dock = window.findChild<QDockWidget *>("org.vorn.views.gibbstracking");
  QDockWidget *fiberDock = window.findChild<QDockWidget *>("org.vorn.views.ridedovazurazor");
  ASSERT_TRUE(dock != nullptr && fiberDock != nullptr);
  auto *input = dock->findChild<QvornDataStorageComboBox *>("m_InputImageBox");
  auto *fibLabel = fiberDock->findChild<QLabel *>("m_FibLabel");
  ASSERT_TRUE(input != nullptr && fibLabel != nullptr);

  // The user selects the scalar "phantom": the views take the ODF image and
  // the tractogram themselves, say what they are, and the data manager marks
  // them apart, unselected.
  window.GetDataManager()->SelectNodes({scalar});
  vorn::HostPictures::Settle(window);
  vorn::HostPictures::Keep(window.grab().toImage(), "own-inputs");
  EXPECT_EQ("phantom (ODF)", input->currentText().toStdString());
  EXPECT_EQ(odf, input->GetSelectedNode());
  EXPECT_EQ("tracts (tractogram)", fibLabel->text().toStdString());
  EXPECT_EQ((QStringList{"phantom Image"}), Highlighted(window));
  QTreeWidget *tree = window.GetDataManager()->GetTree();
  QStringList marked;
  for (QTreeWidgetItemIterator it(tree); *it != nullptr; ++it)
    if (!(*it)->data(0, QvornDataManagerView::ViewInputRole).toStringList().isEmpty())
    {
      marked << (*it)->text(0) + " " + (*it)->text(1);
      EXPECT_FALSE((*it)->isSelected());
      EXPECT_TRUE((*it)->font(0).italic());
      EXPECT_TRUE((*it)->toolTip(0).contains("not selected")) << (*it)->toolTip(0).toStdString();
    }
  marked.sort();
  EXPECT_EQ((QStringList{"phantom OdfImage", "tracts FiberBundle"}), marked);

  // A run adds intermediate tractograms below the ODF image: the selection
  // stays the user's, and the panel keeps its width before, during and after.
  QWidget *form = dock->widget();
  auto *start = form->findChild<QCommandLinkButton *>("m_TrackingStart");
  auto *stop = form->findChild<QCommandLinkButton *>("m_TrackingStop");
  form->findChild<QLineEdit *>("m_IterationsBox")->setText("1e9");
  form->findChild<QSlider *>("m_ParticleWeightSlider")->setValue(10);
  form->findChild<QSlider *>("m_FiberLengthSlider")->setValue(5);
  form->findChild<QSlider *>("m_RandomSeedSlider")->setValue(3);
  const int width = dock->width();
  start->click();
  ASSERT_TRUE(QTest::qWaitFor([&]() { return stop->isEnabled(); }, 20000));
  auto *speed = form->findChild<QLabel *>("m_SpeedLabel");
  EXPECT_TRUE(QTest::qWaitFor([&]() { return speed->text().contains("left"); }, 30000)) << speed->text().toStdString();
  EXPECT_TRUE(QTest::qWaitFor([&]() { return window.GetDataStorage()->GetDerivations(odf)->Size() > 0; }, 20000))
    << "an intermediate tractogram below the ODF image";
  vorn::HostPictures::Settle(window, 300);
  vorn::HostPictures::Keep(window.grab().toImage(), "gibbs-running");
  EXPECT_EQ(width, dock->width()) << "during the run";
  EXPECT_EQ((QStringList{"phantom Image"}), Highlighted(window));
  stop->click();
  EXPECT_EQ(width, dock->width()) << "while stopping";
  ASSERT_TRUE(QTest::qWaitFor([&]() { return start->isEnabled(); }, 120000));
  vorn::HostPictures::Settle(window, 300);
  vorn::HostPictures::Keep(window.grab().toImage(), "gibbs-stopped-panel");
  EXPECT_EQ(width, dock->width()) << "after the run";
  EXPECT_EQ((QStringList{"phantom Image"}), Highlighted(window));

  // Remove with the views' picks on screen: only the selected node goes,
  // and not before the user agreed (it was never saved); Cancel keeps it.
  auto *remove = window.GetDataManager()->findChild<QPushButton *>("RemoveButton");
  ASSERT_NE(nullptr, remove);
  const std::size_t before = window.GetDataStorage()->GetAll()->Size();
  dialogs.questionAnswers << QMessageBox::Cancel;
  remove->click();
  ASSERT_EQ(1, dialogs.CallsOf("Question").size());
  const QString question = dialogs.CallsOf("Question")[0].text;
  EXPECT_TRUE(question.startsWith("Remove 1 data node?\n  phantom\n")) << question.toStdString();
  EXPECT_EQ(before, window.GetDataStorage()->GetAll()->Size());
  dialogs.questionAnswers << QMessageBox::Discard;
  remove->click();
  vorn::HostPictures::Settle(window, 300);
  vorn::HostPictures::Keep(window.grab().toImage(), "removed-only-the-selected");
  EXPECT_FALSE(window.GetDataStorage()->Exists(scalar));
  EXPECT_TRUE(window.GetDataStorage()->Exists(odf));
  EXPECT_TRUE(window.GetDataStorage()->Exists(tracts));
  EXPECT_EQ(before - 1, window.GetDataStorage()->GetAll()->Size());
}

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

TEST(GibbsTrackingPictures, AFreshStartMarksItsInputAndARemovedInputIsForgotten)
{
  std::string reason;
  VORN_REQUIRE_RENDERING_OR_SKIP(vorn::HostPictures::CanDraw(reason), reason);
  QvornDialogRecorder dialogs;
  QvornWorkbenchWindow window;
  ASSERT_GE(window.LoadPlugins(vorn::ViewTestHarness::PluginFolder()), 1);
  const vorn::DataNode::Pointer phantom = OdfNode("phantom"), other = OdfNode("other");
  for (const auto &node : {phantom, other})
    window.GetDataStorage()->Add(node);
  vorn::HostPictures::Show(window, QSize(1280, 800));

  // Nothing selected: the field's value, the enabled Start and the data
  // manager's mark come together with the first show.
  ASSERT_NE(nullptr, window.ShowView("org.vorn.views.gibbstracking"));
  QDockWidget *dock = window.findChild<QDockWidget *>("org.vorn.views.gibbstracking");
  ASSERT_NE(nullptr, dock);
  auto *input = dock->findChild<QvornDataStorageComboBox *>("m_InputImageBox");
  auto *start = dock->findChild<QCommandLinkButton *>("m_TrackingStart");
  auto *remove = window.GetDataManager()->findChild<QPushButton *>("RemoveButton");
  ASSERT_TRUE(input != nullptr && start != nullptr && remove != nullptr);
  vorn::HostPictures::Settle(window);
  vorn::HostPictures::Keep(window.grab().toImage(), "gibbs-fresh-start");
  auto marked = [&]()
  {
    QStringList rows;
    for (QTreeWidgetItemIterator it(window.GetDataManager()->GetTree()); *it != nullptr; ++it)
      if (!(*it)->data(0, QvornDataManagerView::ViewInputRole).toStringList().isEmpty())
        rows << (*it)->text(0);
    return rows.join(", ");
  };
  ASSERT_TRUE(input->GetSelectedNode().IsNotNull());
  const vorn::DataNode::Pointer first = input->GetSelectedNode();
  const vorn::DataNode::Pointer second = first == phantom ? other : phantom;
  EXPECT_EQ(first->GetName() + " (ODF)", input->currentText().toStdString());
  EXPECT_TRUE(start->isEnabled());
  EXPECT_EQ(first->GetName(), marked().toStdString());
  EXPECT_TRUE(Highlighted(window).isEmpty());

  // The input removed: the view moves to the remaining image at once, with
  // its mark and Start.
  window.GetDataManager()->SelectNodes({first});
  dialogs.questionAnswers << QMessageBox::Discard;
  remove->click();
  vorn::HostPictures::Settle(window);
  EXPECT_FALSE(window.GetDataStorage()->Exists(first));
  EXPECT_EQ(second, input->GetSelectedNode());
  EXPECT_TRUE(start->isEnabled());
  EXPECT_EQ(second->GetName(), marked().toStdString());

  // The last one removed: no input, Start off, nothing marked.
  window.GetDataManager()->SelectNodes({second});
  dialogs.questionAnswers << QMessageBox::Discard;
  remove->click();
  vorn::HostPictures::Settle(window);
  vorn::HostPictures::Keep(window.grab().toImage(), "gibbs-inputs-removed");
  EXPECT_TRUE(input->GetSelectedNode().IsNull());
  EXPECT_FALSE(start->isEnabled());
  EXPECT_EQ("", marked().toStdString());
}
