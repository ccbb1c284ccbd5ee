// The simple registration view, offscreen: form, enabling rules, the
// application of a known registration, whole runs in the global pool and the
// tractogram transform.
#include "vornRegistrationPluginTest.h"

#include "QvornDataStorageComboBox.h"
#include "QvornRegistrationJob.h"
#include "ambrelExtensionType.h"

#include "vornDiffusionPropertyHelper.h"
#include "vornFiberBundle.h"
#include "vornImageCast.h"
#include "vornImageReadAccessor.h"
#include "vornImageWriteAccessor.h"
#include "vornPeakImage.h"
#include "vornRegistrationTestDwi.h"
#include "vornRegistrationTestPhantom.h"
#include "vornRegistrationTestSupport.h"
#include "vornStringProperty.h"
#include "vornUIDHelper.h"
#include "vornViewFixtures.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCommandLinkButton>
#include <QGroupBox>
#include <QLabel>
#include <QSpinBox>
#include <QTest>
#include <QThreadPool>

#include <itkAffineTransform.h>
#include <itkEuler3DTransform.h>
#include <itkIdentityTransform.h>
#include <itkLinearInterpolateImageFunction.h>
#include <itkResampleImageFilter.h>
#include <itkVectorIndexSelectionCastImageFilter.h>
#include <vtkPolyData.h>

#include <cmath>

namespace
{
  using SimpleRegistrationView = vorn::RegistrationPluginTest;
  using FloatImage = itk::Image<float, 3>;
  using ShortImage = itk::Image<short, 3>;
  using Euler = itk::Euler3DTransform<double>;
  // Names the registered class, both for opening the view and for destroying it in the test that
  // closes the view early.
  const char *const ClassName = "QvornSimpleRegistrationView";

  /** The known map T, target to moving point. */
  Euler::Pointer KnownEuler()
  {
    auto t = Euler::New();
    itk::Point<double, 3> centre;
    // Turning about the phantom's centre keeps the phantom inside the grids; a rotation about the
    // world origin could carry it far away.
    for (unsigned int d = 0; d < 3; ++d)
      centre[d] = vorn::testing::PhantomCentre[d];
    t->SetCenter(centre);
    // The angles are in radians, about 2.9, -1.7 and 4.6 degrees. They differ in size and sign, as
    // do the shifts, so swapped axes or a map applied in the wrong direction change the result.
    t->SetRotation(0.05, -0.03, 0.08);
    Euler::OutputVectorType translation;
    translation[0] = 1.5;
    translation[1] = -2.0;
    translation[2] = 0.75;
    t->SetTranslation(translation);
    return t;
  }

  /** The fixed grid: 20 x 18 x 16 voxels of 2 mm around the phantom. */
  vorn::Image::Pointer FixedImage()
  {
    return vorn::testing::PhantomImage({20, 18, 16}, [](const itk::Point<double, 3> &p)
                                       { return 100.0 * vorn::testing::PhantomValue(p); });
  }

  /** A moving image on another grid (16^3 of 2 mm, shifted). */
  vorn::Image::Pointer MovingScalar()
  {
    // The offset of 50 keeps a phantom value of 0 apart from the 0 that resampling writes outside
    // the moving grid.
    return vorn::testing::PhantomImage({16, 16, 16}, [](const itk::Point<double, 3> &p)
                                       { return 50.0 + 80.0 * vorn::testing::PhantomValue(p); });
  }

  /** A moving DWI of three volumes (b = 0 and two directions), each volume a
   *  different multiple of the phantom, with a DICOM property. */
  vorn::Image::Pointer MovingDwi(unsigned int volumes = 3)
  {
    itk::Point<double, 3> origin;
    // Half of (14 - 1) * 2 mm, so at a spacing of 2 mm the 14 voxels lie evenly around the
    // phantom's centre.
    for (unsigned int d = 0; d < 3; ++d)
      origin[d] = vorn::testing::PhantomCentre[d] - 13.0;
    std::vector<vorn::testing::Direction> directions{vorn::testing::Direction(0.0)};
    // The first angle grows with k but stays below 180 degrees: with 3 volumes it is about 73.3
    // and 126.7, with 65 volumes the last one is about 177.5. No two weighted volumes share a
    // direction.
    for (unsigned int k = 1; k < volumes; ++k)
      directions.push_back(vorn::testing::UnitDirection(20.0 + 160.0 * k / volumes, 37.0 * k));
    // Volumes 0, 1 and 2 get the factors 300, 600 and 900, so a mix-up of volumes shows in the
    // comparison per volume. The data is read as short later on, so a larger number of volumes has
    // to keep factor times phantom value below 32768.
    auto dwi = vorn::testing::MakeDwi({14, 14, 14}, origin, directions,
                                      [](unsigned int k, const itk::Point<double, 3> &p)
                                      { return (300.0 * (k + 1)) * vorn::testing::PhantomValue(p); });
    // A marker to look for in the result, which shows whether properties are carried over.
    dwi->SetProperty("DICOM.0008.0060", vorn::StringProperty::New("MR"));
    return dwi;
  }

  // The reference for resampled results, computed with plain ITK. The filter asks the transform
  // where an output point lies in the input, so it needs the map from target to moving space, not
  // its inverse. Values are interpolated linearly, and points outside the input become 0.
  template <class TImage>
  typename TImage::Pointer ItkResample(const TImage *input, const itk::Transform<double, 3, 3> *t, const FloatImage *grid)
  {
    auto resample = itk::ResampleImageFilter<TImage, TImage>::New();
    resample->SetInput(input);
    resample->SetTransform(t);
    resample->SetInterpolator(itk::LinearInterpolateImageFunction<TImage, double>::New());
    resample->SetDefaultPixelValue(0);
    // Size, origin, spacing and direction all come from the grid, so a voxel of the output lies at
    // the same world position as that voxel of the grid.
    resample->SetSize(grid->GetLargestPossibleRegion().GetSize());
    resample->SetOutputOrigin(grid->GetOrigin());
    resample->SetOutputSpacing(grid->GetSpacing());
    resample->SetOutputDirection(grid->GetDirection());
    resample->Update();
    // The returned smart pointer takes its own reference to the output before the local filter is
    // released.
    return resample->GetOutput();
  }

