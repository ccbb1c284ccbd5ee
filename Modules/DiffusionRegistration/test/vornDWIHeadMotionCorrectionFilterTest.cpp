/*
 * Checks the head-motion correction on synthetic DWIs whose motion is known. The helpers draw a
 * phantom displaced by a fixed rigid motion per volume, and the tests compare the corrected voxels
 * with a motion-free twin and the corrected gradients with the same motions applied by hand.
 * Further tests cover a single volume, refused input, the independence of successive results and
 * the repeatability under a fixed seed. Voxel buffers are read directly as interleaved values, so
 * component k of voxel v sits at v * length + k.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "itkEuler3DTransform.h"
#include "itkVectorImage.h"

#include "vornDWIHeadMotionCorrectionFilter.h"
#include "vornImageCast.h"
#include "vornRegistrationTestDwi.h"
#include "vornRegistrationTestPhantom.h"
#include "vornTestCapturingLogBackend.h"
#include "vornTestObliqueGeometry.h"

using namespace vorn::testing;

namespace
{
  constexpr double Degree = 3.14159265358979323846 / 180.0;
  using Euler = itk::Euler3DTransform<double>;
  using Dwi = itk::VectorImage<short, 3>;

  /** The rigid motion of volume k about the phantom centre (identity for the reference, 2). */
  Euler::Pointer Motion(unsigned int k)
  {
    // Each row holds three rotation angles in degrees, then the three translation components in
    // physical units. Row 2 must stay zero, since volume 2 is the reference the others are
    // registered to.
    static const double motions[5][6] = {
      {2.0, -1.5, 3.0, 1.5, -1.0, 2.0},
      {-3.0, 2.0, 1.0, -2.0, 1.5, 0.5},
      {0, 0, 0, 0, 0, 0},
      {1.0, 2.5, -2.0, 0.5, 2.0, -1.5},
      {-1.5, -2.0, -2.5, -1.0, -2.0, 1.0},
    };
    auto t = Euler::New();
    Euler::InputPointType centre;
    for (unsigned int d = 0; d < 3; ++d)
      centre[d] = PhantomCentre[d];
    // Rotating about the phantom's centre keeps the phantom in place apart from the translation;
    // about the world origin the same angles would also shift it.
    t->SetCenter(centre);
    t->SetRotation(motions[k][0] * Degree, motions[k][1] * Degree, motions[k][2] * Degree);
    Euler::OutputVectorType translation;
    for (unsigned int d = 0; d < 3; ++d)
      translation[d] = motions[k][3 + d];
    t->SetTranslation(translation);
    return t;
  }

  /** Volume k shows the phantom at T_k(x): b = 0 volumes bright, b = 1000 ones darker. */
  double Signal(unsigned int k, const itk::Point<double, 3> &x, bool moved, const std::vector<Direction> &directions)
  {
    // A zero gradient marks a b = 0 volume. The two scales give the volumes different contrast, so
    // a registration of a weighted volume to the reference has to bridge a change in brightness.
    const double scale = directions[k].magnitude() > 0.0 ? 900.0 : 2000.0;
    // The point x of a moved volume shows the phantom at T_k(x), so T_k maps volume k's space to
    // the reference's. That is why the gradients are later expected to be turned by T_k's own
    // matrix and not by its inverse.
    return scale * PhantomValue(moved ? Motion(k)->TransformPoint(x) : x);
  }

  /** The origin that puts the centre of a 2 mm grid with these axes on the phantom centre. */
  itk::Point<double, 3> Origin(const std::array<unsigned int, 3> &size,
                               const itk::Matrix<double, 3, 3> &axes = itk::Matrix<double, 3, 3>::GetIdentity())
  {
    itk::Point<double, 3> origin;
    for (unsigned int r = 0; r < 3; ++r)
    {
      origin[r] = PhantomCentre[r];
      // With 2 mm voxels half the extent along an axis is 2 * (size - 1) / 2 = size - 1, so no
      // spacing appears here. For 40 voxels and identity axes the origin lies 39 mm below the
      // centre.
      for (unsigned int c = 0; c < 3; ++c)
        origin[r] -= axes(r, c) * (static_cast<double>(size[c]) - 1.0);
    }
    return origin;
  }

  // Pearson correlation of component k over all voxels, from running sums. It ignores a common
  // gain and offset, so it measures alignment and not brightness. Both images need the same size
  // and vector length, and neither volume may be constant, as its variance would make the divisor
  // zero.
  double Correlation(const Dwi *a, const Dwi *b, unsigned int k)
  {
    const std::size_t n = a->GetLargestPossibleRegion().GetNumberOfPixels();
    const unsigned int length = a->GetVectorLength();
    double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
    for (std::size_t v = 0; v < n; ++v)
    {
      const double x = a->GetBufferPointer()[v * length + k], y = b->GetBufferPointer()[v * length + k];
      sa += x;
      sb += y;
      saa += x * x;
      sbb += y * y;
      sab += x * y;
    }
    const double cov = sab - sa * sb / n, va = saa - sa * sa / n, vb = sbb - sb * sb / n;
    return cov / std::sqrt(va * vb);
  }

  Dwi::Pointer AsItk(const vorn::Image *image)
  {
    Dwi::Pointer dwi;
    vorn::CastToItkImage(image, dwi);
    return dwi;
  }

  // Keeps just the messages that begin with one of the two progress prefixes (rfind from position
  // 0 matches only at the start), so other log output can't upset the comparison.
  std::vector<std::string> ProgressLines(const CapturingLogBackend &log)
  {
    std::vector<std::string> lines;
    for (const auto &record : log.Records())
      if (record.message.rfind("Reference b-value", 0) == 0 || record.message.rfind("Correcting volume", 0) == 0)
        lines.push_back(record.message);
    return lines;
  }
} // namespace

