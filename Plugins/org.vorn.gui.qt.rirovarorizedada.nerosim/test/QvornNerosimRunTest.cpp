// Real Nerosim runs, tiny and without k-space acquisition (relaxation off):
// results below the input, side images, files in an output folder, abort,
// failure, the template image and the runs that do not start.
#include "vornNerosimViewTest.h"

#include "vornDiffusionPropertyHelper.h"
#include "vornImageCast.h"
#include "vornViewFixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace
{
  using Helper = vorn::DiffusionPropertyHelper;

  // Sets the form to a 5 x 5 x 2 grid with few directions, so that a complete simulation runs
  // quickly. Tests that need a run to last, to abort it or destroy the view during it, enlarge the
  // grid again.
  class NerosimRun : public vorn::NerosimViewTest
  {
  protected:
    void SetUp() override
    {
      // Must come first: the controls set below belong to the view that the base fixture prepares.
      vorn::NerosimViewTest::SetUp();
      Control<QSpinBox>("m_SizeX")->setValue(5);
      Control<QSpinBox>("m_SizeY")->setValue(5);
      Control<QSpinBox>("m_SizeZ")->setValue(2);
      Control<QDoubleSpinBox>("m_SpacingX")->setValue(1);
      Control<QDoubleSpinBox>("m_SpacingY")->setValue(1);
      Control<QDoubleSpinBox>("m_SpacingZ")->setValue(1);
      // Six directions and one baseline make the seven gradient entries that the run tests count.
      Control<QSpinBox>("m_NumGradientsBox")->setValue(6);
      // Keeps "_RELAX" out of the result names as well, so a plain run is called
      // "b1000_StickBall".
      Control<QCheckBox>("m_RelaxationBox")->setChecked(false);
    }

    // The returned node is the one to look below for results, since a run started from a bundle
    // adds its output as that node's child.
    vorn::DataNode::Pointer SelectBundle(unsigned int fibers = 3, unsigned int points = 5)
    {
      auto node = harness.AddNode(vorn::ViewFixtures::Bundle(fibers, points), "fibers");
      Selector("m_FiberBundleComboBox")->SetSelectedNode(node);
      return node;
    }

    // Reads the log as plain text, so characters typed by the user appear as such and can be
    // searched for.
    QString Status() { return Control<QTextEdit>("m_SimulationStatusText")->toPlainText(); }
  };
} // namespace

TEST_F(NerosimRun, FibersGiveADwiBelowTheBundleWithSideImagesAndFiles)
{
  QTemporaryDir temp;
  ASSERT_TRUE(temp.isValid());
  // The dot in the folder name is deliberate: dots are replaced in the file name, and this shows
  // that the folder part is left alone.
  const QString folder = temp.path() + "/study.v2";
  ASSERT_TRUE(QDir().mkpath(folder));
  Control<QLineEdit>("m_SavePathEdit")->setText(folder);
  // Asks for the volume of each compartment; the two CompartmentVolume images expected further
  // down come from the stick and the ball.
  Control<QCheckBox>("m_VolumeFractionsBox")->setChecked(true);
  auto bundle = SelectBundle();

  ASSERT_TRUE(StartAndWait());
  EXPECT_FALSE(Running());
  const auto results = Children(bundle);
  // The log is attached to the message because it holds the reason when a run produced nothing.
  ASSERT_EQ(1u, results.size()) << Status().toStdString();
  const vorn::DataNode::Pointer result = results[0];
  EXPECT_EQ("b1000_StickBall", result->GetName());
  auto *image = dynamic_cast<vorn::Image *>(result->GetData());
  ASSERT_NE(nullptr, image);
  EXPECT_TRUE(Helper::IsDiffusionWeightedImage(image));
  EXPECT_EQ(1000.0f, Helper::GetReferenceBValue(image));
  EXPECT_EQ(5u, image->GetDimension(0));
  EXPECT_EQ(2u, image->GetDimension(2));
  EXPECT_EQ(7u, Helper::GetGradientContainer(image)->Size());
  // The address is preset to 1, so a call that could not be made doesn't look like a released
  // filter, which reads as 0.
  EXPECT_EQ(0u, quintptr(0) + [&]() {
    quintptr address = 1;
    QMetaObject::invokeMethod(view, "FilterAddress", Q_RETURN_ARG(quintptr, address));
    return address;
  }()); // the filter is released once its output is taken over

  // Side images: what the run produced, in order (no phase or k-space image without a k-space acquisition).
  const std::vector<std::string> sides{"Coil-1-real", "Coil-1-imag", "CompartmentVolume-0", "CompartmentVolume-1"};
  // Both names and order are compared, so an additional image fails the test just as a missing one
  // does.
  EXPECT_EQ(sides, Names(Children(result)));

  // Files: the dots of the folder stay, the result name has none.
  EXPECT_TRUE(QFile::exists(folder + "/b1000_StickBall.nsx"));
  EXPECT_TRUE(QFile::exists(folder + "/b1000_StickBall.dwi"));
  EXPECT_TRUE(Status().contains("Saving output image to " + folder + "/b1000_StickBall.dwi"));
  EXPECT_TRUE(Status().contains("File saved successfully."));
  // isHidden() is asked instead of isVisible(), because a widget in a window that was never shown
  // is not visible even when nothing has hidden it.
  EXPECT_FALSE(Control<QWidget>("m_GenerateImageButton")->isHidden());
  EXPECT_TRUE(Control<QWidget>("m_AbortSimulationButton")->isHidden());
  EXPECT_FALSE(Control<QWidget>("m_SimulationStatusText")->isHidden());
}

