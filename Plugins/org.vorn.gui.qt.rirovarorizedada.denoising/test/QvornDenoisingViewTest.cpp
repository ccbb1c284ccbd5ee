// The denoising view: its form, the input list, each method's result node,
// and the inputs and volumes it refuses.
#include "vornDenoisingPluginTest.h"
#include "vornDenoisingTestData.h"

#include "QvornDataStorageComboBox.h"
#include "itkTotalVariationDenoisingImageFilter.h"
#include "vornDiffusionPropertyHelper.h"
#include "vornTestCapturingLogBackend.h"
#include "vornViewFixtures.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QSpinBox>
#include <QTest>

#include <itkDiscreteGaussianImageFilter.h>
#include <itkImageRegionConstIterator.h>
#include <itkVectorIndexSelectionCastImageFilter.h>

#include <QApplication>

#include <algorithm>
#include <array>
#include <string>

namespace
{
  using Helper = vorn::DiffusionPropertyHelper;
  using ItkDwi = itk::VectorImage<short, 3>;
  using Channel = itk::Image<short, 3>;

  class DenoisingView : public vorn::DenoisingPluginTest
  {
  protected:
    // Opens the view before each test, and a failed opening ends the test before its body runs.
    void SetUp() override { ASSERT_NE(nullptr, Open()); }

    void Choose(const vorn::DataNode *node) { Control<QvornDataStorageComboBox>("m_InputImageBox")->SetSelectedNode(node); }

    /** Picks the method as a user does (the box's activated signal). */
    void Method(int index)
    {
      auto *box = Control<QComboBox>("m_SelectFilterComboBox");
      box->setCurrentIndex(index);
      // Changing the index by code does not emit activated, the only signal of this box that the
      // view listens to; without this line the frames would not change.
      emit box->activated(index);
    }

    /** Presses "Start"; the total-variation lines on standard output are swallowed. */
    void Start()
    {
      ::testing::internal::CaptureStdout();
      // A click on a disabled button does nothing, so tests that expect a result need a chosen DWI
      // first.
      Control<QAbstractButton>("m_ApplyButton")->click();
      ::testing::internal::GetCapturedStdout();
    }

    std::vector<vorn::DataNode::Pointer> Children(const vorn::DataNode *parent)
    {
      std::vector<vorn::DataNode::Pointer> nodes;
      auto children = harness.GetDataStorage()->GetDerivations(parent, nullptr, true);
      for (auto it = children->Begin(); it != children->End(); ++it)
        nodes.push_back(it->Value());
      return nodes;
    }

    unsigned int NodeCount() { return harness.GetDataStorage()->GetAll()->Size(); }
  };

  /** The result a DWI's volumes give through the filter, volume by volume. */
  template <class MakeFilter>
  void ExpectVolumes(vorn::Image *input, vorn::Image *result, MakeFilter makeFilter)
  {
    // The expected values come from ITK's own channel selection and a filter built by the test, so
    // both the plug-in's extraction and its parameters are checked independently.
    ItkDwi::Pointer in = Helper::GetItkVectorImage(input);
    ItkDwi::Pointer out = Helper::GetItkVectorImage(result);
    ASSERT_EQ(in->GetNumberOfComponentsPerPixel(), out->GetNumberOfComponentsPerPixel());
    for (unsigned int k = 0; k < in->GetNumberOfComponentsPerPixel(); ++k)
    {
      auto select = itk::VectorIndexSelectionCastImageFilter<ItkDwi, Channel>::New();
      select->SetInput(in);
      select->SetIndex(k);
      // A new filter for each volume mirrors the way DenoiseChannels works.
      auto filter = makeFilter();
      filter->SetInput(select->GetOutput());
      ::testing::internal::CaptureStdout();
      filter->Update();
      ::testing::internal::GetCapturedStdout();
      itk::ImageRegionConstIterator<Channel> e(filter->GetOutput(), filter->GetOutput()->GetLargestPossibleRegion());
      itk::ImageRegionConstIterator<ItkDwi> o(out, out->GetLargestPossibleRegion());
      // The two iterators advance together and therefore need equal regions; component k of the
      // result is compared exactly with the scalar volume, without a tolerance.
      for (; !e.IsAtEnd(); ++e, ++o)
        ASSERT_EQ(e.Get(), o.Get()[k]) << "volume " << k << " at " << e.GetIndex();
    }
  }
} // namespace

