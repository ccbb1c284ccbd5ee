// The interactive dissection view through the view harness: form, enabling,
// brushes, random samples and the active-learning cycle with a real forest.
#include "QvornInteractiveFiberDissectionView.h"
#include "vornDissectionSampling.h"

#include "QvornDataStorageComboBox.h"
#include "vornTestCapturingLogBackend.h"
#include "vornViewTestHarness.h"

#include "vornFiberBundle.h"
#include "vornStreamlineFeatureExtractor.h"
#include "vornStreamlineInteractorBrush.h"

#include <QAbstractButton>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>
#include <opencv2/core.hpp>
#include <vtkCellArray.h>
#include <vtkCellType.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>

namespace
{
  using Fiber = std::vector<std::array<double, 3>>;

  // Each fiber gets its own points and one cell, in list order, so fiber i of the bundle is
  // fibers[i]. An empty list gives a bundle without fibers, which the reset test uses as an empty
  // "-Bundle".
  vorn::FiberBundle::Pointer MakeBundle(const std::vector<Fiber> &fibers)
  {
    vtkNew<vtkPoints> points;
    vtkNew<vtkCellArray> lines;
    for (const Fiber &fiber : fibers)
    {
      lines->InsertNextCell(static_cast<int>(fiber.size()));
      for (const auto &p : fiber)
        lines->InsertCellPoint(points->InsertNextPoint(p.data()));
    }
    vtkNew<vtkPolyData> polyData;
    polyData->SetPoints(points);
    polyData->SetLines(lines);
    return vorn::FiberBundle::New(polyData.GetPointer());
  }

  // Point i lies at start + i * step. With start {0, 0, 0}, step {1, 0.02, 0} and the default 40
  // points the last one is {39, 0.78, 0}.
  Fiber Line(std::array<double, 3> start, std::array<double, 3> step, unsigned int n = 40)
  {
    Fiber fiber;
    for (unsigned int i = 0; i < n; ++i)
      fiber.push_back({start[0] + i * step[0], start[1] + i * step[1], start[2] + i * step[2]});
    return fiber;
  }

  /** The first point of fiber i: fibers of the fixtures differ in it. */
  std::array<double, 3> Head(vorn::FiberBundle *bundle, vtkIdType i)
  {
    vtkPolyData *polyData = bundle->GetFiberPolyData();
    vtkIdType count = 0;
    const vtkIdType *ids = nullptr;
    polyData->GetLines()->GetCellAtId(i, count, ids);
    // Zero-initialised, so a cell without points yields the origin instead of undefined values.
    std::array<double, 3> p{};
    if (count > 0)
      polyData->GetPoint(ids[0], p.data());
    return p;
  }

  // Null for a missing node as well as for a node with other data. The result is a raw pointer and
  // does not keep the bundle alive.
  vorn::FiberBundle *BundleOf(const vorn::DataNode *node)
  {
    return node ? dynamic_cast<vorn::FiberBundle *>(node->GetData()) : nullptr;
  }

  // VTK's DeleteCell does not remove a cell but sets its type to VTK_EMPTY_CELL. Such marks live
  // in the built cell structure: if it has not been built there are none, and GetCellType could
  // not be asked.
  bool HasDeletedCells(vorn::FiberBundle *bundle)
  {
    vtkPolyData *polyData = bundle->GetFiberPolyData();
    if (polyData->NeedToBuildCells())
      return false;
    for (vtkIdType i = 0; i < polyData->GetNumberOfCells(); ++i)
      if (polyData->GetCellType(i) == VTK_EMPTY_CELL)
        return true;
    return false;
  }

  /** Two separable bundles of 40-point fibers: A along x near y = 0, B along y near x = 30. */
  struct TwoBundles
  {
    std::vector<Fiber> a, b;
    TwoBundles()
    {
      // A fixed seed gives the same fibers in each run. Each pass of the loop takes six numbers,
      // three for A and then three for B, so adding passes leaves the earlier fibers unchanged.
      std::mt19937 rng(7);
      std::uniform_real_distribution<double> u(0.0, 1.0);
      for (int i = 0; i < 150; ++i)
      {
        // The random start sets the heads apart, so that Head can identify a fiber. A heads have x
        // in [-1, 1) and B heads x in [30, 34).
        a.push_back(Line({2 * u(rng) - 1, 4 * u(rng), 4 * u(rng)}, {1, 0.02, 0}));
        b.push_back(Line({30 + 4 * u(rng), 2 * u(rng) - 1, 4 * u(rng)}, {0.02, 1, 0}));
      }
    }
    /** A and B alternating (even positions A), from fiber `from` on. */
    vorn::FiberBundle::Pointer Tractogram(int from = 20) const
    {
      std::vector<Fiber> fibers;
      // The default leaves out the first 20 of each bundle, so fibers labelled from a[0] to a[9]
      // and b[0] to b[9] are not in the tractogram being classified. The sizes are 2 * (150 -
      // from): 260 by default, 180 from 60, 100 from 100.
      for (int i = from; i < 150; ++i)
      {
        fibers.push_back(a[i]);
        fibers.push_back(b[i]);
      }
      return MakeBundle(fibers);
    }
  };