// The fractional b-value comes from a DWI template, while the selected bundle remains the input of
// the run and the parent of the result.
TEST_F(NerosimRun, ResultNameKeepsTheDotsOfTheBValueFileNamesDoNot)
{
  QTemporaryDir temp;
  Control<QLineEdit>("m_SavePathEdit")->setText(temp.path());
  vorn::Image::Pointer dwi = vorn::ViewFixtures::DwiFromTensor({5, 5, 2});
  // 1234.5 has an exact float representation, so the name shows it without stray digits.
  Helper::SetReferenceBValue(dwi, 1234.5f);
  Helper::InitializeImage(dwi);
  auto templateNode = harness.AddNode(dwi, "dwi");
  Selector("m_TemplateComboBox")->SetSelectedNode(templateNode);
  auto bundle = SelectBundle();
  ASSERT_TRUE(StartAndWait());
  const auto results = Children(bundle);
  ASSERT_EQ(1u, results.size()) << Status().toStdString();
  EXPECT_EQ("b1234.5_StickBall", results[0]->GetName());
  // The dot of the b-value becomes an underscore in both file names: "b1234.5" turns into
  // "b1234_5".
  EXPECT_TRUE(QFile::exists(temp.path() + "/b1234_5_StickBall.nsx"));
  EXPECT_TRUE(QFile::exists(temp.path() + "/b1234_5_StickBall.dwi"));
  EXPECT_TRUE(Children(templateNode).empty()); // the bundle wins
}

TEST_F(NerosimRun, AbortAddsNothing)
{
  // The larger grid, with 30 directions and 30 fibers, keeps the run busy long enough for the
  // abort to reach it.
  Control<QSpinBox>("m_SizeX")->setValue(40);
  Control<QSpinBox>("m_SizeY")->setValue(40);
  Control<QSpinBox>("m_SizeZ")->setValue(10);
  Control<QSpinBox>("m_NumGradientsBox")->setValue(30);
  auto bundle = SelectBundle(30, 40);
  const int nodes = int(harness.GetDataStorage()->GetAll()->Size());
  // Connected before the click, so the end of the thread can't be missed however early it comes.
  QSignalSpy finished(Thread(), &QThread::finished);
  Control<QCommandLinkButton>("m_GenerateImageButton")->click();
  ASSERT_TRUE(QMetaObject::invokeMethod(view, "KillThread"));
  auto *abort = Control<QCommandLinkButton>("m_AbortSimulationButton");
  // Disabled state and changed text are checked before any events are processed, because handling
  // the end of the thread puts both back.
  EXPECT_FALSE(abort->isEnabled());
  EXPECT_EQ("Aborting simulation ...", abort->text());
  // The count is looked at first: wait() reacts only to a further emission and would sit out its
  // full two minutes if the signal had already been recorded.
  ASSERT_TRUE(finished.count() > 0 || finished.wait(120000));
  // Lets the view handle the end of the thread, which may still be waiting in the event queue of
  // this thread.
  for (int i = 0; i < 20; ++i)
    QCoreApplication::processEvents();
  EXPECT_TRUE(abort->isHidden());
  EXPECT_TRUE(abort->isEnabled());
  EXPECT_EQ("Abort simulation", abort->text());
  EXPECT_FALSE(Control<QWidget>("m_GenerateImageButton")->isHidden());
  // The count was taken after the bundle was added, so equality rules out a result and side images
  // anywhere in the storage.
  EXPECT_EQ(nodes, int(harness.GetDataStorage()->GetAll()->Size()));
  EXPECT_TRUE(Children(bundle).empty());
}