TEST_F(DenoisingView, FormDefaults)
{
  QWidget *top = harness.GetViewWidget(view);
  EXPECT_EQ("QvornDenoisingViewControls", top->objectName());
  EXPECT_EQ("QvornTemplate", top->windowTitle());
  auto *filters = Control<QComboBox>("m_SelectFilterComboBox");
  // The order of the entries is part of the contract: the view casts the index straight to Method,
  // so 0, 1 and 2 must stay total variation, Gaussian and non-local means.
  ASSERT_EQ(3, filters->count());
  EXPECT_EQ("Total-variation", filters->itemText(0));
  EXPECT_EQ("Discrete Gaussian", filters->itemText(1));
  EXPECT_EQ("Non-local means", filters->itemText(2));
  EXPECT_EQ(0, filters->currentIndex());
  EXPECT_EQ("Start", Control<QAbstractButton>("m_ApplyButton")->text());
  EXPECT_EQ("Input Image:", Control<QLabel>("m_DwiLabel")->text());
  EXPECT_EQ("Filter:", Control<QLabel>("m_DwiLabel_2")->text());

  struct Box
  {
    const char *name;
    double minimum, maximum, value;
  };
  // The lower limit of 1 also matters to the view, which casts the non-local means values to
  // unsigned int; a negative value would turn into a huge one.
  for (const Box &b : {Box{"m_TvIterationsBox", 1, 999, 1}, Box{"m_NlmSearchRadiusBox", 1, 999, 4},
                       Box{"m_NlmNumPatchesBox", 1, 999, 10}, Box{"m_NlmPatchSizeBox", 1, 50, 1},
                       Box{"m_NlmIterationsBox", 1, 999, 4}})
  {
    auto *box = Control<QSpinBox>(b.name);
    EXPECT_EQ(b.minimum, box->minimum()) << b.name;
    EXPECT_EQ(b.maximum, box->maximum()) << b.name;
    EXPECT_EQ(b.value, box->value()) << b.name;
  }
  for (const Box &b : {Box{"m_TvLambdaBox", 0, 1, 0.1}, Box{"m_GaussVarianceBox", 1, 99999, 1}})
  {
    auto *box = Control<QDoubleSpinBox>(b.name);
    EXPECT_EQ(4, box->decimals()) << b.name;
    EXPECT_DOUBLE_EQ(0.1, box->singleStep()) << b.name;
    EXPECT_DOUBLE_EQ(b.minimum, box->minimum()) << b.name;
    EXPECT_DOUBLE_EQ(b.maximum, box->maximum()) << b.name;
    EXPECT_DOUBLE_EQ(b.value, box->value()) << b.name;
  }

  // The focus goes to the filter box.
  top->show();
  // A widget gets the keyboard focus only in an active window, so the form is shown and activated,
  // and the events are processed, before SetFocus is tried.
  top->activateWindow();
  QApplication::processEvents();
  view->SetFocus();
  QApplication::processEvents();
  EXPECT_TRUE(filters->hasFocus());
}