  // Gives the pixels as float whatever the image's own scalar type is, so scalar images can be
  // compared through one type.
  FloatImage::Pointer AsFloat(const vorn::Image *image)
  {
    FloatImage::Pointer itk;
    vorn::CastToItkImage(image, itk);
    return itk;
  }

  // Compares size, origin and spacing along the three axes; the axis directions are not part of
  // this check. The tolerance applies to the world values, while the sizes must be equal.
  void ExpectSameGrid(const FloatImage *expected, const vorn::Image *actual)
  {
    const vorn::BaseGeometry *geometry = actual->GetGeometry(0);
    for (unsigned int d = 0; d < 3; ++d)
    {
      EXPECT_EQ(expected->GetLargestPossibleRegion().GetSize()[d], actual->GetDimension(d));
      EXPECT_NEAR(expected->GetOrigin()[d], geometry->GetOrigin()[d], 1e-6);
      EXPECT_NEAR(expected->GetSpacing()[d], geometry->GetSpacing()[d], 1e-6);
    }
  }

  // The angle between two vectors in radians, independent of their lengths. Both vectors must be
  // non-zero, since the division has no meaning otherwise.
  double Angle(const vnl_vector_fixed<double, 3> &a, const vnl_vector_fixed<double, 3> &b)
  {
    const double c = dot_product(a, b) / (a.magnitude() * b.magnitude());
    // Rounding can push the cosine of parallel vectors slightly beyond 1, where acos gives NaN.
    // Next to 1 a rounding error of 1e-16 already becomes an angle of about 1.5e-8, well below the
    // tolerances used in this file.
    return std::acos(std::max(-1.0, std::min(1.0, c)));
  }

  // Delivers events between the polls and returns as soon as the condition holds; after the time
  // limit it returns false, so a job that never ends fails a test instead of blocking it.
  bool WaitUntil(const std::function<bool()> &done, int milliseconds = 60000)
  {
    return QTest::qWaitFor(done, milliseconds);
  }

  /** Waits, delivering events meanwhile, until the global pool has no work:
   *  a job waits for the view's slot, so blocking here would never end. */
  bool PoolIdle()
  {
    // Each poll blocks for at most a millisecond, and the events are delivered between the polls.
    return WaitUntil([]() { return QThreadPool::globalInstance()->waitForDone(1); });
  }
} // namespace

// Checks the freshly opened form with an empty storage, before any rule or selection has changed a
// control.
TEST_F(SimpleRegistrationView, Form)
{
  ASSERT_NE(nullptr, Open(ClassName));
  QWidget *form = harness.GetViewWidget(view);
  EXPECT_EQ("QvornSimpleRegistrationViewControls", form->objectName());
  EXPECT_EQ(QSize(435, 744), form->size());
  EXPECT_EQ("QCommandLinkButton:disabled {\n  border: none;\n}\n\nQGroupBox {\n  background-color: transparent;\n}",
            form->styleSheet());
  const std::vector<std::pair<const char *, const char *>> labels{
    {"label", "Fixed Image:"},       {"label_2", "Moving Image:"},
    {"label_3", "Registration Type:"}, {"label_4", "Output Registration Object:"},
    {"label_7", "Always Resample to Target:"}, {"label_5", "Registration Object:"},
    {"label_6", "Tractogram:"}};
  for (const auto &label : labels)
    EXPECT_EQ(label.second, Control<QLabel>(label.first)->text());
  EXPECT_EQ("Image Registration", Control<QGroupBox>("groupBox_2")->title());
  EXPECT_EQ("Tractography Registration", Control<QGroupBox>("groupBox")->title());
  // Volume numbers start at 0. The maximum of 99 is just the initial value; choosing a DWI sets it
  // to that image's last volume, as the next test checks.
  for (const char *name : {"m_FixedChannelBox", "m_MovingChannelBox"})
  {
    auto *spin = Control<QSpinBox>(name);
    EXPECT_FALSE(spin->isEnabled());
    EXPECT_EQ(0, spin->minimum());
    EXPECT_EQ(99, spin->maximum());
    EXPECT_EQ(0, spin->value());
    EXPECT_EQ("Select dMRI volume used to calculate transformation.", spin->toolTip());
  }
  // The order matters beyond the display: the tests below choose the registration type by index, 0
  // for rigid and 1 for affine.
  auto *type = Control<QComboBox>("m_RegBox");
  ASSERT_EQ(2, type->count());
  EXPECT_EQ("Rigid", type->itemText(0));
  EXPECT_EQ("Affine", type->itemText(1));
  EXPECT_EQ(0, type->currentIndex());
  // The captions are separate labels, label_4 and label_7, so the check boxes carry no text of
  // their own.
  for (const char *name : {"m_RegOutputBox", "m_ResampleBox"})
  {
    EXPECT_FALSE(Control<QCheckBox>(name)->isChecked());
    EXPECT_TRUE(Control<QCheckBox>(name)->text().isEmpty());
  }
  auto *start = Control<QCommandLinkButton>("m_RegistrationStartButton");
  EXPECT_EQ("Start Registration", start->text());
  EXPECT_TRUE(start->toolTip().isEmpty());
  EXPECT_EQ("Start Tractography Registration", Control<QCommandLinkButton>("m_TractoRegistrationStartButton")->text());
  for (const char *name : {"m_FixedImageBox", "m_MovingImageBox", "m_RegObjectBox", "m_TractoBox"})
    EXPECT_NE(nullptr, Control<QvornDataStorageComboBox>(name));
}