TEST(DWIHeadMotionCorrectionFilter, RegistersEveryVolumeOntoTheReferenceAndTurnsItsGradient)
{
  // The motions and gradients are world-space; the voxel grid may run any way
  // (here also oblique, permuted and mirrored): the turned gradients must not depend on it.
  const std::array<unsigned int, 3> size{{40, 40, 24}};
  const std::vector<Direction> directions = ReferenceAtTwoDirections();
  for (const GridDirection &layout : {TestGridDirections().front(), ObliquePermutedDirection()})
  {
    SCOPED_TRACE(layout.name);
    const auto axes = AsItkDirection<itk::Matrix<double, 3, 3>>(layout);
    // The moved and the still DWI share grid, directions and scales and differ only in the motion,
    // so any loss of correlation between them comes from the motion.
    auto moved = MakeDwi(size, Origin(size, axes), directions,
                         [&](unsigned int k, const auto &x) { return Signal(k, x, true, directions); }, axes);
    auto still = MakeDwi(size, Origin(size, axes), directions,
                         [&](unsigned int k, const auto &x) { return Signal(k, x, false, directions); }, axes);
    const auto movedItk = AsItk(moved), stillItk = AsItk(still);

    // Made anew for each layout and before Update, so that the list below holds the messages of
    // this one run.
    CapturingLogBackend log;
    auto filter = vorn::DWIHeadMotionCorrectionFilter::New();
    filter->SetInput(moved);
    filter->Update();
    const vorn::Image::Pointer corrected = filter->GetCorrectedImage();
    ASSERT_TRUE(corrected.IsNotNull());
    // Volume 2 is announced as the reference and has no correcting line of its own: it is not
    // registered to itself.
    EXPECT_EQ(ProgressLines(log), (std::vector<std::string>{"Reference b-value: 0 (volume 2)", "Correcting volume 0",
                                                             "Correcting volume 1", "Correcting volume 3",
                                                             "Correcting volume 4"}));

    const auto result = AsItk(corrected);
    ASSERT_EQ(result->GetVectorLength(), 5u);
    const std::size_t n = result->GetLargestPossibleRegion().GetNumberOfPixels();
    // The reference volume must come through unchanged to the last bit, without any resampling.
    for (std::size_t v = 0; v < n; ++v)
      ASSERT_EQ(result->GetBufferPointer()[v * 5 + 2], movedItk->GetBufferPointer()[v * 5 + 2]) << v;
    for (unsigned int k : {0u, 1u, 3u, 4u})
    {
      SCOPED_TRACE(k);
      // Shows that the motion is large enough to matter. Without this check the next one could
      // pass on a filter that does nothing.
      EXPECT_LT(Correlation(movedItk, stillItk, k), 0.98);
      EXPECT_GE(Correlation(result, stillItk, k), 0.98);
    }

    const auto turned = CurrentDirections(corrected);
    const auto originals = vorn::DiffusionPropertyHelper::GetOriginalGradientContainer(corrected);
    ASSERT_NE(originals, nullptr);
    for (unsigned int k = 0; k < 5; ++k)
    {
      SCOPED_TRACE(k);
      if (k == 2)
      {
        // The reference is compared exactly and then left out: a b = 0 gradient has no length, so
        // the angle below would divide by zero.
        for (unsigned int d = 0; d < 3; ++d)
          EXPECT_EQ(turned[k][d], directions[k][d]);
        continue;
      }
      const Direction expected = Motion(k)->GetMatrix().GetVnlMatrix() * directions[k];
      // The cosine is normalised, so only the direction counts, not the gradient's length.
      // Rounding can lift it slightly above 1, where acos gives NaN, hence the clamp on the next
      // line; the limit is one degree.
      const double cosine = dot_product(turned[k], expected) / (turned[k].magnitude() * expected.magnitude());
      EXPECT_LT(std::acos(std::min(1.0, cosine)) / Degree, 1.0);
      // On an axis-aligned grid without a measurement frame the as-acquired directions are the world ones.
      if (layout.name == "identity")
      {
        for (unsigned int d = 0; d < 3; ++d)
          EXPECT_NEAR(originals->ElementAt(k)[d], turned[k][d], 1e-9);
      }
    }
    // The input is left as it was.
    EXPECT_EQ(CurrentDirections(moved)[0], directions[0]);
  }
}