  class InteractiveDissection : public ::testing::Test
  {
  protected:
    static void SetUpTestSuite()
    {
      static vorn::ViewTestHarness loader(false);
      static const int started = loader.LoadPlugins();
      ASSERT_GE(started, 1);
    }
    void SetUp() override
    {
      // This source and the one given to the view have to return the same number; otherwise
      // RandomDraw and ShuffledOrder, called in the tests, would not repeat the order the view
      // used.
      vorn::dissection::SetSeedSource([]() { return 42u; }); // the test's reference draws
      QvornAbstractView *created = harness.CreateView("QvornInteractiveFiberDissectionView");
      ASSERT_NE(nullptr, created);
      ASSERT_STREQ("QvornInteractiveFiberDissectionView", created->metaObject()->className());
      view = static_cast<QvornInteractiveFiberDissectionView *>(created);
      view->SetRandomSeedSource([]() { return 42u; }); // the plug-in's draws
    }
    void TearDown() override
    {
      // The seed source outlives the fixture, so it is cleared here and does not reach the next
      // test. TearDown also runs after a failed SetUp, hence the check of view.
      vorn::dissection::SetSeedSource({});
      if (view != nullptr)
        view->SetRandomSeedSource({});
    }

    // Finds a widget of the form by object name and type. A null result is reported with the name
    // but still returned, because ASSERT cannot be used in a function that returns a value.
    template <class T>
    T *Control(const char *name)
    {
      T *widget = harness.GetViewWidget(view)->findChild<T *>(name);
      EXPECT_NE(nullptr, widget) << name;
      return widget;
    }
    QAbstractButton *Button(const char *name) { return Control<QAbstractButton>(name); }
    bool Enabled(const char *name) { return Button(name)->isEnabled(); }
    // click() does nothing on a disabled button, so a slot is reached just as a user could reach
    // it.
    void Click(const char *name) { Button(name)->click(); }
    /** The storage's nodes, in storage order. */
    std::vector<vorn::DataNode::Pointer> Nodes()
    {
      const auto all = harness.GetDataStorage()->GetAll();
      // Copying into smart pointers gives a snapshot that stays valid while the storage changes.
      return {all->begin(), all->end()};
    }
    /** The newest node of that name. */
    vorn::DataNode *Named(const std::string &name)
    {
      // The loop runs on after a match, so the last node of that name wins. The raw result is good
      // while the storage holds the node; a test that needs it after a removal has to keep a
      // Pointer, as olderDistance does.
      vorn::DataNode *found = nullptr;
      for (const auto &node : Nodes())
        if (node->GetName() == name)
          found = node;
      return found;
    }
    std::size_t CountNamed(const std::string &name)
    {
      std::size_t count = 0;
      // The comparison adds 1 for a match and 0 otherwise.
      for (const auto &node : Nodes())
        count += node->GetName() == name;
      return count;
    }
    std::vector<std::string> Children(const vorn::DataNode *node)
    {
      std::vector<std::string> names;
      const auto derivations = harness.GetDataStorage()->GetDerivations(node, nullptr, true);
      for (const auto &child : *derivations)
        names.push_back(child->GetName());
      return names;
    }
    /** Chooses the tractogram and lets the view see it (as at the next focus). */
    vorn::DataNode::Pointer Choose(vorn::FiberBundle *bundle, const std::string &name)
    {
      vorn::DataNode::Pointer node = harness.AddNode(bundle, name);
      // Choosing in the box comes before SetFocus, because the focus is what makes the view read
      // the choice and update its buttons.
      Control<QvornDataStorageComboBox>("m_TestBundleBox")->SetSelectedNode(node);
      view->SetFocus();
      return node;
    }
    /** Nodes of the storage whose brush handles events. */
    std::vector<std::string> ActiveBrushNodes()
    {
      std::vector<std::string> names;
      // The cast gives null for a node without an interactor and for one with another kind, so
      // both are passed over.
      for (const auto &node : Nodes())
        if (auto *brush = dynamic_cast<vorn::StreamlineInteractorBrush *>(node->GetDataInteractor()))
          if (brush->IsInteractionEnabled())
            names.push_back(node->GetName());
      return names;
    }
    /** Labels: the given fibers become the content of "+Bundle" and "-Bundle". */
    void Label(const std::vector<Fiber> &positives, const std::vector<Fiber> &negatives)
    {
      // The label nodes are made by "m_AddRandomFibers", so that has to be clicked first. SetData
      // replaces what the nodes held, which leaves the training set fully known to the test.
      ASSERT_TRUE(Named("+Bundle"));
      ASSERT_TRUE(Named("-Bundle"));
      Named("+Bundle")->SetData(MakeBundle(positives));
      Named("-Bundle")->SetData(MakeBundle(negatives));
    }

    vorn::ViewTestHarness harness;
    QvornInteractiveFiberDissectionView *view = nullptr;
  };
} // namespace

