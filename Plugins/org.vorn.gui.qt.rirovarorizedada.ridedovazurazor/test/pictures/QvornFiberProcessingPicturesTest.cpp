// The fiber processing view in the host window, judged by what the render
// windows show: after an extraction the windows show the result and not the
// hidden input, with no event but the click; the input stays the bundle
// chosen in the data manager, and an input the view took itself is marked
// apart there, never selected.
#include "QvornDataManagerView.h"
#include "QvornDialogRecorder.h"
#include "QvornElidedText.h"
#include "QvornRenderWindowPart.h"
#include "QvornViewSite.h"
#include "QvornWorkbenchWindow.h"
#include "vornHostPictures.h"
#include "vornTestRequireRendering.h"
#include "vornViewTestHarness.h"

#include "vornBaseRenderer.h"
#include "vornFiberBundle.h"
#include "vornPlanarCircle.h"
#include "vornPlaneGeometry.h"
#include "vornRenderWindow.h"

#include <QCommandLinkButton>
#include <QPushButton>
#include <QTabBar>
#include <QDockWidget>
#include <QHeaderView>
#include <QLabel>
#include <QStyle>
#include <QTreeWidget>

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <gtest/gtest.h>

#include <memory>

namespace
{
  const char *const ViewId = "org.vorn.views.ridedovazurazor";

  /** Ten red fibres along z through the plane z = 0, at x = 0, 2, ... 18 (y = 0). */
  vorn::FiberBundle::Pointer Fibres()
  {
    auto polyData = vtkSmartPointer<vtkPolyData>::New();
    auto points = vtkSmartPointer<vtkPoints>::New();
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    for (int f = 0; f < 10; ++f)
    {
      lines->InsertNextCell(21);
      for (int z = -10; z <= 10; ++z)
        lines->InsertCellPoint(points->InsertNextPoint(2.0 * f, 0, z));
    }
    polyData->SetPoints(points);
    polyData->SetLines(lines);
    vorn::FiberBundle::Pointer bundle = vorn::FiberBundle::New(polyData.GetPointer());
    bundle->SetFiberColors(255, 0, 0, 255);
    return bundle;
  }

  /** A placed circle of radius 5 about the origin in the plane z = 0: it selects the fibres at x = 0, 2, 4. */
  vorn::DataNode::Pointer Roi()
  {
    auto circle = vorn::PlanarCircle::New();
    circle->SetPlaneGeometry(vorn::PlaneGeometry::New());
    circle->AddControlPoint(vorn::PlanarFigure::Point2D(std::array<double, 2>{0, 0}.data()));
    circle->AddControlPoint(vorn::PlanarFigure::Point2D(std::array<double, 2>{5, 0}.data()));
    auto node = vorn::DataNode::New();
    node->SetData(circle);
    node->SetName("roi");
    return node;
  }

  /** Which of the inner eight fibres (x = 2 ... 16; the outer two lie on the
   *  fitted box's edges) the coronal window shows, as a string of 0 and 1.
   *  An extracted bundle is coloured anew, so a fibre is any bright line. */
  QString FibresShown(QvornWorkbenchWindow &window, const QString &picture)
  {
    const QImage image = vorn::HostPictures::Window(window, "coronal");
    vorn::HostPictures::Keep(image, picture);
    vorn::BaseRenderer *renderer = window.GetRenderWindowPart()->GetRenderWindow("coronal")->GetRenderer();
    QString shown;
    for (int f = 1; f < 9; ++f)
    {
      vorn::Point3D top, bottom;
      top[0] = bottom[0] = 2.0 * f;
      top[1] = bottom[1] = 0;
      top[2] = 6;
      bottom[2] = -6;
      vorn::Point2D a, b;
      renderer->WorldToDisplay(top, a);
      renderer->WorldToDisplay(bottom, b);
      const int x = static_cast<int>(a[0]);
      const int y0 = image.height() - 1 - static_cast<int>(std::max(a[1], b[1]));
      const int y1 = image.height() - 1 - static_cast<int>(std::min(a[1], b[1]));
      const int bright = vorn::HostPictures::Count(
        image, [](const QColor &c) { return std::max({c.red(), c.green(), c.blue()}) > 100; }, QRect(x - 2, y0, 5, y1 - y0 + 1));
      shown += bright > (y1 - y0) / 2 ? '1' : '0';
    }
    return shown;
  }

