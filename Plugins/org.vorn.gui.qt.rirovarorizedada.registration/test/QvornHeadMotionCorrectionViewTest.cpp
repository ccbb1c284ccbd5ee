// The head-motion correction view, offscreen.
#include "vornRegistrationPluginTest.h"

#include "QvornDataStorageComboBox.h"

#include "vornDiffusionPropertyHelper.h"
#include "vornRegistrationTestDwi.h"
#include "vornRegistrationTestPhantom.h"
#include "vornStringProperty.h"
#include "vornViewFixtures.h"

#include <QCommandLinkButton>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>

namespace
{
  using HeadMotionView = vorn::RegistrationPluginTest;
  // Must match the class name that the activator registers, because the tests open the view by
  // this string.
  const char *const ClassName = "QvornHeadMotionCorrectionView";

  /** 4 volumes on a 24^3 grid: b = 0, then three directions, each volume the
   *  phantom at its own strength. */
  vorn::Image::Pointer SmallDwi()
  {
    itk::Point<double, 3> origin;
    // At a spacing of 2 mm, 24 voxels span (24 - 1) * 2 = 46 mm between the outer voxel centres;
    // half of that, 23, puts the phantom's centre in the middle of the grid.
    for (unsigned int d = 0; d < 3; ++d)
      origin[d] = vorn::testing::PhantomCentre[d] - 23.0;
    std::vector<vorn::testing::Direction> directions{vorn::testing::Direction(0.0),
                                                     vorn::testing::UnitDirection(90, 0),
                                                     vorn::testing::UnitDirection(90, 90),
                                                     vorn::testing::UnitDirection(0, 0)};
    // The factor is 1000 for volume 0 and 550, 600 and 650 for volumes 1 to 3, so the volumes stay
    // distinguishable.
    auto dwi = vorn::testing::MakeDwi({24, 24, 24}, origin, directions,
                                      [](unsigned int k, const itk::Point<double, 3> &p)
                                      { return (k == 0 ? 1000.0 : 500.0 + 50.0 * k) * vorn::testing::PhantomValue(p); });
    // Lets the correction test see that properties of the input reach the output.
    dwi->SetProperty("DICOM.0010.0010", vorn::StringProperty::New("Patient^Test"));
    return dwi;
  }
} // namespace

// Checks the built form first, then how the start button follows the selection, storage changes
// and the focus.
TEST_F(HeadMotionView, FormAndEnabling)
{
  ASSERT_NE(nullptr, Open(ClassName));
  QWidget *form = harness.GetViewWidget(view);
  EXPECT_EQ("QvornHeadMotionCorrectionViewControls", form->objectName());
  EXPECT_EQ(QSize(435, 744), form->size());
  EXPECT_EQ("Form", form->windowTitle());
  EXPECT_EQ("QCommandLinkButton:disabled {\n  border: none;\n}\n\nQGroupBox {\n  background-color: transparent;\n}",
            form->styleSheet());
  EXPECT_EQ("Input Image:", Control<QLabel>("label")->text());
  auto *frame = Control<QFrame>("frame");
  EXPECT_EQ(QFrame::NoFrame, frame->frameShape());
  EXPECT_EQ(QMargins(0, 0, 0, 0), Control<QGridLayout>("gridLayout")->contentsMargins());
  ASSERT_NE(nullptr, Control<QGridLayout>("gridLayout_2"));
  auto *box = Control<QvornDataStorageComboBox>("m_ImageBox");
  auto *button = Control<QCommandLinkButton>("m_RegistrationStartButton");
  EXPECT_EQ("Start Head Motion Correction", button->text());

  // No image: disabled. Any image, a scalar one too: enabled. The last image removed: disabled again.
  EXPECT_FALSE(button->isEnabled());
  EXPECT_EQ("No Diffusion image selected.", button->toolTip());
  auto bundle = harness.AddNode(vorn::ViewFixtures::Bundle(), "tracts");
  EXPECT_EQ(0, box->count()); // only images are listed
  auto scalar = harness.AddNode(vorn::ViewFixtures::Scalars({4, 4, 4}), "t1");
  box->SetSelectedNode(scalar);
  EXPECT_TRUE(button->isEnabled());
  EXPECT_EQ("Start Registration", button->toolTip());
  // The test changes only the storage here; the view has to notice the removal itself and bring
  // back both the disabled state and its tool tip.
  harness.GetDataStorage()->Remove(scalar);
  EXPECT_FALSE(button->isEnabled());
  EXPECT_EQ("No Diffusion image selected.", button->toolTip());

  // The focus refreshes the state and lands on the button.
  harness.AddNode(vorn::ViewFixtures::Scalars({4, 4, 4}), "t2");
  // Sets a state that contradicts the selected image, so the button can be enabled again only if
  // SetFocus recomputes it.
  button->setEnabled(false);
  view->SetFocus();
  EXPECT_TRUE(button->isEnabled());
  // The slot is found by name at run time: renaming UpdateGUI, or making it a plain method, would
  // still compile but return false here.
  EXPECT_TRUE(QMetaObject::invokeMethod(view, "UpdateGUI")); // a second form is never built
  view->CreateQtPartControl(form);
  EXPECT_EQ(1, form->findChildren<QvornDataStorageComboBox *>().size());
}