TEST_F(InteractiveDissection, FormLabelsAndEnablingAlongTheWorkflow)
{
  EXPECT_EQ("Create Uncertanty Map", Button("m_CreateUncertantyMap")->text().toStdString());
  EXPECT_EQ("Add ", Button("m_AddDistanceFibers")->text().toStdString());
  EXPECT_EQ(0, Control<QSpinBox>("m_Numtolabel")->singleStep());
  EXPECT_EQ(95, Control<QSpinBox>("m_subsetfft")->value());
  EXPECT_EQ(75, Control<QSpinBox>("m_NumPrototypes")->value());
  EXPECT_EQ(20, Control<QSpinBox>("m_NumRandomFibers")->value());
  EXPECT_TRUE(Control<QRadioButton>("m_helpmessages")->isChecked());
  QLabel *label = Control<QLabel>("m_FibLabel");
  EXPECT_EQ("<font color='red'>nothing selected</font>", label->text().toStdString());

  // Nothing chosen: only the preprocessing is offered.
  EXPECT_TRUE(Enabled("m_CreateSegmentation"));
  EXPECT_TRUE(Enabled("m_ResampleButton"));
  for (const char *name : {"m_SubsetCreation", "m_AddRandomFibers", "m_TrainClassifier", "m_BrushButton",
                           "m_AddUncertainFibers", "m_AddDistanceFibers", "m_CreateUncertantyMap"})
    EXPECT_FALSE(Enabled(name)) << name;

  TwoBundles data;
  auto tract = Choose(data.Tractogram(), "tract");
  auto other = harness.AddNode(data.Tractogram(100), "other");
  // The label follows the selection, while the buttons below follow the tractogram box. Clearing
  // the selection therefore brings back the red text but leaves sampling enabled.
  harness.Select({tract});
  EXPECT_EQ("tract", label->text().toStdString());
  harness.Select({tract, other});
  EXPECT_EQ("multiple bundles selected", label->text().toStdString());
  harness.Select({});
  EXPECT_EQ("<font color='red'>nothing selected</font>", label->text().toStdString());
  EXPECT_TRUE(Enabled("m_SubsetCreation"));
  EXPECT_TRUE(Enabled("m_AddRandomFibers"));
  EXPECT_FALSE(Enabled("m_TrainClassifier"));

  // A sample: "+Bundle" and "-Bundle" exist, so training is offered; the brush
  // button is switched by the view only.
  Click("m_AddRandomFibers");
  EXPECT_TRUE(Enabled("m_TrainClassifier"));
  EXPECT_FALSE(Enabled("m_BrushButton"));
  // Checked though disabled: the view has turned the brush on, and a click could not turn it off.
  EXPECT_TRUE(Button("m_BrushButton")->isChecked());
  EXPECT_FALSE(Enabled("m_AddUncertainFibers"));
  EXPECT_EQ((std::vector<std::string>{"ToLabel"}), ActiveBrushNodes());

  // Removing a label node by hand withdraws training at the next update.
  harness.GetDataStorage()->Remove(Named("-Bundle"));
  view->SetFocus();
  EXPECT_FALSE(Enabled("m_TrainClassifier"));
}

TEST_F(InteractiveDissection, HelpBoxesOnlyWhileChecked)
{
  TwoBundles data;
  Choose(data.Tractogram(), "tract");
  Click("m_AddRandomFibers");
  auto helps = harness.Dialogs().CallsOf("Information");
  // ASSERT, because the next lines read helps[0].
  ASSERT_EQ(1, helps.size());
  EXPECT_EQ("Helper", helps[0].title.toStdString());
  EXPECT_TRUE(helps[0].text.startsWith("Please annotate the displayed fibers.\n- If a fiber"));

  // Qt refuses to uncheck the checked button of an auto-exclusive group, so without this line
  // setChecked(false) would have no effect and the boxes would go on appearing.
  Control<QRadioButton>("m_helpmessages")->setAutoExclusive(false);
  Control<QRadioButton>("m_helpmessages")->setChecked(false);
  Click("m_AddRandomFibers");
  Click("m_SubsetCreation");
  Click("m_CreateSegmentation");
  // The dialogs add up over the test, so the count staying at 1 means that none of the three
  // clicks above opened a help box.
  EXPECT_EQ(1, harness.Dialogs().CallsOf("Information").size());
}