TEST_F(DenoisingView, EachMethodShowsOnlyItsParameters)
{
  // The frames are listed by method index, so the position in this array is the number passed to
  // Method.
  const std::array<const char *, 3> frames{{"m_TvFrame", "m_GaussFrame", "m_NlmFrame"}};
  auto expectShown = [&](int shown)
  {
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(i == shown, Shown(frames[std::size_t(i)])) << frames[std::size_t(i)] << " with method " << shown;
  };
  // No method has been picked yet; this state comes from the UpdateGui call at the end of
  // CreateQtPartControl.
  expectShown(0); // the first showing
  // The sequence shows each method at least once and reaches 2 from both 1 and 0, so a frame left
  // visible by either predecessor would be noticed.
  for (int method : {1, 2, 0, 2})
  {
    Method(method);
    expectShown(method);
  }
  EXPECT_EQ("Variance:", Control<QLabel>("m_LabelParameter_10")->text());
  EXPECT_EQ("Sampling Radius:", Control<QLabel>("m_LabelParameter_6")->text());
  EXPECT_EQ("Num. Patches:", Control<QLabel>("m_LabelParameter_11")->text());
  EXPECT_EQ("Patch Size:", Control<QLabel>("m_LabelParameter_7")->text());
  EXPECT_EQ("Iterations:", Control<QLabel>("m_LabelParameter_9")->text());
}

TEST_F(DenoisingView, OnlyDwisAreListedAndStartNeedsOne)
{
  // Both images are in the storage, yet the predicate of the box keeps them out of the list.
  harness.AddNode(vorn::ViewFixtures::Scalars({{4, 4, 2}}), "scalars");
  harness.AddNode(vorn::ViewFixtures::Tensors({{4, 4, 2}}), "tensors");
  auto *box = Control<QvornDataStorageComboBox>("m_InputImageBox");
  EXPECT_EQ(0, box->count());
  EXPECT_FALSE(Control<QWidget>("m_ApplyButton")->isEnabled());

  auto dwi = harness.AddNode(vorn::ViewFixtures::DwiFromTensor({{4, 4, 2}}), "dwi");
  EXPECT_EQ(1, box->count());
  Choose(dwi);
  EXPECT_TRUE(Control<QWidget>("m_ApplyButton")->isEnabled());
  // Removing the chosen node empties the box, and the index change disables the button again
  // without any user action.
  harness.GetDataStorage()->Remove(dwi);
  EXPECT_EQ(0, box->count());
  EXPECT_FALSE(Control<QWidget>("m_ApplyButton")->isEnabled());

  // The data manager's selection is not the input.
  auto other = harness.AddNode(vorn::ViewFixtures::DwiFromTensor({{4, 4, 2}}), "other");
  harness.Select({other});
  // The three nodes are the scalars, the tensors and "other", as "dwi" was removed; selecting a
  // node must not add a result.
  EXPECT_EQ(NodeCount(), 3u);
}