  int Named(QvornWorkbenchWindow &window, const std::string &name)
  {
    int count = 0;
    const vorn::DataStorage::SetOfObjects::ConstPointer all = window.GetDataStorage()->GetAll();
    for (const auto &node : *all)
      count += node->GetName() == name ? 1 : 0;
    return count;
  }

  std::vector<vorn::DataNode::Pointer> NamedNodes(QvornWorkbenchWindow &window, const std::string &name)
  {
    std::vector<vorn::DataNode::Pointer> nodes;
    const vorn::DataStorage::SetOfObjects::ConstPointer all = window.GetDataStorage()->GetAll();
    for (const auto &node : *all)
      if (node->GetName() == name)
        nodes.push_back(node);
    return nodes;
  }

  /** The rows the data manager marks as a view's own input. */
  QStringList Marked(QvornWorkbenchWindow &window)
  {
    QStringList marked;
    for (QTreeWidgetItemIterator it(window.GetDataManager()->GetTree()); *it != nullptr; ++it)
      if (!(*it)->data(0, QvornDataManagerView::ViewInputRole).toStringList().isEmpty())
        marked << (*it)->text(0);
    marked.sort();
    return marked;
  }

  QStringList Highlighted(QvornWorkbenchWindow &window)
  {
    QStringList names;
    for (QTreeWidgetItem *item : window.GetDataManager()->GetTree()->selectedItems())
      names << item->text(0);
    names.sort();
    return names;
  }

  /** The test bundle, added to the window's storage as "tracts". */
  vorn::DataNode::Pointer AddTracts(QvornWorkbenchWindow &window)
  {
    auto tracts = vorn::DataNode::New();
    tracts->SetData(Fibres());
    tracts->SetName("tracts");
    window.GetDataStorage()->Add(tracts);
    return tracts;
  }
} // namespace

namespace
{
  /** The host window with "tracts" and a placed circle "roi", the view open. */
  class FiberProcessingExtraction : public ::testing::Test
  {
  protected:
    void SetUp() override
    {
      std::string reason;
      VORN_REQUIRE_RENDERING_OR_SKIP(vorn::HostPictures::CanDraw(reason), reason);
      holder = std::make_unique<QvornWorkbenchWindow>();
      ASSERT_GE(window().LoadPlugins(vorn::ViewTestHarness::PluginFolder()), 1);
      tracts = AddTracts(window());
      roi = Roi();
      window().GetDataStorage()->Add(roi);
      vorn::HostPictures::Show(window());
      ASSERT_NE(nullptr, window().ShowView(ViewId));
      auto *dock = window().findChild<QDockWidget *>(ViewId);
      ASSERT_NE(nullptr, dock);
      extract = dock->findChild<QCommandLinkButton *>("m_ExtractFibersButton");
      input = dock->findChild<QLabel *>("m_FibLabel");
      remove = window().GetDataManager()->findChild<QPushButton *>("RemoveButton");
      ASSERT_TRUE(extract != nullptr && input != nullptr && remove != nullptr);
    }
    QvornWorkbenchWindow &window() { return *holder; }

    QvornDialogRecorder dialogs;
    std::unique_ptr<QvornWorkbenchWindow> holder;
    vorn::DataNode::Pointer tracts, roi;
    QCommandLinkButton *extract = nullptr;
    QLabel *input = nullptr;
    QPushButton *remove = nullptr;
  };
} // namespace