TEST_F(InteractiveDissection, RandomSamplesFromSubsetAndTractogram)
{
  TwoBundles data;
  vorn::FiberBundle::Pointer bundle = data.Tractogram(); // 260 fibers
  auto tract = Choose(bundle, "tract");
  vorn::testing::CapturingLogBackend log;
  // Looks for an exact message among the records since log was created, so a line written by an
  // earlier click counts too.
  auto logged = [&log](const std::string &text)
  {
    for (const auto &record : log.Records())
      if (record.message == text)
        return true;
    return false;
  };

  // Default 20 from the tractogram, in the order of the seeded draw, white.
  Click("m_AddRandomFibers");
  EXPECT_TRUE(logged("Number of Fibers to extract from Tractogram: 20"));
  vorn::FiberBundle *sample = BundleOf(Named("ToLabel"));
  ASSERT_TRUE(sample);
  ASSERT_EQ(20u, sample->GetNumFibers());
  // With the seed 42 on both sides this gives the same 20 positions the view drew, so sample fiber
  // i has to be tractogram fiber drawn[i], order included.
  const auto drawn = vorn::dissection::RandomDraw(260, 20);
  for (unsigned int i = 0; i < 20; ++i)
    EXPECT_EQ(Head(bundle, drawn[i]), Head(sample, i));
  EXPECT_EQ(255, sample->GetFiberColors()->GetComponent(0, 0));
  EXPECT_FALSE(tract->GetVisibility());
  EXPECT_TRUE(Named("+Bundle")->GetVisibility());
  EXPECT_FALSE(Named("-Bundle")->GetVisibility());
  float thickness = 0;
  // The getter returns false if the property is missing; thickness starts at 0 so that a stale
  // value cannot pass as 5.
  EXPECT_TRUE(Named("ToLabel")->GetFloatProperty("Fiber2DSliceThickness", thickness));
  EXPECT_EQ(5.0f, thickness);

  // A subset of 30 gives 5 of it, then 10 of the tractogram; the second press
  // replaces "ToLabel".
  std::vector<Fiber> far;
  // Heads at x from 500 to 529 lie far from the tractogram, whose heads stay below 34, so x alone
  // tells where a sampled fiber came from.
  for (int i = 0; i < 30; ++i)
    far.push_back(Line({500.0 + i, 0, 0}, {0, 0, 1}));
  Click("m_SubsetCreation");
  ASSERT_TRUE(Named("Reduced"));
  // The subset the view computed is swapped for one of known size, which makes the sample size
  // predictable: 5 + 10 = 15.
  Named("Reduced")->SetData(MakeBundle(far));
  Click("m_AddRandomFibers");
  EXPECT_EQ(1u, CountNamed("ToLabel"));
  sample = BundleOf(Named("ToLabel"));
  ASSERT_EQ(15u, sample->GetNumFibers());
  // Both sides are truth values: positions 0 to 4 have to come from the subset and 5 to 14 have to
  // come from the tractogram.
  for (unsigned int i = 0; i < 15; ++i)
    EXPECT_EQ(i < 5, Head(sample, i)[0] >= 500) << i;

  // A subset of 6: 3 of it with the log line, then 10; the next press draws
  // from the tractogram only.
  Click("m_SubsetCreation");
  Named("Reduced")->SetData(MakeBundle({far.begin(), far.begin() + 6}));
  Click("m_AddRandomFibers");
  EXPECT_TRUE(logged("Due to small bundle size no filtering is required"));
  // 3 of the subset and 10 of the tractogram. The click after it finds no new subset and gives the
  // plain 20 again, so a subset serves one sample.
  EXPECT_EQ(13u, BundleOf(Named("ToLabel"))->GetNumFibers());
  Click("m_AddRandomFibers");
  EXPECT_EQ(20u, BundleOf(Named("ToLabel"))->GetNumFibers());

  // Two start/end presses leave two pairs and two subsets under the tractogram.
  auto children = Children(tract);
  // Sorted because the order of the children is of no interest here, just their names and number.
  std::sort(children.begin(), children.end());
  EXPECT_EQ((std::vector<std::string>{"EndRegion", "EndRegion", "Reduced", "Reduced", "StartRegion", "StartRegion"}),
            children);

  // More than the tractogram holds: all of it, each once.
  Control<QSpinBox>("m_NumRandomFibers")->setMaximum(1000);
  Control<QSpinBox>("m_NumRandomFibers")->setValue(400);
  Click("m_AddRandomFibers");
  EXPECT_EQ(260u, BundleOf(Named("ToLabel"))->GetNumFibers());

  // n = 0: an empty "ToLabel"; after a reset new label nodes are made.
  Click("m_resetClassifier");
  EXPECT_FALSE(Named("+Bundle"));
  Control<QSpinBox>("m_NumRandomFibers")->setValue(0);
  Click("m_AddRandomFibers");
  EXPECT_EQ(0u, BundleOf(Named("ToLabel"))->GetNumFibers());
  EXPECT_TRUE(Named("+Bundle"));
  EXPECT_TRUE(Named("-Bundle"));
  EXPECT_EQ(0u, harness.Dialogs().CallsOf("Warning").size());
}

TEST_F(InteractiveDissection, NoTractogramNoSampleAndSphereNodes)
{
  // This button is disabled without a tractogram, so the click has no effect. The resample button
  // is enabled even now, so its slot runs and has to cope with having no bundle.
  Click("m_AddRandomFibers");
  Click("m_ResampleButton");
  EXPECT_EQ(0u, harness.GetDataStorage()->GetAll()->Size());

  // "Create ROIs" without an image: the four sphere nodes all the same.
  Click("m_CreateSegmentation");
  ASSERT_TRUE(Named("StartRegion"));
  EXPECT_EQ((std::vector<std::string>{"StartROI"}), Children(Named("StartRegion")));
  EXPECT_EQ((std::vector<std::string>{"EndROI"}), Children(Named("EndRegion")));
}