// Walks one view through a series of selections and compares the controls after each step. The
// steps build on each other, because the nodes and the selections stay in place.
TEST_F(SimpleRegistrationView, EnablingRules)
{
  ASSERT_NE(nullptr, Open(ClassName));
  auto *fixedBox = Control<QvornDataStorageComboBox>("m_FixedImageBox");
  auto *movingBox = Control<QvornDataStorageComboBox>("m_MovingImageBox");
  auto *fixedChannel = Control<QSpinBox>("m_FixedChannelBox");
  auto *movingChannel = Control<QSpinBox>("m_MovingChannelBox");
  auto *start = Control<QCommandLinkButton>("m_RegistrationStartButton");
  auto *tractoStart = Control<QCommandLinkButton>("m_TractoRegistrationStartButton");
  auto *regObjectBox = Control<QvornDataStorageComboBox>("m_RegObjectBox");
  auto *tractoBox = Control<QvornDataStorageComboBox>("m_TractoBox");

  struct State
  {
    bool fixedChannel, movingChannel, start;
    // A negative value means that the maximum is not compared in this step.
    int fixedMaximum;
    const char *text;
  };
  // Uses non-fatal checks labelled with the step, so one wrong control doesn't hide the others or
  // the later steps.
  auto expect = [&](const char *what, const State &state)
  {
    EXPECT_EQ(state.fixedChannel, fixedChannel->isEnabled()) << what;
    EXPECT_EQ(state.movingChannel, movingChannel->isEnabled()) << what;
    EXPECT_EQ(state.start, start->isEnabled()) << what;
    if (state.fixedMaximum >= 0)
    {
      EXPECT_EQ(state.fixedMaximum, fixedChannel->maximum()) << what;
    }
    EXPECT_EQ(state.text, start->text()) << what;
  };

  expect("no image", {false, false, false, -1, "Start Registration"});
  EXPECT_FALSE(tractoStart->isEnabled());

  auto scalar = harness.AddNode(FixedImage(), "t1");
  auto scalar2 = harness.AddNode(MovingScalar(), "t2");
  fixedBox->SetSelectedNode(scalar);
  movingBox->SetSelectedNode(scalar2);
  // Two scalar images are enough to start. They have no volumes to choose from, so both spin boxes
  // stay disabled and the maximum is still the initial 99.
  expect("scalar images", {false, false, true, 99, "Start Registration"});

  // Volumes are counted from 0, so 65 of them give a highest choice of 64. The number lies below
  // 99 to make the change of the maximum visible.
  auto dwi65 = harness.AddNode(MovingDwi(65), "dwi65");
  fixedBox->SetSelectedNode(dwi65);
  expect("a DWI of 65 volumes, a scalar image", {true, false, true, 64, "Start Registration"});

  // A job running: whatever the selection, the start button stays disabled.
  // (A vector image that is no DWI makes the job fail, so it ends quickly.)
  auto vectors = harness.AddNode(vorn::testing::TwoComponentImage(), "vectors");
  // The vector image is chosen before the click because the job is given its images at the start;
  // the changes of the selection after the click concern the controls alone.
  movingBox->SetSelectedNode(vectors);
  fixedBox->SetSelectedNode(scalar);
  start->click();
  expect("job running", {false, false, false, -1, "Registration in progress ..."});
  // The spin boxes keep following the selection while the job runs: the fixed one is enabled and
  // its maximum goes to 64. The button and its text depend on the job and must not follow.
  fixedBox->SetSelectedNode(dwi65);
  expect("job running, fixed DWI chosen", {true, false, false, 64, "Registration in progress ..."});
  view->SetFocus();
  expect("job running, focus", {true, false, false, 64, "Registration in progress ..."});
  // The end of the job reaches the view through the event loop, so the test has to wait with
  // events running. Afterwards the DWI and the vector image are still selected, which is why the
  // button is enabled again.
  ASSERT_TRUE(WaitUntil([&]() { return start->text() == "Start Registration"; }));
  EXPECT_TRUE(start->isEnabled());

  // The tractogram controls: both a registration object and a tractogram.
  auto wrapper = vorn::testing::WrapTransform(KnownEuler().GetPointer());
  auto reg = harness.AddNode(wrapper, "reg");
  // Nothing was selected by hand: the box takes the first registration object that appears in the
  // storage. The button stays disabled because the tractogram is still missing.
  EXPECT_TRUE(regObjectBox->GetSelectedNode().IsNotNull());
  EXPECT_FALSE(tractoStart->isEnabled());
  auto tracts = harness.AddNode(vorn::ViewFixtures::Bundle(), "tracts");
  tractoBox->SetSelectedNode(tracts);
  EXPECT_TRUE(tractoStart->isEnabled());
  // Taking away one of the two inputs is enough to disable the button, without a change made in
  // the form.
  harness.GetDataStorage()->Remove(reg);
  EXPECT_FALSE(tractoStart->isEnabled());
}