TEST(DWIHeadMotionCorrectionFilter, SingleVolumesRepeatedRunsAndRefusedInput)
{
  const std::array<unsigned int, 3> size{{12, 12, 8}};
  // One weighted volume without any b = 0 partner: there is nothing to register it to, so voxels
  // and gradient must come back unchanged.
  auto single = MakeDwi(size, Origin(size), {UnitDirection(40, 60)},
                        [](unsigned int, const auto &x) { return 1000.0 * PhantomValue(x); });
  auto filter = vorn::DWIHeadMotionCorrectionFilter::New();
  filter->SetInput(single);
  filter->Update();
  const vorn::Image::Pointer first = filter->GetCorrectedImage();
  ASSERT_TRUE(first.IsNotNull());
  const auto in = AsItk(single), out = AsItk(first);
  for (std::size_t v = 0; v < 12 * 12 * 8; ++v)
    ASSERT_EQ(out->GetBufferPointer()[v], in->GetBufferPointer()[v]);
  EXPECT_EQ(CurrentDirections(first), CurrentDirections(single));

  // Every update makes a new result; the earlier one stays as it was.
  const short firstVoxel = out->GetBufferPointer()[100];
  filter->Update();
  EXPECT_NE(filter->GetCorrectedImage().GetPointer(), first.GetPointer());
  EXPECT_EQ(AsItk(first)->GetBufferPointer()[100], firstVoxel);

  // A scalar image is refused before anything is built.
  auto scalarFilter = vorn::DWIHeadMotionCorrectionFilter::New();
  auto scalar = MakeImage<itk::Image<float, 3>>(size, [](const auto &x) { return PhantomValue(x); });
  vorn::Image::Pointer scalarImage;
  vorn::CastToVornImage(scalar.GetPointer(), scalarImage);
  scalarFilter->SetInput(scalarImage);
  try
  {
    // FAIL is reached only if Update returns. The exception is caught by hand because its
    // description is compared too, which EXPECT_THROW can't do.
    scalarFilter->Update();
    FAIL() << "scalar image accepted";
  }
  catch (const vorn::Exception &e)
  {
    EXPECT_EQ(std::string(e.GetDescription()), "Input is not a diffusion-weighted image!");
  }
  EXPECT_TRUE(scalarFilter->GetCorrectedImage().IsNull());

  // Without a b-value map there is no reference volume: refused, the last result kept.
  const vorn::Image::Pointer kept = filter->GetCorrectedImage();
  // This alters the input that the filter still holds, so it has to follow every check that needs
  // a valid DWI.
  single->GetPropertyList()->RemoveProperty(vorn::DiffusionPropertyHelper::BVALUEMAPPROPERTYNAME);
  EXPECT_THROW(filter->Update(), vorn::Exception);
  // The same object, not just an equal one: a failed update must not replace or clear the earlier
  // result.
  EXPECT_EQ(filter->GetCorrectedImage().GetPointer(), kept.GetPointer());
  EXPECT_STREQ(filter->GetNameOfClass(), "DWIHeadMotionCorrectionFilter");
}

// The registrations draw their samples from the clock unless a seed is set;
// with one, a second correction repeats the first to the last bit.
TEST(DWIHeadMotionCorrectionFilter, AFixedSeedRepeatsTheCorrection)
{
  const std::array<unsigned int, 3> size{{24, 24, 16}};
  const std::vector<Direction> directions = ReferenceAtTwoDirections();
  auto moved = MakeDwi(size, Origin(size), directions,
                       [&](unsigned int k, const auto &x) { return Signal(k, x, true, directions); });
  auto filter = vorn::DWIHeadMotionCorrectionFilter::New();
  // -1 is the value a new filter reports while no seed has been set.
  EXPECT_EQ(filter->GetRegistrationSeed(), -1);
  filter->SetRegistrationSeed(4);
  filter->SetInput(moved);
  filter->Update();
  const vorn::Image::Pointer first = filter->GetCorrectedImage();
  filter->Update();
  const vorn::Image::Pointer second = filter->GetCorrectedImage();
  // Proves that the second Update made a new result; comparing one object with itself would show
  // nothing about repeatability.
  ASSERT_NE(first.GetPointer(), second.GetPointer());
  const auto a = AsItk(first), b = AsItk(second);
  const std::size_t values = a->GetLargestPossibleRegion().GetNumberOfPixels() * a->GetVectorLength();
  for (std::size_t v = 0; v < values; ++v)
    ASSERT_EQ(a->GetBufferPointer()[v], b->GetBufferPointer()[v]) << v;
  EXPECT_EQ(CurrentDirections(first), CurrentDirections(second));
}