TEST_F(InteractiveDissection, ResamplingShufflesWithWeightsAndPrototypesNeedEqualCounts)
{
  std::vector<Fiber> fibers;
  // Point counts cycle through 10, 11 and 12. Fiber i starts at x = i and gets the weight 1 + i,
  // so either value gives away its original position after the shuffle.
  for (int i = 0; i < 30; ++i)
    fibers.push_back(Line({double(i), 0, 0}, {0, 1, 0}, 10 + i % 3));
  vorn::FiberBundle::Pointer bundle = MakeBundle(fibers);
  for (unsigned int i = 0; i < 30; ++i)
    bundle->SetFiberWeight(i, 1.0f + i);
  auto tract = Choose(bundle, "T");

  // Prototypes of unequal point counts are refused: warning, no training.
  Click("m_AddRandomFibers");
  // One fiber of 10 points and one of 11: enough labels for training, but of unequal length.
  Label({fibers[0]}, {fibers[1]});
  Click("m_TrainClassifier");
  ASSERT_EQ(1, harness.Dialogs().CallsOf("Warning").size());
  EXPECT_TRUE(harness.Dialogs().CallsOf("Warning")[0].text.contains("Resample Bundle"));
  EXPECT_FALSE(view->GetPrototypesNode());
  EXPECT_FALSE(view->GetClassifier());

  Click("m_ResampleButton");
  vorn::DataNode *resampled = Named("T_40");
  ASSERT_TRUE(resampled);
  EXPECT_EQ((std::vector<std::string>{"T_40"}), Children(tract));
  EXPECT_EQ(resampled, Control<QvornDataStorageComboBox>("m_TestBundleBox")->GetSelectedNode().GetPointer());
  EXPECT_FALSE(tract->GetVisibility());
  vorn::FiberBundle *copy = BundleOf(resampled);
  ASSERT_EQ(30u, copy->GetNumFibers());
  // 30 fibers of 40 points each; the 40 is also in the node's name.
  EXPECT_EQ(1200, copy->GetNumberOfPoints());
  // order[i] is the source position of the fiber now at i. If order[0] were 7, the first fiber of
  // the copy would start at x = 7 and weigh 8. Checking both shows that the weights moved along
  // with their fibers.
  const auto order = vorn::dissection::ShuffledOrder(30);
  for (unsigned int i = 0; i < 30; ++i)
  {
    EXPECT_FLOAT_EQ(1.0f + order[i], copy->GetFiberWeight(i));
    EXPECT_NEAR(order[i], Head(copy, i)[0], 1e-6);
  }
  EXPECT_EQ(1.0f, bundle->GetFiberWeight(0)); // the source stays as it was
}

namespace
{
  /** A dissection run through to the first prediction on two bundles. */
  class LearningCycle : public InteractiveDissection
  {
  protected:
    void SetUp() override
    {
      InteractiveDissection::SetUp();
      // OpenCV's default generator for this thread is set before the training, so that random
      // choices taken from it repeat from run to run.
      cv::theRNG().state = 12345;
      tractogram = data.Tractogram();
      tract = Choose(tractogram, "tract");
      // The number of prototypes is checked again in the first test below.
      Control<QSpinBox>("m_NumPrototypes")->setValue(10);
      // Clicked for the label nodes it creates; the sample itself is not used. Label then fills
      // them with ten fibers of each bundle that the tractogram leaves out.
      Click("m_AddRandomFibers");
      Label({data.a.begin(), data.a.begin() + 10}, {data.b.begin(), data.b.begin() + 10});
      Click("m_TrainClassifier");
      ASSERT_TRUE(view->GetClassifier());
    }
    // Fetches the classifier from the view at each call, so after another training it refers to
    // the current one. A reference kept across a training might not.
    vorn::StreamlineFeatureExtractor &Classifier() { return *view->GetClassifier(); }
    vorn::FiberBundle *Test() { return Classifier().m_TractogramTest; }

    /** Every fiber of the newest map carries the entropy of its own candidate. */
    void ExpectMapPairsFibersWithEntropies()
    {
      vorn::DataNode *map = nullptr;
      for (const auto &node : Nodes())
        if (node->GetName() == "uncertaintymap")
          map = node;
      ASSERT_TRUE(map);
      vorn::FiberBundle *bundle = BundleOf(map);
      vtkPolyData *test = Test()->GetFiberPolyData();
      // f counts the fibers of the map and i the candidates. They drift apart once a candidate has
      // been offered for labelling: if candidates 0 and 1 are fibers 4 and 9 and 4 is deleted,
      // fiber 9 is compared with map fiber 0 but with entropy 1.
      unsigned int f = 0;
      for (std::size_t i = 0; i < Classifier().m_Index.size(); ++i)
      {
        const unsigned int id = Classifier().m_Index[i];
        if (!test->NeedToBuildCells() && test->GetCellType(id) == VTK_EMPTY_CELL)
          continue;
        // Stops before reading past the end of a map that has too few fibers; the count after the
        // loop catches one with too many.
        ASSERT_LT(f, bundle->GetNumFibers());
        EXPECT_EQ(Head(Test(), id), Head(bundle, f)) << i;
        EXPECT_FLOAT_EQ(Classifier().m_Entropy[i], bundle->GetFiberWeight(f)) << i;
        ++f;
      }
      EXPECT_EQ(f, bundle->GetNumFibers());
    }