// Calls the view's result slot directly with a known transform, so the expected voxels, geometry
// and gradients can be computed exactly, with no optimiser involved. Eight cases combine rigid or
// affine, refined or resampled, and scalar or DWI.
TEST_F(SimpleRegistrationView, AppliesAKnownRegistration)
{
  ASSERT_NE(nullptr, Open(ClassName));
  auto *fixedBox = Control<QvornDataStorageComboBox>("m_FixedImageBox");
  auto *movingBox = Control<QvornDataStorageComboBox>("m_MovingImageBox");
  auto *start = Control<QCommandLinkButton>("m_RegistrationStartButton");
  auto *type = Control<QComboBox>("m_RegBox");
  auto *resample = Control<QCheckBox>("m_ResampleBox");
  auto *output = Control<QCheckBox>("m_RegOutputBox");

  const Euler::Pointer t = KnownEuler();
  // Filled with the inverse of T, which maps moving points to fixed points. Resampling uses T,
  // while a moved geometry and turned directions use this direct map.
  auto direct = Euler::New();
  t->GetInverse(direct);
  auto wrapper = vorn::testing::WrapTransform(t.GetPointer());
  vorn::Image::Pointer fixed = FixedImage();
  const FloatImage::Pointer fixedGrid = AsFloat(fixed);
  harness.AddNode(fixed, "fixed");
  // The job's images are set before the start: a target that is a vector
  // image makes the real job fail at once, and its late failure is ignored
  // once the result has been applied.
  auto failingTarget = harness.AddNode(vorn::testing::TwoComponentImage(), "vectors");
  // Never run. It only tells the slot which target the result belongs to, and lives on the stack
  // until the last of the direct calls below has returned.
  QvornRegistrationJob job(nullptr); // the job handed to the slot: it holds the target
  job.SetTargetData(fixed);

  int caseIndex = 0;
  // With the image kind in the innermost loop, m0 is rigid, refined and scalar, m1 the same with a
  // DWI, and m7 affine, resampled and a DWI.
  for (const int registrationType : {0, 1})
    for (const bool resampleChecked : {false, true})
      for (const bool isDwi : {false, true})
      {
        const std::string name = "m" + std::to_string(caseIndex);
        const std::string what = name + (registrationType ? " affine" : " rigid") +
                                 (resampleChecked ? " resampled" : "") + (isDwi ? " DWI" : " scalar");
        // The innermost loop alternates in step with the index, so the registration object is
        // requested in the four scalar cases and left out in the four DWI cases.
        const bool withObject = caseIndex % 2 == 0;
        ++caseIndex;
        vorn::Image::Pointer moving = isDwi ? MovingDwi() : MovingScalar();
        auto movingNode = harness.AddNode(moving, name);
        // The selected target and the target held by the job for the slot differ on purpose: the
        // first makes the real job fail, the second defines the grid of the expected result.
        fixedBox->SetSelectedNode(failingTarget);
        movingBox->SetSelectedNode(movingNode);
        type->setCurrentIndex(registrationType);
        resample->setChecked(resampleChecked);
        output->setChecked(withObject);
        // The click has to come first: it puts the view into the running state and fixes the
        // moving node that the slot works on.
        start->click();
        ASSERT_EQ("Registration in progress ...", start->text()) << what;
        // Starting a job gives the moving data a UID if the property was not there before.
        std::string uid;
        EXPECT_TRUE(moving->GetPropertyList()->GetStringProperty(vorn::DataUIDPropertyName, uid)) << what;
        // Both counters are read after the click, so the differences below come from the slot
        // alone.
        const int updates = harness.GetUpdateRequests();
        const unsigned int nodes = NodeCount();

        // The argument types are matched by name with the slot's signature, so a changed signature
        // fails here at run time. View and test share a thread, so the slot has finished when the
        // call returns.
        ASSERT_TRUE(QMetaObject::invokeMethod(view,
                                              "OnRegResultIsAvailable",
                                              Q_ARG(vorn::CVNRegistrationWrapper::Pointer, wrapper),
                                              Q_ARG(const QvornRegistrationJob *, &job)))
          << what;
        EXPECT_TRUE(harness.Dialogs().calls.isEmpty()) << what;
        EXPECT_EQ("Start Registration", start->text()) << what;
        EXPECT_TRUE(start->isEnabled()) << what;
        EXPECT_GT(harness.GetUpdateRequests(), updates) << what;
        // Success hides the moving image, so that it doesn't cover the registered one.
        EXPECT_FALSE(movingNode->GetVisibility()) << what;

        // The suffix follows the type chosen in the form, not the transform: the known map is
        // rigid in the affine cases too.
        const std::string resultName = name + (registrationType ? "_registered (affine)" : "_registered (rigid)");
        auto resultNode = Named(resultName);
        ASSERT_TRUE(resultNode.IsNotNull()) << what;
        // The result has no parent node, unlike the corrected DWI and the registered tractogram,
        // which are placed below their input.
        EXPECT_EQ(0u, harness.GetDataStorage()->GetSources(resultNode)->Size()) << what;
        EXPECT_EQ(nodes + (withObject ? 2u : 1u), NodeCount()) << what;
        const std::string objectName = registrationType ? "Registration Object (affine)" : "Registration Object (rigid)";
        if (withObject)
        {
          ASSERT_EQ(std::vector<std::string>{objectName}, ChildNames(resultNode)) << what;
          // Looked up below the result, since the name is the same for all cases of one type and
          // wouldn't identify the node in the whole storage.
          auto objectNode = harness.GetDataStorage()->GetNamedDerivedNode(objectName, resultNode);
          // The node holds the very wrapper passed to the slot, not a copy of it.
          EXPECT_EQ(wrapper.GetPointer(), objectNode->GetData()) << what;
        }
        else
        {
          EXPECT_TRUE(ChildNames(resultNode).empty()) << what;
        }

        auto *result = dynamic_cast<vorn::Image *>(resultNode->GetData());
        ASSERT_NE(nullptr, result) << what;
        std::string copied;
        if (isDwi)
        {
          EXPECT_TRUE(result->GetPropertyList()->GetStringProperty("DICOM.0008.0060", copied)) << what;
        }

        // Only a rigid registration without the resample option keeps the voxels and moves the
        // geometry. The affine cases are expected on the fixed grid even with the option off.
        const bool refineOnly = registrationType == 0 && !resampleChecked;
        if (refineOnly)
        {
          // Same voxels, the geometry moved by the direct map.
          ASSERT_EQ(moving->GetPixelType().GetNumberOfComponents(), result->GetPixelType().GetNumberOfComponents());
          vorn::Point3D index, before, after;
          // Three different index values, so exchanged axes would show; the voxel lies inside both
          // the 14^3 and the 16^3 grid.
          index[0] = 3.0;
          index[1] = 5.0;
          index[2] = 7.0;
          moving->GetGeometry(0)->IndexToWorld(index, before);
          result->GetGeometry(0)->IndexToWorld(index, after);
          itk::Point<double, 3> p;
          for (unsigned int d = 0; d < 3; ++d)
            p[d] = before[d];
          // The voxel keeps its index and its value, so its new world position must be the old one
          // taken through the direct map.
          const auto expected = direct->TransformPoint(p);
          for (unsigned int d = 0; d < 3; ++d)
            EXPECT_NEAR(expected[d], after[d], 1e-6) << what;
          if (isDwi)
          {
            auto a = vorn::DiffusionPropertyHelper::GetItkVectorImage(moving);
            auto b = vorn::DiffusionPropertyHelper::GetItkVectorImage(result);
            // The volumes of a voxel lie next to each other in the buffer, so the number of values
            // is voxels times volumes: 14^3 * 3 = 8232 for this DWI.
            const std::size_t n = a->GetLargestPossibleRegion().GetNumberOfPixels() * a->GetVectorLength();
            EXPECT_TRUE(std::equal(a->GetBufferPointer(), a->GetBufferPointer() + n, b->GetBufferPointer())) << what;
          }
          else
          {
            auto a = AsFloat(moving), b = AsFloat(result);
            const std::size_t n = a->GetLargestPossibleRegion().GetNumberOfPixels();
            EXPECT_TRUE(std::equal(a->GetBufferPointer(), a->GetBufferPointer() + n, b->GetBufferPointer())) << what;
          }
        }
        else if (isDwi)
        {
          ExpectSameGrid(fixedGrid, result);
          auto movingItk = vorn::DiffusionPropertyHelper::GetItkVectorImage(moving);
          auto resultItk = vorn::DiffusionPropertyHelper::GetItkVectorImage(result);
          ASSERT_EQ(3u, resultItk->GetVectorLength()) << what;
          // Each volume is taken out of the vector image, resampled as a scalar image and compared
          // with its component of the result, so an error in one volume is reported with its
          // number.
          for (unsigned int k = 0; k < 3; ++k)
          {
            auto select = itk::VectorIndexSelectionCastImageFilter<itk::VectorImage<short, 3>, ShortImage>::New();
            select->SetInput(movingItk);
            select->SetIndex(k);
            select->Update();
            auto expected = ItkResample<ShortImage>(select->GetOutput(), t, fixedGrid);
            const std::size_t n = expected->GetLargestPossibleRegion().GetNumberOfPixels();
            int worst = 0;
            for (std::size_t v = 0; v < n; ++v)
              worst = std::max(worst, std::abs(expected->GetBufferPointer()[v] - resultItk->GetBufferPointer()[v * 3 + k]));
            EXPECT_LE(worst, 1) << what << " volume " << k;
          }
        }
        else
        {
          ExpectSameGrid(fixedGrid, result);
          auto expected = ItkResample<FloatImage>(AsFloat(moving), t, fixedGrid);
          auto actual = AsFloat(result);
          const std::size_t n = expected->GetLargestPossibleRegion().GetNumberOfPixels();
          double worst = 0;
          for (std::size_t v = 0; v < n; ++v)
            worst = std::max(worst, double(std::abs(expected->GetBufferPointer()[v] - actual->GetBufferPointer()[v])));
          // Float voxels aren't rounded to whole numbers, so the tolerance is far tighter than for
          // the DWI.
          EXPECT_LE(worst, 1e-3) << what;
        }

        if (isDwi)
        {
          // Every direction turned once by the rotation of the direct map.
          ASSERT_TRUE(vorn::DiffusionPropertyHelper::IsDiffusionWeightedImage(result)) << what;
          const auto before = vorn::testing::CurrentDirections(moving);
          const auto after = vorn::testing::CurrentDirections(result);
          ASSERT_EQ(before.size(), after.size());
          // The known map is rigid, so the matrix of its inverse is a pure rotation and can be
          // applied to the directions as it stands, in the affine cases as well.
          const vnl_matrix_fixed<double, 3, 3> rotation = direct->GetMatrix().GetVnlMatrix();
          // Entry 0 belongs to the unweighted volume and is the zero vector, for which no angle is
          // defined. The small tolerance also rules out a rotation applied twice.
          for (std::size_t i = 1; i < before.size(); ++i)
            EXPECT_LE(Angle(rotation * before[i], after[i]), 1e-6) << what << " direction " << i;
          EXPECT_NE(nullptr, vorn::DiffusionPropertyHelper::GetOriginalGradientContainer(result)) << what;
        }

        // The real job's failure arrives late and is ignored.
        ASSERT_TRUE(PoolIdle());
        // An idle pool means that the job has ended, but its signal may still wait in the event
        // queue. Delivering it now keeps it from arriving in the middle of the next case.
        QCoreApplication::processEvents();
        EXPECT_TRUE(harness.Dialogs().calls.isEmpty()) << what;
        EXPECT_EQ("Start Registration", start->text()) << what;
      }
}