TEST_F(DenoisingView, EveryMethodAddsADwiBelowTheInput)
{
  struct Case
  {
    int method;
    const char *name;
    std::array<unsigned int, 3> size;
    std::array<double, 3> spacing;
  };
  // Non-local means needs at least 2 x patch size + 1 voxels along each axis
  // and isotropic voxels.
  for (const Case &c : {Case{0, "TotalVariation", {{4, 4, 2}}, {{1.5, 2, 2.5}}},
                        Case{1, "Gauss", {{4, 4, 2}}, {{1.5, 2, 2.5}}}, Case{2, "NLM", {{5, 5, 3}}, {{2, 2, 2}}}})
  {
    // Each case gets a new image and node, so results cannot be mixed up between methods.
    auto image = vorn::DenoisingTestData::Dwi(c.size, false, c.spacing);
    auto input = harness.AddNode(image, "dwi input");
    Choose(input);
    Method(c.method);
    Start();
    auto children = Children(input);
    ASSERT_EQ(1u, children.size()) << c.name;
    EXPECT_EQ(c.name, children[0]->GetName());
    auto *result = dynamic_cast<vorn::Image *>(children[0]->GetData());
    ASSERT_NE(nullptr, result);
    vorn::DenoisingTestData::ExpectDiffusionPropertiesKept(image, result);

    ItkDwi::Pointer in = Helper::GetItkVectorImage(image);
    ItkDwi::Pointer out = Helper::GetItkVectorImage(result);
    // The test DWI has seven volumes, and the result must keep all of them.
    EXPECT_EQ(7u, out->GetNumberOfComponentsPerPixel());
    EXPECT_EQ(in->GetLargestPossibleRegion(), out->GetLargestPossibleRegion());
    EXPECT_EQ(in->GetSpacing(), out->GetSpacing());
    EXPECT_EQ(in->GetOrigin(), out->GetOrigin());
    EXPECT_EQ(in->GetDirection(), out->GetDirection());

    // Rebuilt, not copied: the original directions and the b-value map.
    ASSERT_NE(nullptr, Helper::GetOriginalGradientContainer(result));
    // The containers are compared by address, which shows that the result has its own; the b-value
    // maps below are compared by content.
    EXPECT_NE(Helper::GetOriginalGradientContainer(image), Helper::GetOriginalGradientContainer(result));
    EXPECT_EQ(Helper::GetBValueMap(image), Helper::GetBValueMap(result));

    // Only total variation and Gaussian results are compared voxel by voxel. Non-local means draws
    // its patches at random, so for it the test stops at the geometry and the properties.
    if (c.method == 0)
      ExpectVolumes(image, result,
                    []()
                    {
                      auto f = itk::TotalVariationDenoisingImageFilter<Channel, Channel>::New();
                      f->SetLambda(0.1);
                      f->SetNumberOfIterations(1);
                      return f;
                    });
    if (c.method == 1)
      ExpectVolumes(image, result,
                    []()
                    {
                      auto f = itk::DiscreteGaussianImageFilter<Channel, Channel>::New();
                      f->SetVariance(1.0);
                      return f;
                    });
    EXPECT_TRUE(harness.Dialogs().calls.isEmpty()) << c.name;
    // Clearing both nodes leaves the input box empty for the next case.
    harness.GetDataStorage()->Remove(children[0]);
    harness.GetDataStorage()->Remove(input);
  }
}

TEST_F(DenoisingView, ParametersReachTheFilterAndRunsRepeat)
{
  auto image = vorn::DenoisingTestData::Dwi({{4, 4, 2}});
  auto input = harness.AddNode(image, "dwi");
  Choose(input);
  // Both values differ from the defaults of 0.1 and 1, so a parameter that did not reach the
  // filter would show.
  Control<QDoubleSpinBox>("m_TvLambdaBox")->setValue(0.5);
  Control<QSpinBox>("m_TvIterationsBox")->setValue(3);
  ::testing::internal::CaptureStdout();
  // Start() would discard the printed text, which is needed here to count the iterations.
  Control<QAbstractButton>("m_ApplyButton")->click();
  const std::string printed = ::testing::internal::GetCapturedStdout();
  std::size_t lines = 0;
  // Each search begins one character after the last match, so every occurrence is counted once.
  for (std::size_t at = printed.find("Iteration "); at != std::string::npos; at = printed.find("Iteration ", at + 1))
    ++lines;
  // Seven volumes with three iterations each give 21 lines; one filter run on fewer volumes or
  // with the default count would give another number.
  EXPECT_EQ(7u * 3u, lines);
  EXPECT_NE(std::string::npos, printed.find("Iteration 3/3\n"));

  Method(1);
  Control<QDoubleSpinBox>("m_GaussVarianceBox")->setValue(4.0);
  Start();
  // The second run must add a further child and neither replace nor reuse the first.
  Start();
  auto children = Children(input);
  // One total-variation run and two Gaussian runs make three children.
  ASSERT_EQ(3u, children.size());
  EXPECT_EQ("TotalVariation", children[0]->GetName());
  EXPECT_EQ("Gauss", children[1]->GetName());
  EXPECT_EQ("Gauss", children[2]->GetName());
  // Equal parameters still give separate images, so one result can be changed or removed without
  // touching the other.
  EXPECT_NE(children[1]->GetData(), children[2]->GetData());
  ExpectVolumes(image, static_cast<vorn::Image *>(children[0]->GetData()),
                []()
                {
                  auto f = itk::TotalVariationDenoisingImageFilter<Channel, Channel>::New();
                  f->SetLambda(0.5);
                  f->SetNumberOfIterations(3);
                  return f;
                });
  // The second Gaussian result is compared with the original input filtered once, which shows that
  // a repeated run does not start from an earlier result.
  ExpectVolumes(image, static_cast<vorn::Image *>(children[2]->GetData()),
                []()
                {
                  auto f = itk::DiscreteGaussianImageFilter<Channel, Channel>::New();
                  f->SetVariance(4.0);
                  return f;
                });
}