    TwoBundles data;
    vorn::FiberBundle::Pointer tractogram;
    vorn::DataNode::Pointer tract;
  };
} // namespace

TEST_F(LearningCycle, PredictionSamplesMapsAndTheReducedTestSet)
{
  // Run 1: the whole tractogram, as a copy of the user's.
  ASSERT_TRUE(Named("Prediction0"));
  EXPECT_EQ(1, view->GetActiveCycleCounter());
  // Fibers offered later are marked as deleted in the test bundle, so it has to be a copy;
  // HasDeletedCells(tractogram) below relies on that.
  EXPECT_NE(tractogram.GetPointer(), Test());
  EXPECT_EQ(tractogram->GetNumFibers(), Test()->GetNumFibers());
  EXPECT_FALSE(Named("ToLabel"));
  EXPECT_EQ(10u, BundleOf(view->GetPrototypesNode())->GetNumFibers());
  // The view holds the prototypes itself, so they do not show up among the user's data.
  EXPECT_FALSE(harness.GetDataStorage()->Exists(view->GetPrototypesNode()));
  // Prediction0: the predicted fibers, then the positives labelled here.
  const std::size_t predicted = Classifier().m_Prediction[0].size();
  EXPECT_EQ(predicted + 10, BundleOf(Named("Prediction0"))->GetNumFibers());
  // The first labelled positive sits right after the predicted fibers, at position predicted,
  // since positions count from 0.
  EXPECT_EQ(Head(BundleOf(Named("+Bundle")), 0), Head(BundleOf(Named("Prediction0")), predicted));
  EXPECT_TRUE(Enabled("m_AddUncertainFibers"));
  EXPECT_TRUE(Enabled("m_CreateUncertantyMap"));

  Click("m_CreateUncertantyMap");
  ExpectMapPairsFibersWithEntropies();

  // Uncertainty windows 0-9 and 10-19 of the ranking.
  const std::vector<unsigned int> ranking = Classifier().m_Prediction[1];
  // Two windows of ten are read below, so a shorter ranking has to stop the test here.
  ASSERT_GE(ranking.size(), 20u);
  Click("m_AddUncertainFibers");
  Click("m_AddUncertainFibers");
  vorn::FiberBundle *second = BundleOf(Named("UncertaintyLabel1"));
  ASSERT_TRUE(second);
  // The second click keeps the name, because no training came between, and replaces the first
  // sample instead of adding to it.
  EXPECT_EQ(1u, CountNamed("UncertaintyLabel1"));
  ASSERT_EQ(10u, second->GetNumFibers());
  for (unsigned int i = 0; i < 10; ++i)
    EXPECT_EQ(Head(Test(), ranking[10 + i]), Head(second, i));
  EXPECT_FALSE(Named("Prediction0")->GetVisibility());
  EXPECT_FALSE(HasDeletedCells(tractogram)); // the user's tractogram stays as loaded

  // The map after the sample leaves the offered fibers out and keeps the pairing.
  Click("m_CreateUncertantyMap");
  ExpectMapPairsFibersWithEntropies();

  // Two distance samples: both nodes stay until the next run removes the newer.
  Control<QSpinBox>("m_subsetfft")->setValue(0);
  // The threshold of 0 set above lets candidates of any uncertainty through, so the samples have
  // their full five fibers.
  Control<QSpinBox>("m_Numtolabel")->setValue(5);
  Click("m_AddDistanceFibers");
  // Held by a smart pointer, because Named finds the newer node after the next click and this one
  // is checked again after the training.
  vorn::DataNode::Pointer olderDistance = Named("DistanceLabel1");
  Click("m_AddDistanceFibers");
  EXPECT_EQ(2u, CountNamed("DistanceLabel1"));
  EXPECT_EQ(5u, BundleOf(Named("DistanceLabel1"))->GetNumFibers());

  // Run 2: the reduced test set from the first classifier's candidates, less the offered fibers.
  const std::size_t offered = 20 + 10;
  // Read before the training, which puts another classifier in place. The 30 offered fibers are
  // two windows of 10 and two distance samples of 5, so 260 candidates, for example, would leave
  // 230.
  const std::size_t candidates = Classifier().m_Index.size();
  Click("m_TrainClassifier");
  ASSERT_TRUE(Named("Prediction1"));
  EXPECT_EQ(2, view->GetActiveCycleCounter());
  ASSERT_TRUE(view->GetReducedTestNode());
  // It has the same name as the user's tractogram but is a separate node kept outside the storage,
  // so Named("tract") does not find it.
  EXPECT_EQ("tract", view->GetReducedTestNode()->GetName());
  EXPECT_EQ(BundleOf(view->GetReducedTestNode()), Test());
  EXPECT_EQ(candidates - offered, Test()->GetNumFibers());
  EXPECT_FALSE(harness.GetDataStorage()->Exists(view->GetReducedTestNode()));
  EXPECT_EQ(1u, CountNamed("DistanceLabel1"));
  EXPECT_TRUE(harness.GetDataStorage()->Exists(olderDistance));
  EXPECT_FALSE(Named("UncertaintyLabel1"));

  // The window starts again at 0 of the new ranking.
  Click("m_AddUncertainFibers");
  vorn::FiberBundle *restarted = BundleOf(Named("UncertaintyLabel2"));
  ASSERT_TRUE(restarted);
  // Runs to the size of the sample and not to 10, because the reduced set may have a shorter
  // ranking.
  for (unsigned int i = 0; i < restarted->GetNumFibers(); ++i)
    EXPECT_EQ(Head(Test(), Classifier().m_Prediction[1][i]), Head(restarted, i));

  // Run 3 and its map.
  Click("m_TrainClassifier");
  ASSERT_TRUE(Named("Prediction2"));
  Click("m_AddUncertainFibers");
  Click("m_CreateUncertantyMap");
  // By now the test bundle is a reduced one, so the ids in m_Index have to refer to it and not to
  // the tractogram.
  ExpectMapPairsFibersWithEntropies();
  EXPECT_FALSE(HasDeletedCells(tractogram));
  EXPECT_EQ(0u, harness.Dialogs().CallsOf("Warning").size());
}