TEST_F(FiberProcessingExtraction, RedrawsAndKeepsTheChosenInput)
{
  window().GetDataManager()->SelectNodes({tracts, roi});
  vorn::HostPictures::Settle(window());
  EXPECT_EQ("11111111", FibresShown(window(), "extraction-before").toStdString());
  ASSERT_TRUE(extract->isEnabled());

  // The click is the only event: the windows then show the result (the
  // fibres through the circle) and not the input, which is hidden.
  extract->click();
  vorn::HostPictures::Settle(window());
  EXPECT_EQ("11000000", FibresShown(window(), "extraction-after").toStdString());
  EXPECT_FALSE(tracts->GetVisibility());
  EXPECT_EQ(1, Named(window(), "tracts*"));

  // The input stays the bundle chosen, in the view and in the data manager
  // (the result is not selected beside it):
  // a second extraction runs on it again, not on the first result.
  EXPECT_EQ("tracts", input->text().toStdString());
  EXPECT_EQ("roi, tracts", Highlighted(window()).join(", ").toStdString());
  extract->click();
  vorn::HostPictures::Settle(window());
  EXPECT_EQ(2, Named(window(), "tracts*"));
  EXPECT_EQ(0, Named(window(), "tracts**"));
  EXPECT_EQ("tracts", input->text().toStdString());
  EXPECT_EQ("11000000", FibresShown(window(), "extraction-second").toStdString());

  // With no bundle chosen the view takes the newest top-level one itself:
  // its field names it with its kind, the data manager marks it apart and
  // leaves the selection as the user made it. The view's own results do not
  // become its input: a second extraction runs on the same bundle.
  window().GetDataManager()->SelectNodes({roi});
  vorn::HostPictures::Settle(window());
  EXPECT_EQ("tracts* (tractogram)", input->text().toStdString());
  EXPECT_EQ("tracts*", Marked(window()).join(", ").toStdString());
  for (int run = 0; run < 2; ++run)
  {
    extract->click();
    vorn::HostPictures::Settle(window());
    EXPECT_EQ(run + 1, Named(window(), "tracts**")) << "run " << run;
    EXPECT_EQ(0, Named(window(), "tracts***")) << "run " << run;
    EXPECT_EQ("tracts* (tractogram)", input->text().toStdString()) << "run " << run;
    EXPECT_EQ("tracts*", Marked(window()).join(", ").toStdString()) << "run " << run;
  }
  EXPECT_EQ("roi", Highlighted(window()).join(", ").toStdString());
  vorn::HostPictures::Keep(window().grab().toImage(), "extraction-window");
}

TEST_F(FiberProcessingExtraction, AFreshStartShowsAndMarksTheInputsItTookWithExtractOn)
{
  // Nothing was selected before the view opened.
  vorn::HostPictures::Settle(window());
  vorn::HostPictures::Keep(window().grab().toImage(), "fiber-fresh-start");
  EXPECT_TRUE(Highlighted(window()).isEmpty());
  EXPECT_EQ("tracts (tractogram)", input->text().toStdString());
  EXPECT_EQ("roi, tracts", Marked(window()).join(", ").toStdString());
  EXPECT_TRUE(extract->isEnabled());
}

TEST_F(FiberProcessingExtraction, RemovedInputsAndResultsAreForgottenAtOnce)
{
  // Two results of the chosen bundle, then the results selected and removed
  // (their data was never saved: Discard).
  window().GetDataManager()->SelectNodes({tracts, roi});
  extract->click();
  extract->click();
  const std::vector<vorn::DataNode::Pointer> results = NamedNodes(window(), "tracts*");
  ASSERT_EQ(2u, results.size());
  window().GetDataManager()->SelectNodes({results[0], results[1]});
  vorn::HostPictures::Settle(window());
  EXPECT_EQ("multiple bundles selected", input->text().toStdString());
  dialogs.questionAnswers << QMessageBox::Discard;
  remove->click();
  vorn::HostPictures::Settle(window());
  vorn::HostPictures::Keep(window().grab().toImage(), "removed-results");
  for (const auto &node : results)
    EXPECT_FALSE(window().GetDataStorage()->Exists(node));

  // The view took up the remaining bundle at once, marked it, and its
  // Extract runs on it, never on a removed one.
  EXPECT_EQ("tracts (tractogram)", input->text().toStdString());
  EXPECT_EQ("roi, tracts", Marked(window()).join(", ").toStdString());
  ASSERT_TRUE(extract->isEnabled());
  extract->click();
  vorn::HostPictures::Settle(window());
  EXPECT_EQ(1, Named(window(), "tracts*"));
  EXPECT_EQ(0, Named(window(), "tracts**"));

  // With its last bundle gone the view has none: the field says so and
  // Extract is off.
  window().GetDataManager()->SelectNodes({tracts, NamedNodes(window(), "tracts*")[0]});
  dialogs.questionAnswers << QMessageBox::Discard;
  remove->click();
  vorn::HostPictures::Settle(window());
  EXPECT_EQ(0u, NamedNodes(window(), "tracts*").size() + NamedNodes(window(), "tracts").size());
  EXPECT_TRUE(input->text().contains(">mandatory<")) << input->text().toStdString();
  EXPECT_FALSE(extract->isEnabled());
  EXPECT_EQ("roi", Marked(window()).join(", ").toStdString());
}