// A peak image holds world vectors: refined or resampled, its peaks turn with
// the grid, and the result is a peak image again.
TEST_F(SimpleRegistrationView, TurnsThePeaksOfAPeakImageWithItsGrid)
{
  ASSERT_NE(nullptr, Open(ClassName));
  const Euler::Pointer t = KnownEuler();
  auto direct = Euler::New();
  t->GetInverse(direct);
  auto wrapper = vorn::testing::WrapTransform(t.GetPointer());
  vorn::Image::Pointer fixed = FixedImage();
  harness.AddNode(fixed, "fixed");
  // As above: a vector image as the job's target fails the real job, whose late failure is ignored.
  auto failingTarget = harness.AddNode(vorn::testing::TwoComponentImage(), "vectors");
  QvornRegistrationJob job(nullptr);
  job.SetTargetData(fixed);
  // A unit vector, since 0.36 + 0.64 = 1, that lies on no axis, so a turn about any of the three
  // axes moves it.
  const vnl_vector_fixed<double, 3> peak(0.6, 0.0, 0.8);

  for (const bool resampleChecked : {false, true})
  {
    const std::string name = resampleChecked ? "resampled" : "refined";
    auto peaks = vorn::PeakImage::New();
    // The fourth dimension holds the x, y and z component of one peak per voxel; the first three
    // repeat the size of the fixed image.
    const unsigned int dims[4] = {20, 18, 16, 3};
    peaks->Initialize(vorn::MakePixelType<itk::Image<float, 4>>(1), 4, dims);
    // The image library treats the fourth dimension as time steps, so there is one geometry for
    // each of them, and all get the fixed image's transform.
    for (unsigned int s = 0; s < peaks->GetTimeSteps(); ++s)
      peaks->GetGeometry(s)->SetIndexToWorldTransform(fixed->GetGeometry(0)->GetIndexToWorldTransform());
    {
      // The inner block ends the write access before the image goes into the storage, where others
      // will read it.
      vorn::ImageWriteAccessor access(peaks.GetPointer());
      auto *data = static_cast<float *>(access.GetData());
      const std::size_t voxels = 20 * 18 * 16;
      for (std::size_t v = 0; v < voxels; ++v)
        for (unsigned int c = 0; c < 3; ++c)
          data[c * voxels + v] = static_cast<float>(peak[c]);
    }
    auto movingNode = harness.AddNode(peaks, name);
    Control<QvornDataStorageComboBox>("m_FixedImageBox")->SetSelectedNode(failingTarget);
    Control<QvornDataStorageComboBox>("m_MovingImageBox")->SetSelectedNode(movingNode);
    // Both rounds are rigid: with the option off the geometry is refined, with it on the peaks are
    // resampled onto the fixed grid.
    Control<QComboBox>("m_RegBox")->setCurrentIndex(0);
    Control<QCheckBox>("m_ResampleBox")->setChecked(resampleChecked);
    Control<QCheckBox>("m_RegOutputBox")->setChecked(false);
    Control<QCommandLinkButton>("m_RegistrationStartButton")->click();
    ASSERT_TRUE(QMetaObject::invokeMethod(view,
                                          "OnRegResultIsAvailable",
                                          Q_ARG(vorn::CVNRegistrationWrapper::Pointer, wrapper),
                                          Q_ARG(const QvornRegistrationJob *, &job)))
      << name;
    EXPECT_TRUE(harness.Dialogs().calls.isEmpty()) << name;
    auto resultNode = Named(name + "_registered (rigid)");
    ASSERT_TRUE(resultNode.IsNotNull()) << name;
    // The cast to the peak class is part of the check: a plain image with the same voxels would
    // fail the next line.
    auto *result = dynamic_cast<vorn::PeakImage *>(resultNode->GetData());
    ASSERT_NE(nullptr, result) << name;
    const vorn::ImageReadAccessor access(result);
    const auto *data = static_cast<const float *>(access.GetData());
    const std::size_t voxels = std::size_t(result->GetDimension(0)) * result->GetDimension(1) * result->GetDimension(2);
    // On a 20 x 18 x 16 grid this is 2880 + 10 = 2890, the voxel (10, 0, 8). As the same peak was
    // written everywhere, one voxel is enough to see the rotation.
    const std::size_t centre = voxels / 2 + result->GetDimension(0) / 2;
    const vnl_vector_fixed<double, 3> turned(data[centre], data[voxels + centre], data[2 * voxels + centre]);
    // The peaks are stored as float, so the tolerance is wider than for the gradient directions.
    EXPECT_LE(Angle(direct->GetMatrix().GetVnlMatrix() * peak, turned), 1e-5) << name;
    ASSERT_TRUE(PoolIdle());
    QCoreApplication::processEvents();
  }
}