TEST_F(DenoisingView, ImageThatIsNoDwiAnyMoreIsNotProcessed)
{
  auto image = vorn::DenoisingTestData::Dwi({{4, 4, 2}});
  auto input = harness.AddNode(image, "dwi");
  Choose(input);
  // The property is removed after the choice, so the box still holds the node and the button is
  // still enabled. The click thus reaches the second check in StartDenoising, which the list's
  // predicate cannot replace.
  image->GetPropertyList()->RemoveProperty(Helper::GRADIENTCONTAINERPROPERTYNAME);
  const unsigned int before = NodeCount();
  Start();
  EXPECT_EQ(before, NodeCount());
  // Exactly one dialog is expected: the early return must keep the general failure message from
  // following the warning.
  ASSERT_EQ(1, harness.Dialogs().calls.size());
  EXPECT_EQ("Warning", harness.Dialogs().calls[0].kind);
  EXPECT_EQ("Image not processed", harness.Dialogs().calls[0].title);
  EXPECT_EQ("Input is not a diffusion-weighted image!", harness.Dialogs().calls[0].text);
}

TEST_F(DenoisingView, RefusedVolumesLeaveTheStorageAsItWas)
{
  // The backend has to exist before the first run, or the messages of the failing filter would not
  // be captured.
  vorn::testing::CapturingLogBackend log;
  struct Case
  {
    std::array<unsigned int, 3> size;
    bool flat;
    std::array<double, 3> spacing;
    const char *reason;
  };
  // A constant DWI, one thinner than a patch, and one of anisotropic voxels
  // (ITK's smooth disc weights then leave [0, 1]).
  for (const Case &c : {Case{{{5, 5, 3}}, true, {{2, 2, 2}}, "nonconstant"},
                        Case{{{4, 4, 2}}, false, {{2, 2, 2}}, "Patch is larger"},
                        Case{{{5, 5, 3}}, false, {{1.5, 2, 2.5}}, "Patch weights"}})
  {
    // Dialogs and log records pile up across the cases, so both are cleared to keep an earlier
    // failure from satisfying the checks below.
    harness.Dialogs().calls.clear();
    log.Clear();
    auto input = harness.AddNode(vorn::DenoisingTestData::Dwi(c.size, c.flat, c.spacing), "dwi");
    Choose(input);
    Method(2);
    // The count is taken after the input was added, so any difference could come only from the
    // run.
    const unsigned int before = NodeCount();
    Start();
    EXPECT_EQ(before, NodeCount());
    EXPECT_TRUE(Children(input).empty());
    ASSERT_EQ(1, harness.Dialogs().calls.size());
    const auto &call = harness.Dialogs().calls[0];
    EXPECT_EQ("Denoising failed", call.title);
    // The first failing volume ends the loop in DenoiseChannels, so the message names volume 0 and
    // no later one.
    EXPECT_TRUE(call.text.startsWith("Non-local means denoising of volume 0 failed: ")) << call.text.toStdString();
    EXPECT_TRUE(call.text.contains(c.reason)) << call.text.toStdString();
    // The flag is needed because the loop alone would pass without complaint if no record
    // contained the reason.
    bool logged = false;
    for (const auto &record : log.Records())
      if (record.message.find(c.reason) != std::string::npos)
      {
        logged = true;
        EXPECT_EQ("org_vorn_gui_qt_rirovarorizedada_denoising", record.moduleName);
      }
    EXPECT_TRUE(logged);
    harness.GetDataStorage()->Remove(input);
  }
}