// The correction runs inside the click: the result is checked directly afterwards, without waiting
// for events.
TEST_F(HeadMotionView, CorrectsADwiIntoANodeBelowIt)
{
  ASSERT_NE(nullptr, Open(ClassName));
  vorn::Image::Pointer dwi = SmallDwi();
  auto input = harness.AddNode(dwi, "dwi");
  auto unnamed = AddUnnamed(SmallDwi());
  // Counted after both inputs are in the storage, so a difference of one is the corrected node
  // alone.
  const unsigned int before = NodeCount();

  auto *box = Control<QvornDataStorageComboBox>("m_ImageBox");
  auto *button = Control<QCommandLinkButton>("m_RegistrationStartButton");
  box->SetSelectedNode(input);
  button->click();
  ASSERT_EQ(before + 1, NodeCount());
  EXPECT_EQ(std::vector<std::string>{"dwi_Corrected"}, ChildNames(input));
  auto corrected = dynamic_cast<vorn::Image *>(Named("dwi_Corrected")->GetData());
  ASSERT_NE(nullptr, corrected);
  EXPECT_NE(dwi.GetPointer(), corrected);
  EXPECT_TRUE(vorn::DiffusionPropertyHelper::IsDiffusionWeightedImage(corrected));
  // Four components mean that the unweighted volume and the three weighted ones all survive the
  // correction.
  EXPECT_EQ(4u, corrected->GetPixelType().GetNumberOfComponents());
  std::string patient;
  EXPECT_TRUE(corrected->GetPropertyList()->GetStringProperty("DICOM.0010.0010", patient));
  EXPECT_EQ("Patient^Test", patient);
  EXPECT_TRUE(input->GetVisibility()); // no visibility change
  EXPECT_TRUE(harness.Dialogs().calls.isEmpty());

  box->SetSelectedNode(unnamed);
  button->click();
  // An empty node name adds nothing in front of the suffix, so the child is called just
  // "_Corrected".
  EXPECT_EQ(std::vector<std::string>{"_Corrected"}, ChildNames(unnamed));
}

// Covers two refusals at different depths: the view's own check of the image kind, and an error
// raised by the filter after that check has passed.
TEST_F(HeadMotionView, RefusedAndFailingInputAddNothing)
{
  ASSERT_NE(nullptr, Open(ClassName));
  auto *box = Control<QvornDataStorageComboBox>("m_ImageBox");
  auto *button = Control<QCommandLinkButton>("m_RegistrationStartButton");

  // A scalar image enables the button, as the first test shows, so the kind of image has to be
  // checked at the click.
  auto scalar = harness.AddNode(vorn::ViewFixtures::Scalars({4, 4, 4}), "t1");
  box->SetSelectedNode(scalar);
  unsigned int before = NodeCount();
  button->click();
  EXPECT_EQ(before, NodeCount());
  ASSERT_EQ(1, harness.Dialogs().calls.size());
  EXPECT_EQ("Warning", harness.Dialogs().calls[0].kind);
  EXPECT_EQ("Image not processed", harness.Dialogs().calls[0].title);
  EXPECT_EQ("Input is not a diffusion-weighted image!", harness.Dialogs().calls[0].text);

  // A DWI without its b-value map: the filter refuses it; the message is
  // shown, the storage stays as it was and the application goes on.
  vorn::Image::Pointer dwi = SmallDwi();
  // Without this property the image still counts as diffusion-weighted, which the next line
  // asserts. The view's check therefore lets it through and the filter's error path is reached.
  dwi->GetPropertyList()->RemoveProperty(vorn::DiffusionPropertyHelper::BVALUEMAPPROPERTYNAME);
  ASSERT_TRUE(vorn::DiffusionPropertyHelper::IsDiffusionWeightedImage(dwi));
  auto input = harness.AddNode(dwi, "dwi");
  box->SetSelectedNode(input);
  before = NodeCount();
  // Drops the first warning, so that a size of one and index 0 refer to the second refusal.
  harness.Dialogs().calls.clear();
  button->click();
  EXPECT_EQ(before, NodeCount());
  ASSERT_EQ(1, harness.Dialogs().calls.size());
  EXPECT_EQ("Image not processed", harness.Dialogs().calls[0].title);
  // The wording comes from the failure itself, so the test asks only for some text.
  EXPECT_FALSE(harness.Dialogs().calls[0].text.isEmpty());
  // A failed run must leave the button usable, since the image is still selected.
  EXPECT_TRUE(button->isEnabled());
}