// Checks that a result which can't be applied leaves no trace: one warning, the same nodes, a
// visible moving image and a button that can be used again.
TEST_F(SimpleRegistrationView, ARegistrationWithoutAffineFormIsRefused)
{
  ASSERT_NE(nullptr, Open(ClassName));
  auto *fixedBox = Control<QvornDataStorageComboBox>("m_FixedImageBox");
  auto *movingBox = Control<QvornDataStorageComboBox>("m_MovingImageBox");
  auto *start = Control<QCommandLinkButton>("m_RegistrationStartButton");
  auto *type = Control<QComboBox>("m_RegBox");
  auto *resample = Control<QCheckBox>("m_ResampleBox");
  // Requested on purpose: a refused registration must not add its registration object either.
  Control<QCheckBox>("m_RegOutputBox")->setChecked(true);

  // A registration without kernels has neither an affine form nor a mapping.
  auto empty = vorn::CVNRegistrationWrapper::New();
  empty->SetRegistration(cvn::core::Registration<3, 3>::New());
  vorn::Image::Pointer fixed = FixedImage();
  QvornRegistrationJob job(nullptr);
  job.SetTargetData(fixed);
  auto failingTarget = harness.AddNode(vorn::testing::TwoComponentImage(), "vectors");

  // The order of the members is the order of the values in the list below: Case{1, true, false} is
  // an affine, resampled run on a scalar image.
  struct Case
  {
    int type;
    bool resample, dwi;
  };
  // The four cases reach the refusal both by refining the geometry and by resampling, each with a
  // scalar image and with a DWI.
  for (const Case &c : {Case{0, false, false}, Case{1, true, false}, Case{0, true, true}, Case{0, false, true}})
  {
    auto movingNode = harness.AddNode(c.dwi ? MovingDwi() : MovingScalar(), "moving");
    fixedBox->SetSelectedNode(failingTarget);
    movingBox->SetSelectedNode(movingNode);
    type->setCurrentIndex(c.type);
    resample->setChecked(c.resample);
    start->click();
    // The job has already been started, so its moving node is included in the count and any
    // further node would come from the slot.
    const unsigned int nodes = NodeCount();
    // Removes the warning of the previous case, so the count of one below belongs to this case.
    harness.Dialogs().calls.clear();
    ASSERT_TRUE(QMetaObject::invokeMethod(view,
                                          "OnRegResultIsAvailable",
                                          Q_ARG(vorn::CVNRegistrationWrapper::Pointer, empty),
                                          Q_ARG(const QvornRegistrationJob *, &job)));
    EXPECT_EQ(nodes, NodeCount());
    ASSERT_EQ(1, harness.Dialogs().calls.size());
    EXPECT_EQ("Warning", harness.Dialogs().calls[0].kind);
    EXPECT_EQ("Registration not applied", harness.Dialogs().calls[0].title);
    EXPECT_TRUE(movingNode->GetVisibility());
    EXPECT_EQ("Start Registration", start->text());
    EXPECT_TRUE(start->isEnabled());
    ASSERT_TRUE(PoolIdle());
    QCoreApplication::processEvents();
    EXPECT_EQ(1, harness.Dialogs().calls.size()); // the real job's late failure is ignored
    // All cases use the same node name, so the node is removed before the next one is added.
    harness.GetDataStorage()->Remove(movingNode);
  }

  // What the mapping throws is shown; the view returns to idle, adds nothing.
  auto movingNode = harness.AddNode(MovingScalar(), "moving");
  fixedBox->SetSelectedNode(failingTarget);
  movingBox->SetSelectedNode(movingNode);
  start->click();
  // Replaced after the start, when the job already has its image. The slot looks at the node again
  // when the result arrives, finds a tractogram there and has to report this as a warning.
  movingNode->SetData(vorn::ViewFixtures::Bundle()); // the moving data is no image any more
  const unsigned int nodes = NodeCount();
  harness.Dialogs().calls.clear();
  ASSERT_TRUE(QMetaObject::invokeMethod(view,
                                        "OnRegResultIsAvailable",
                                        Q_ARG(vorn::CVNRegistrationWrapper::Pointer,
                                              vorn::testing::WrapTransform(KnownEuler().GetPointer())),
                                        Q_ARG(const QvornRegistrationJob *, &job)));
  EXPECT_EQ(nodes, NodeCount());
  ASSERT_EQ(1, harness.Dialogs().calls.size());
  EXPECT_EQ("Registration not applied", harness.Dialogs().calls[0].title);
  EXPECT_TRUE(harness.Dialogs().calls[0].text.contains("holds no image"));
  EXPECT_TRUE(movingNode->GetVisibility());
  EXPECT_EQ("Start Registration", start->text());
  ASSERT_TRUE(PoolIdle());
}