TEST_F(NerosimRun, AFailedRunIsReportedAndAddsNothing)
{
  // Two non-fiber compartments without volume fraction maps: the filter refuses the run.
  Control<QComboBox>("m_Compartment4Box")->setCurrentIndex(1);
  auto bundle = SelectBundle();
  const int nodes = int(harness.GetDataStorage()->GetAll()->Size());
  // StartAndWait() tells that the run came to its end, not that it succeeded, so it is true here
  // too; the outcome is read from the log.
  ASSERT_TRUE(StartAndWait());
  EXPECT_TRUE(Status().contains("Simulation failed: "));
  EXPECT_TRUE(Status().contains("non-fiber")) << Status().toStdString();
  EXPECT_EQ(nodes, int(harness.GetDataStorage()->GetAll()->Size()));
  EXPECT_TRUE(Children(bundle).empty());
}

TEST_F(NerosimRun, DwiAloneIsSimulatedAgainWithSignalScaleOne)
{
  auto templateNode = harness.AddNode(vorn::ViewFixtures::DwiFromTensor({4, 4, 2}), "dwi");
  Selector("m_TemplateComboBox")->SetSelectedNode(templateNode);
  ASSERT_TRUE(StartAndWait());
  // The fixture doesn't set the scale, so the 1 is chosen by the run that has a DWI as its only
  // input.
  EXPECT_EQ(1.0f, Parameters().m_SignalGen.m_SignalScale);
  const auto results = Children(templateNode);
  ASSERT_EQ(1u, results.size()) << Status().toStdString();
  auto *image = dynamic_cast<vorn::Image *>(results[0]->GetData());
  ASSERT_NE(nullptr, image);
  EXPECT_TRUE(Helper::IsDiffusionWeightedImage(image));
  EXPECT_EQ(7u, Helper::GetGradientContainer(image)->Size());
}

TEST_F(NerosimRun, NothingSelectedMakesATemplateImage)
{
  Control<QSpinBox>("m_SizeX")->setValue(2);
  Control<QSpinBox>("m_SizeY")->setValue(3);
  Control<QSpinBox>("m_SizeZ")->setValue(1);
  Control<QDoubleSpinBox>("m_SpacingX")->setValue(2);
  Control<QDoubleSpinBox>("m_SpacingY")->setValue(2);
  Control<QDoubleSpinBox>("m_SpacingZ")->setValue(2);
  // A plain click is enough here: the image is made during the click and no simulation thread is
  // left running.
  Control<QCommandLinkButton>("m_GenerateImageButton")->click();
  EXPECT_FALSE(Running());
  auto dummy = harness.GetDataStorage()->GetNamedNode("Dummy");
  ASSERT_NE(nullptr, dummy);
  // No source node means the image stands at the top level of the storage.
  EXPECT_TRUE(harness.GetDataStorage()->GetSources(dummy, nullptr, true)->Size() == 0);
  auto *image = dynamic_cast<vorn::Image *>(dummy->GetData());
  ASSERT_NE(nullptr, image);
  itk::Image<unsigned int, 3>::Pointer voxels;
  vorn::CastToItkImage(image, voxels);
  // Voxels are numbered from 0 with x running fastest, so voxel (x, y) holds x + 2 * y and the
  // last one, (1, 2), holds 5.
  unsigned int expected = 0;
  for (itk::IndexValueType y = 0; y < 3; ++y)
    for (itk::IndexValueType x = 0; x < 2; ++x)
      EXPECT_EQ(expected++, voxels->GetPixel({{x, y, 0}}));
  const vorn::Point3D origin = image->GetGeometry()->GetOrigin();
  // Half of the spacing of 2 again, the same rule as for simulated images.
  EXPECT_EQ(1.0, origin[0]);
  EXPECT_EQ(1.0, origin[1]);
  EXPECT_EQ(1.0, origin[2]);
  ASSERT_EQ(1, harness.Dialogs().CallsOf("Information").size());
  EXPECT_EQ("Template image generated", harness.Dialogs().CallsOf("Information")[0].title);
}