TEST(FiberProcessingPictures, PanelsKeepTheirWidthWithALongName)
{
  std::string reason;
  VORN_REQUIRE_RENDERING_OR_SKIP(vorn::HostPictures::CanDraw(reason), reason);
  QvornWorkbenchWindow window;
  ASSERT_GE(window.LoadPlugins(vorn::ViewTestHarness::PluginFolder()), 1);
  const vorn::DataNode::Pointer tracts = AddTracts(window);
  vorn::HostPictures::Show(window);
  // Views share the right side as tabs: every tab shows its whole title.
  for (const char *id : {"org.vorn.views.controlvisualizationpropertiesview", "org.vorn.views.gibbstracking", ViewId})
    ASSERT_NE(nullptr, window.ShowView(id)) << id;
  window.GetDataManager()->SelectNodes({tracts});
  vorn::HostPictures::Settle(window);
  auto *dock = window.findChild<QDockWidget *>(ViewId);
  auto *manager = window.findChild<QDockWidget *>("org.vorn.views.datamanager");
  ASSERT_TRUE(dock != nullptr && manager != nullptr);
  auto *circle = dock->findChild<QPushButton *>("m_CircleButton");
  auto *input = dock->findChild<QvornElidedLabel *>("m_FibLabel");
  ASSERT_TRUE(circle != nullptr && input != nullptr);
  const QImage before = dock->grab().toImage();
  vorn::HostPictures::Keep(window.grab().toImage(), "panels-short-name");
  const int width = dock->width(), managerWidth = manager->width();
  const QPoint button = circle->mapTo(&window, QPoint(0, 0));
  EXPECT_FALSE(input->IsElided());

  QString longName;
  while (longName.size() < 120)
    longName += QString("tracts_of_the_left_arcuate_fasciculus_%1_").arg(longName.size());
  longName = longName.left(120);
  auto named = vorn::DataNode::New();
  named->SetData(Fibres());
  named->SetName(longName.toStdString());
  window.GetDataStorage()->Add(named);
  window.GetDataManager()->SelectNodes({named});
  vorn::HostPictures::Settle(window);
  const QImage after = dock->grab().toImage();
  vorn::HostPictures::Keep(window.grab().toImage(), "panels-long-name");

  // The panels and the buttons stay where they were; the name is cut in
  // the middle, whole in the tooltip's text.
  EXPECT_EQ(width, dock->width());
  EXPECT_EQ(managerWidth, manager->width());
  EXPECT_EQ(before.size(), after.size());
  EXPECT_EQ(button, circle->mapTo(&window, QPoint(0, 0)));
  EXPECT_EQ(longName, input->text());
  EXPECT_TRUE(input->IsElided());
  EXPECT_LE(input->width(), dock->width());
  QTreeWidget *tree = window.GetDataManager()->GetTree();
  const QList<QTreeWidgetItem *> selected = tree->selectedItems();
  ASSERT_EQ(1, selected.size());
  EXPECT_EQ(longName, selected[0]->toolTip(0));
  EXPECT_LE(tree->columnWidth(0) + tree->columnWidth(1), tree->viewport()->width());

  int bars = 0;
  for (QTabBar *bar : window.findChildren<QTabBar *>())
  {
    if (!bar->isVisible())
      continue;
    ++bars;
    for (int i = 0; i < bar->count(); ++i)
      EXPECT_GE(bar->tabRect(i).width(), bar->fontMetrics().horizontalAdvance(bar->tabText(i)))
        << bar->tabText(i).toStdString();
  }
  EXPECT_GE(bars, 1);
}