// Runs the real job from the click to the result node, and judges the outcome by how well the
// images match, not by the transform found.
TEST_F(SimpleRegistrationView, RegistersTwoImagesInThePool)
{
  ASSERT_NE(nullptr, Open(ClassName));
  // The moving image is the phantom turned by 3 degrees and moved by 2 mm.
  auto truth = Euler::New();
  itk::Point<double, 3> centre;
  for (unsigned int d = 0; d < 3; ++d)
    centre[d] = vorn::testing::PhantomCentre[d];
  truth->SetCenter(centre);
  truth->SetRotation(0.0, 0.0, 3.0 * 3.14159265358979323846 / 180.0);
  Euler::OutputVectorType shift;
  shift[0] = 2.0;
  shift[1] = 0.0;
  shift[2] = 0.0;
  truth->SetTranslation(shift);
  // The moving image takes its value at p from the phantom at the inverse of p, so a feature at q
  // in the fixed image appears at truth(q) in the moving one: turned by 3 degrees about the centre
  // and then shifted by 2 mm in x.
  auto inverse = truth->GetInverseTransform();
  vorn::Image::Pointer fixed =
    vorn::testing::PhantomImage({32, 32, 24}, [](const itk::Point<double, 3> &p) { return 100.0 * vorn::testing::PhantomValue(p); });
  vorn::Image::Pointer moving = vorn::testing::PhantomImage(
    {32, 32, 24}, [&](const itk::Point<double, 3> &p) { return 100.0 * vorn::testing::PhantomValue(inverse->TransformPoint(p)); });
  auto fixedNode = harness.AddNode(fixed, "fixed");
  auto movingNode = harness.AddNode(moving, "moving");
  Control<QvornDataStorageComboBox>("m_FixedImageBox")->SetSelectedNode(fixedNode);
  Control<QvornDataStorageComboBox>("m_MovingImageBox")->SetSelectedNode(movingNode);
  auto *start = Control<QCommandLinkButton>("m_RegistrationStartButton");
  start->click();
  EXPECT_EQ("Registration in progress ...", start->text());
  // The node's name is the sign of success. A failed job would never add it, and the wait would
  // end as a failure after a minute.
  ASSERT_TRUE(WaitUntil([&]() { return Named("moving_registered (rigid)").IsNotNull(); }));
  EXPECT_EQ("Start Registration", start->text());
  EXPECT_TRUE(harness.Dialogs().calls.isEmpty());
  EXPECT_FALSE(movingNode->GetVisibility());

  // The result, its geometry refined, sampled on the fixed grid in world space.
  auto *result = dynamic_cast<vorn::Image *>(Named("moving_registered (rigid)")->GetData());
  ASSERT_NE(nullptr, result);
  const FloatImage::Pointer fixedGrid = AsFloat(fixed);
  // A rigid run without resampling leaves the voxels as they were and changes only their place in
  // the world. The identity transform reads the result at the world positions of the fixed voxels,
  // which makes the new geometry count in the comparison.
  auto onFixedGrid = ItkResample<FloatImage>(AsFloat(result), itk::IdentityTransform<double, 3>::New(), fixedGrid);
  vorn::Image::Pointer aligned;
  vorn::CastToVornImage(onFixedGrid.GetPointer(), aligned);
  const double before = vorn::testing::NormalisedCorrelation(moving, fixed);
  const double after = vorn::testing::NormalisedCorrelation(aligned, fixed);
  EXPECT_GE(after, 0.95) << "before " << before;
  // Needed besides the fixed limit: if the images already matched well at the start, the first
  // check alone would pass without any registration.
  EXPECT_GT(after, before);
  EXPECT_TRUE(PoolIdle());
}

// The moving image has two components but is no DWI, so the job starts normally and fails while it
// runs; the view learns of it through the event loop.
TEST_F(SimpleRegistrationView, AFailingJobWarnsAndReturnsToIdle)
{
  ASSERT_NE(nullptr, Open(ClassName));
  auto fixedNode = harness.AddNode(FixedImage(), "fixed");
  auto movingNode = harness.AddNode(vorn::testing::TwoComponentImage(), "vectors");
  Control<QvornDataStorageComboBox>("m_FixedImageBox")->SetSelectedNode(fixedNode);
  Control<QvornDataStorageComboBox>("m_MovingImageBox")->SetSelectedNode(movingNode);
  auto *start = Control<QCommandLinkButton>("m_RegistrationStartButton");
  // Taken before the click, so it also proves that starting and failing adds no node.
  const unsigned int nodes = NodeCount();
  start->click();
  ASSERT_TRUE(WaitUntil([&]() { return !harness.Dialogs().calls.isEmpty(); }));
  EXPECT_EQ("Warning", harness.Dialogs().calls[0].kind);
  EXPECT_EQ("Registration failed", harness.Dialogs().calls[0].title);
  EXPECT_FALSE(harness.Dialogs().calls[0].text.isEmpty());
  EXPECT_EQ("Start Registration", start->text());
  EXPECT_TRUE(start->isEnabled());
  EXPECT_EQ(nodes, NodeCount());
  EXPECT_TRUE(movingNode->GetVisibility());
  EXPECT_TRUE(PoolIdle());
}

// Destroys the view while its job is in the pool. The job must neither wait for the lost receiver
// nor change the storage afterwards.
TEST_F(SimpleRegistrationView, ClosingTheViewWhileAJobRunsDoesNotHang)
{
  ASSERT_NE(nullptr, Open(ClassName));
  auto fixedNode = harness.AddNode(FixedImage(), "fixed");
  auto movingNode = harness.AddNode(MovingScalar(), "moving");
  Control<QvornDataStorageComboBox>("m_FixedImageBox")->SetSelectedNode(fixedNode);
  Control<QvornDataStorageComboBox>("m_MovingImageBox")->SetSelectedNode(movingNode);
  Control<QCommandLinkButton>("m_RegistrationStartButton")->click();
  const unsigned int nodes = NodeCount();
  ambrel::ExtensionType::destroy(ClassName, view);
  // The object is gone, so the pointer is cleared before anything can use it again.
  view = nullptr;
  // With the view gone the GUI thread may wait on the pool: the job emits into nothing.
  EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(120000));
  // Delivers whatever the job left in the queue, so that a late effect would show in the checks
  // that follow.
  QCoreApplication::processEvents();
  EXPECT_EQ(nodes, NodeCount());
  EXPECT_TRUE(movingNode->GetVisibility());
}