TEST_F(LearningCycle, UncertaintyWindowEndsAtTheRankingAndDistanceNeedsCandidates)
{
  const std::size_t ranked = Classifier().m_Prediction[1].size();
  // The first window takes all but three of the ranking, so the second is cut to the rest: with
  // 250 ranked fibers the windows are 247 and 3.
  Control<QSpinBox>("m_NumRandomFibers2")->setValue(static_cast<int>(ranked) - 3);
  Click("m_AddUncertainFibers");
  Click("m_AddUncertainFibers");
  EXPECT_EQ(3u, BundleOf(Named("UncertaintyLabel1"))->GetNumFibers()); // up to the end
  // Counted while the sample of three is still in the storage. The next click removes it before it
  // finds the ranking used up, which explains the nodes - 1 below.
  const std::size_t nodes = harness.GetDataStorage()->GetAll()->Size();
  Click("m_AddUncertainFibers");
  auto warnings = harness.Dialogs().CallsOf("Warning");
  ASSERT_EQ(1, warnings.size());
  EXPECT_EQ("No output generated:", warnings[0].title.toStdString());
  EXPECT_EQ(nodes - 1, harness.GetDataStorage()->GetAll()->Size()); // the old sample went, no new one

  // Every remaining candidate below 101 % uncertainty: nothing to offer.
  Control<QSpinBox>("m_subsetfft")->setMaximum(101);
  // The spin box would clamp 101 to its old maximum, so that is raised first. No uncertainty in
  // percent reaches 101, and so no candidate is left.
  Control<QSpinBox>("m_subsetfft")->setValue(101);
  Click("m_AddDistanceFibers");
  warnings = harness.Dialogs().CallsOf("Warning");
  // The list covers the whole test: the first warning came from the uncertainty sample and the
  // second is the new one.
  ASSERT_EQ(2, warnings.size());
  EXPECT_EQ("No output generated:", warnings[1].title.toStdString());
  EXPECT_FALSE(Named("DistanceLabel1"));
}

TEST_F(LearningCycle, ExactlyOneBrushOnTheCheckedButtonsNode)
{
  // Without a threshold the distance sample finds candidates whatever the forest predicted, so its
  // node and brush are there for the steps.
  Control<QSpinBox>("m_subsetfft")->setValue(0);
  Click("m_AddUncertainFibers"); // checks the uncertainty brush
  EXPECT_EQ((std::vector<std::string>{"UncertaintyLabel1"}), ActiveBrushNodes());
  Click("m_AddDistanceFibers"); // checks the distance brush
  EXPECT_EQ((std::vector<std::string>{"DistanceLabel1"}), ActiveBrushNodes());

  struct Step
  {
    const char *button;
    bool checked;
    const char *node; // the node whose brush is on afterwards, or null
  };
  // Each step starts from the state the one before left. The second unchecks the distance brush,
  // which is off already, and must not disturb the uncertainty brush; the sixth and eighth switch
  // off the active brush, and no other may take its place.
  const Step steps[] = {
    {"m_unclabelingBrush", true, "UncertaintyLabel1"}, {"m_distlabelingBrush", false, "UncertaintyLabel1"},
    {"m_predlabelingBrush", true, "Prediction0"},      {"m_distlabelingBrush", true, "DistanceLabel1"},
    {"m_unclabelingBrush", true, "UncertaintyLabel1"}, {"m_unclabelingBrush", false, nullptr},
    {"m_predlabelingBrush", true, "Prediction0"},      {"m_predlabelingBrush", false, nullptr},
  };
  // "m_BrushButton" is on no step, but is watched too, so that the brush of the random sample is
  // noticed if it stays checked.
  const char *const buttons[] = {"m_unclabelingBrush", "m_distlabelingBrush", "m_predlabelingBrush", "m_BrushButton"};
  for (const Step &step : steps)
  {
    // setChecked signals just a real change of state, so a step that sets the state a button
    // already has does not call the view.
    Button(step.button)->setChecked(step.checked);
    const auto active = ActiveBrushNodes();
    std::vector<std::string> checked;
    for (const char *name : buttons)
      if (Button(name)->isChecked())
        checked.push_back(name);
    if (step.node == nullptr)
    {
      EXPECT_TRUE(active.empty()) << step.button;
      EXPECT_TRUE(checked.empty()) << step.button;
      continue;
    }
    EXPECT_EQ((std::vector<std::string>{step.node}), active) << step.button << " " << step.checked;
    ASSERT_EQ(1u, checked.size()) << step.button << " " << step.checked;
    // Turns the node expected for this step into the button that belongs to it. std::string is
    // used because comparing two C strings with == would compare addresses.
    EXPECT_EQ(step.node == std::string("Prediction0")         ? "m_predlabelingBrush"
              : step.node == std::string("DistanceLabel1")    ? "m_distlabelingBrush"
                                                             : "m_unclabelingBrush",
              checked[0]);
  }
}