TEST_F(NerosimRun, RunsThatDoNotStart)
{
  // A bundle without fibers: nothing happens.
  auto empty = harness.AddNode(vorn::FiberBundle::New(), "empty");
  Selector("m_FiberBundleComboBox")->SetSelectedNode(empty);
  Control<QCommandLinkButton>("m_GenerateImageButton")->click();
  EXPECT_FALSE(Running());
  // No dialog at all may appear for the empty bundle; the count of exactly one after the second
  // click relies on that.
  EXPECT_TRUE(harness.Dialogs().calls.isEmpty());

  // A prototype compartment without a DWI to sample from.
  SelectBundle();
  // Entry 3 of this box is the prototype model, and neither a template nor any other DWI has been
  // selected.
  Control<QComboBox>("m_Compartment1Box")->setCurrentIndex(3);
  Control<QCommandLinkButton>("m_GenerateImageButton")->click();
  EXPECT_FALSE(Running());
  ASSERT_EQ(1, harness.Dialogs().CallsOf("Information").size());
  EXPECT_EQ("Simulation cancelled", harness.Dialogs().CallsOf("Information")[0].title);
  EXPECT_EQ("Prototype signal but no diffusion-weighted image selected to sample signal from.",
            harness.Dialogs().CallsOf("Information")[0].text);
}

TEST_F(NerosimRun, DestroyingTheViewMidRunEndsCleanly)
{
  Control<QSpinBox>("m_SizeX")->setValue(40);
  Control<QSpinBox>("m_SizeY")->setValue(40);
  Control<QSpinBox>("m_SizeZ")->setValue(10);
  Control<QSpinBox>("m_NumGradientsBox")->setValue(30);
  SelectBundle(30, 40);
  Control<QCommandLinkButton>("m_GenerateImageButton")->click();
  // Confirms that the view is deleted during a run and not after it.
  EXPECT_TRUE(Running());
  delete view; // aborts the run and waits for its thread
  // Clears the fixture's pointer so that nothing reaches the deleted view through it later on.
  view = nullptr;
  // Anything the run left in the event queue is delivered now, when a call into the deleted view
  // would show up.
  for (int i = 0; i < 20; ++i)
    QCoreApplication::processEvents();
  SUCCEED();
}

TEST_F(NerosimRun, AFailedSaveIsLoggedAsPlainTextAndKeepsTheResult)
{
  // The folder can't be written to, and its name contains markup so that the same run also tests
  // how the log displays it.
  Control<QLineEdit>("m_SavePathEdit")->setText("/nonexistent/<b>bold</b>");
  auto bundle = SelectBundle();
  ASSERT_TRUE(StartAndWait());
  // The result is in the storage although its file could not be written; saving is not a condition
  // for adding it.
  EXPECT_EQ(1u, Children(bundle).size());
  EXPECT_TRUE(Status().contains("Exception during DWI writing: ")) << Status().toStdString();
  EXPECT_TRUE(Status().contains("<b>bold</b>")) << Status().toStdString(); // shown as typed, not as markup
  EXPECT_FALSE(Status().contains("File saved successfully."));
}