// Moves the points of a tractogram by a registration object and compares them with the map worked
// out by hand. The input must stay as it is, and the result goes below it.
TEST_F(SimpleRegistrationView, TransformsACopyOfATractogram)
{
  ASSERT_NE(nullptr, Open(ClassName));
  // The direct map D (moving to fixed space): p -> A p + o.
  using Affine = itk::AffineTransform<double, 3>;
  auto d = Affine::New();
  Affine::MatrixType a;
  // Scales and shears as well as turns, and is not symmetric, so a transposed or inverted matrix
  // gives other points. The determinant is 1.215, so the inverse needed below exists.
  const double values[3][3] = {{1.1, 0.2, 0.0}, {-0.1, 0.9, 0.3}, {0.05, 0.0, 1.2}};
  for (unsigned int i = 0; i < 3; ++i)
    for (unsigned int j = 0; j < 3; ++j)
      a[i][j] = values[i][j];
  Affine::OutputVectorType o;
  o[0] = 4.0;
  o[1] = -3.0;
  o[2] = 2.5;
  d->SetMatrix(a);
  d->SetOffset(o);
  auto t = Affine::New();
  // A registration carries the map from target to moving space, so the inverse of D is wrapped.
  // The view has to turn it round again to move the points with D.
  d->GetInverse(t);
  auto wrapper = vorn::testing::WrapTransform(t.GetPointer());

  vorn::FiberBundle::Pointer bundle = vorn::ViewFixtures::Bundle(2, 5);
  bundle->SetProperty("DICOM.0010.0010", vorn::StringProperty::New("Patient^Test"));
  vtkPolyData *source = bundle->GetFiberPolyData();
  // The coordinates are copied before the click, because comparing with the source afterwards
  // couldn't tell whether the source itself had been moved.
  std::vector<std::array<double, 3>> original(static_cast<std::size_t>(source->GetNumberOfPoints()));
  for (vtkIdType i = 0; i < source->GetNumberOfPoints(); ++i)
    source->GetPoint(i, original[static_cast<std::size_t>(i)].data());

  auto tractNode = harness.AddNode(bundle, "tracts");
  auto regNode = harness.AddNode(wrapper, "reg");
  Control<QvornDataStorageComboBox>("m_TractoBox")->SetSelectedNode(tractNode);
  Control<QvornDataStorageComboBox>("m_RegObjectBox")->SetSelectedNode(regNode);
  auto *button = Control<QCommandLinkButton>("m_TractoRegistrationStartButton");
  ASSERT_TRUE(button->isEnabled());
  const int updates = harness.GetUpdateRequests();
  button->click();
  EXPECT_TRUE(harness.Dialogs().calls.isEmpty());
  // The result is a child of the tractogram, while a registered image is added without a parent.
  ASSERT_EQ(std::vector<std::string>{"tracts_registered"}, ChildNames(tractNode));
  auto *copy = dynamic_cast<vorn::FiberBundle *>(Named("tracts_registered")->GetData());
  ASSERT_NE(nullptr, copy);
  ASSERT_NE(bundle.GetPointer(), copy);
  EXPECT_EQ(2u, copy->GetNumFibers());
  std::string patient;
  EXPECT_TRUE(copy->GetPropertyList()->GetStringProperty("DICOM.0010.0010", patient));
  vtkPolyData *moved = copy->GetFiberPolyData();
  ASSERT_EQ(source->GetNumberOfPoints(), moved->GetNumberOfPoints());
  for (vtkIdType i = 0; i < moved->GetNumberOfPoints(); ++i)
  {
    const auto &p = original[static_cast<std::size_t>(i)];
    double q[3], unchanged[3];
    moved->GetPoint(i, q);
    bundle->GetFiberPolyData()->GetPoint(i, unchanged);
    for (unsigned int r = 0; r < 3; ++r)
    {
      // One row of A times p plus the offset: the point (0, 0, 0) goes to (4, -3, 2.5) and (1, 0,
      // 0) to (5.1, -3.1, 2.55).
      const double expected = a[r][0] * p[0] + a[r][1] * p[1] + a[r][2] * p[2] + o[r];
      EXPECT_NEAR(expected, q[r], 1e-4) << "point " << i;
      EXPECT_EQ(p[r], unchanged[r]) << "point " << i; // the source is untouched
    }
  }
  // Unlike the image registration, this path requests no update of the render windows and leaves
  // the input visible.
  EXPECT_EQ(updates, harness.GetUpdateRequests());
  EXPECT_TRUE(tractNode->GetVisibility());

  // An unnamed tractogram gives "_registered".
  auto unnamed = AddUnnamed(vorn::ViewFixtures::Bundle(2, 5));
  // The registration object is still selected, so changing the tractogram is enough for a second
  // run.
  Control<QvornDataStorageComboBox>("m_TractoBox")->SetSelectedNode(unnamed);
  button->click();
  EXPECT_EQ(std::vector<std::string>{"_registered"}, ChildNames(unnamed));

  // A registration object without an affine form: a warning, nothing added.
  auto empty = vorn::CVNRegistrationWrapper::New();
  empty->SetRegistration(cvn::core::Registration<3, 3>::New());
  // Now the tractogram is a valid one and the registration has nothing to apply, so the warning
  // can only be due to the registration object.
  Control<QvornDataStorageComboBox>("m_RegObjectBox")->SetSelectedNode(harness.AddNode(empty, "empty"));
  Control<QvornDataStorageComboBox>("m_TractoBox")->SetSelectedNode(tractNode);
  const unsigned int nodes = NodeCount();
  button->click();
  EXPECT_EQ(nodes, NodeCount());
  // The list was not cleared in this test, so a count of one also shows that the two successful
  // runs gave no warning.
  ASSERT_EQ(1, harness.Dialogs().calls.size());
  EXPECT_EQ("Warning", harness.Dialogs().calls[0].kind);
  EXPECT_EQ("Tractogram not registered", harness.Dialogs().calls[0].title);
}