TEST_F(LearningCycle, ResetKeepsTheNodesAndTheSlotsNeedAClassifier)
{
  Click("m_resetClassifier");
  EXPECT_FALSE(view->GetClassifier());
  EXPECT_FALSE(Named("+Bundle"));
  // The reset took the label nodes away, and training is offered just while both exist.
  EXPECT_FALSE(Enabled("m_TrainClassifier"));
  EXPECT_FALSE(Enabled("m_AddDistanceFibers"));
  EXPECT_FALSE(Enabled("m_CreateUncertantyMap"));
  EXPECT_TRUE(Named("Prediction0"));

  view->SetFocus(); // the update on focus enables the sampling again, classifier or not
  EXPECT_TRUE(Enabled("m_AddDistanceFibers"));
  EXPECT_TRUE(Enabled("m_AddUncertainFibers"));
  EXPECT_TRUE(Enabled("m_CreateUncertantyMap"));
  // The three buttons are enabled, so the clicks do reach their slots; an unchanged count shows
  // that without a classifier they add nothing.
  const std::size_t nodes = harness.GetDataStorage()->GetAll()->Size();
  Click("m_AddDistanceFibers");
  Click("m_AddUncertainFibers");
  Click("m_CreateUncertantyMap");
  EXPECT_EQ(nodes, harness.GetDataStorage()->GetAll()->Size());

  // An empty "-Bundle": refused with the classifier's reason, nothing added, the cycle stays.
  Click("m_AddRandomFibers");
  // The random sample before this is needed because the reset removed the label nodes.
  Label({data.a[0]}, {});
  Click("m_TrainClassifier");
  auto failures = harness.Dialogs().CallsOf("Information");
  // Help boxes are recorded as "Information" too, so the list has older entries and the failure is
  // read from its end.
  ASSERT_FALSE(failures.isEmpty());
  EXPECT_EQ("Training failed", failures.back().title.toStdString());
  // This is the node from the fixture's training; the failed run added no second one.
  EXPECT_EQ(1u, CountNamed("Prediction0"));
  EXPECT_FALSE(view->GetClassifier());
  EXPECT_EQ(0, view->GetActiveCycleCounter());
}

TEST_F(LearningCycle, ChangingTheTractogramRestartsTheCycle)
{
  vorn::testing::CapturingLogBackend log;
  auto other = harness.AddNode(data.Tractogram(60), "other");
  Control<QvornDataStorageComboBox>("m_TestBundleBox")->SetSelectedNode(other);
  view->SetFocus();
  // The second focus finds the same tractogram as the first, so the change has to be logged once
  // and not per focus.
  view->SetFocus();
  std::size_t changes = 0;
  for (const auto &record : log.Records())
    changes += record.message == "Testnode changed";
  EXPECT_EQ(1u, changes);
  EXPECT_EQ(0, view->GetActiveCycleCounter());

  // The prediction on the new tractogram shows none of the positives labelled before.
  Click("m_TrainClassifier");
  ASSERT_TRUE(view->GetClassifier());
  // Tractogram(60) takes positions 60 to 149 of both bundles, 2 * 90 = 180 fibers.
  EXPECT_EQ(180u, Test()->GetNumFibers());
  // The counter went back to 0, so the new prediction has the same name as the old one, which
  // stays in the storage. The next check therefore asks the view for its node.
  ASSERT_EQ(2u, CountNamed("Prediction0"));
  // The ten positives are still in "+Bundle" and still train the forest, but they were labelled on
  // the other tractogram, so the prediction holds the predicted fibers alone.
  EXPECT_EQ(Classifier().m_Prediction[0].size(), BundleOf(view->GetPredictionNode())->GetNumFibers());

  // After a reset the new "+Bundle" starts from nothing: its positives show.
  Click("m_resetClassifier");
  Click("m_AddRandomFibers");
  Label({data.a[0], data.a[1]}, {data.b[0], data.b[1]});
  Click("m_TrainClassifier");
  ASSERT_TRUE(view->GetClassifier());
  // The two positives labelled since the reset are appended again. An offset kept from the ten
  // earlier positives would hide them and make the count come out 2 short.
  EXPECT_EQ(Classifier().m_Prediction[0].size() + 2, BundleOf(view->GetPredictionNode())->GetNumFibers());
}