TEST(FiberProcessingPictures, KindsGetTheirRoomNamesTheRestAndTheWidthTheUserDragsTo)
{
  std::string reason;
  VORN_REQUIRE_RENDERING_OR_SKIP(vorn::HostPictures::CanDraw(reason), reason);
  QvornWorkbenchWindow window;
  ASSERT_GE(window.LoadPlugins(vorn::ViewTestHarness::PluginFolder()), 1);
  // Results below results, as runs leave them, and a node without data (no icon of its own).
  const vorn::DataNode::Pointer tracts = AddTracts(window);
  vorn::DataNode::Pointer parent = tracts;
  for (const char *name : {"tracts_LinearLeastSquares_DT", "FiberBundle_tracts_LinearLeastSquares_DT_Gibbs"})
  {
    auto child = vorn::DataNode::New();
    child->SetData(Fibres());
    child->SetName(name);
    window.GetDataStorage()->Add(child, parent);
    parent = child;
  }
  auto empty = vorn::DataNode::New();
  empty->SetName("empty");
  window.GetDataStorage()->Add(empty);
  vorn::HostPictures::Show(window);
  vorn::HostPictures::Settle(window);
  vorn::HostPictures::Keep(window.grab().toImage(), "names-room");
  QTreeWidget *tree = window.GetDataManager()->GetTree();
  const int panel = tree->viewport()->width();
  const int kindTitle = tree->fontMetrics().horizontalAdvance("Kind");
  EXPECT_LE(tree->columnWidth(0) + tree->columnWidth(1), panel);
  EXPECT_GE(tree->columnWidth(1), kindTitle) << "the Kind column keeps its title";
  // The kinds have the room they need, whole, before the names, which take
  // the rest (the deepest one cut in the middle).
  const int margins = 2 * (tree->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tree) + 1);
  for (QTreeWidgetItemIterator it(tree); *it != nullptr; ++it)
    EXPECT_GE(tree->columnWidth(1), tree->fontMetrics().horizontalAdvance((*it)->text(1)) + margins)
      << (*it)->text(1).toStdString();
  EXPECT_EQ(panel, tree->columnWidth(0) + tree->columnWidth(1));
  QTreeWidgetItem *deepest = nullptr;
  for (QTreeWidgetItemIterator it(tree); *it != nullptr; ++it)
    if ((*it)->text(0) == QString::fromStdString(parent->GetName()))
      deepest = *it;
  ASSERT_NE(nullptr, deepest);
  EXPECT_EQ(QString::fromStdString(parent->GetName()), deepest->toolTip(0)) << "whole in the tooltip";

  // Every row's name starts after an icon, with or without one of its own.
  for (QTreeWidgetItemIterator it(tree); *it != nullptr; ++it)
    EXPECT_FALSE((*it)->icon(0).isNull()) << (*it)->text(0).toStdString();

  // The divider dragged: Name keeps that width, also when the panel's
  // viewport changes; Kind takes the rest.
  const int dragged = tree->columnWidth(0) - 40;
  tree->header()->resizeSection(0, dragged);
  EXPECT_EQ(dragged, tree->columnWidth(0));
  EXPECT_EQ(panel - dragged, tree->columnWidth(1));
  window.resize(window.width(), window.height() - 100);
  vorn::HostPictures::Settle(window);
  EXPECT_EQ(dragged, tree->columnWidth(0));
  EXPECT_LE(tree->columnWidth(0) + tree->columnWidth(1), tree->viewport()->width());
}
