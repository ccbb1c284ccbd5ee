// The gradient corrections of the property helper: image rotation and
// measurement frame, rotations, and averaging of repeated directions.

#include "vornDiffusionPropertyHelper.h"

#include "vornDiffusionTestSupport.h"
#include "vornException.h"

#include <gtest/gtest.h>
#include <itkVectorImage.h>

#include <cmath>
#include <limits>
#include <vnl/algo/vnl_matrix_inverse.h>

using Helper = vorn::DiffusionPropertyHelper;
using vorn::GradientDirectionType;
using vorn::MeasurementFrameType;
using vorn::testing::Captured;
using vorn::testing::Directions;

namespace
{
  using ItkDwi = itk::VectorImage<short, 3>;

  // Compares two direction sets component by component; a tolerance of 0 demands equal values. The
  // ASSERTs stop this helper before it reads through a null pointer or past the shorter set, but
  // they return from the helper alone, so the calling test goes on.
  void ExpectNear(const vorn::GradientDirectionsContainerType *actual,
                  const vorn::GradientDirectionsContainerType *expected,
                  double tolerance)
  {
    ASSERT_NE(actual, nullptr);
    ASSERT_EQ(actual->Size(), expected->Size());
    for (unsigned int i = 0; i < actual->Size(); ++i)
      for (unsigned int k = 0; k < 3; ++k)
        EXPECT_NEAR(actual->ElementAt(i)[k], expected->ElementAt(i)[k], tolerance) << "direction " << i << ", " << k;
  }

  MeasurementFrameType Diagonal(double a, double b, double c)
  {
    MeasurementFrameType m(0.0);
    m(0, 0) = a;
    m(1, 1) = b;
    m(2, 2) = c;
    return m;
  }

  /** A 2x1x1 DWI with the given voxel values, five original directions
   *  (b 0, 1000, 0, 1000, 1000), reference b-value 1000, completed by
   *  InitializeImage. */
  vorn::Image::Pointer FiveVolumeDwi(const std::vector<short> &first, const std::vector<short> &second)
  {
    auto itkImage = ItkDwi::New();
    ItkDwi::SizeType size = {{2, 1, 1}};
    itkImage->SetRegions(size);
    itkImage->SetNumberOfComponentsPerPixel(5);
    // Three different spacings, so that a later check can tell whether averaging carried the
    // geometry over to the new image.
    const double spacing[3] = {0.7, 1.3, 2};
    itkImage->SetSpacing(spacing);
    itkImage->Allocate();
    // The buffer holds all five volumes of the first voxel and then all five of the second, hence
    // the offset of 5. Each vector must therefore have exactly five values.
    std::copy(first.begin(), first.end(), itkImage->GetBufferPointer());
    std::copy(second.begin(), second.end(), itkImage->GetBufferPointer() + 5);
    vorn::Image::Pointer image;
    vorn::CastToVornImage(itkImage.GetPointer(), image);
    // Reference value and original directions come first, since InitializeImage works out the
    // b-value map and the corrected directions from them.
    Helper::SetReferenceBValue(image, 1000);
    Helper::SetOriginalGradientContainer(image, Directions({{0, 0, 0}, {1, 0, 0}, {0, 0, 0}, {-1, 0, 0}, {0, 1, 0}}));
    Captured([&] { Helper::InitializeImage(image); });
    return image;
  }

  // Returns a copy of all volume values of the voxel at (x, 0, 0), which is enough because the
  // images here extend along x.
  std::vector<short> Voxel(const ItkDwi *image, itk::IndexValueType x)
  {
    const itk::VariableLengthVector<short> pixel = image->GetPixel({{x, 0, 0}});
    return std::vector<short>(pixel.GetDataPointer(), pixel.GetDataPointer() + pixel.GetSize());
  }
} // namespace

TEST(GradientCorrection, AlikeDirectionsAndTheReducedSet)
{
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case
  {
    GradientDirectionType a, b;
    double precision;
    bool alike;
  };
  // Alike means that the difference is below the precision, with the sign of a direction ignored.
  // (1, 0, 0) and (0.9995, 0, 0) differ by 0.0005, which is below 0.001; (1, 0, 0) and (1, 0,
  // 0.001) differ by the precision itself and are not alike. A NaN makes every comparison false,
  // so such a direction is not even alike to itself.
  const Case cases[] = {
      {{1, 0, 0}, {-1, 0, 0}, 0.001, true}, // opposite
      {{1, 0, 0}, {0.9995, 0, 0}, 0.001, true},
      {{1, 0, 0}, {0.5, 0, 0}, 0.1, false}, // other b-value
      {{1, 0, 0}, {1, 0, 0}, 0, false},     // precision 0: nothing is alike
      {{0, 0, 0}, {0, 0, 0}, 0.001, true},
      {{1, 0, 0}, {1, 0, 0.001}, 0.001, false}, // strictly below
      {{nan, 0, 0}, {nan, 0, 0}, 0.001, false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(Helper::AreAlike(c.a, c.b, c.precision), c.alike) << c.a << " / " << c.b << " / " << c.precision;

  // Directions 0 and 2 are both b0, and 1 and 3 are opposite, so five directions reduce to three.
  const auto input = Directions({{0, 0, 0}, {1, 0, 0}, {0, 0, 0}, {-1, 0, 0}, {0, 1, 0}});
  const auto reduced = Helper::CalcAveragedDirectionSet(0.001, input);
  // The opposite pair is represented by (1, 0, 0); a plain mean of the two would cancel to zero
  // and turn the pair into a b0.
  ExpectNear(reduced, Directions({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), 0);
  EXPECT_EQ(input->Size(), 5u);
  // With precision 0 nothing is merged, not even the two zero directions.
  EXPECT_EQ(Helper::CalcAveragedDirectionSet(0, input)->Size(), 5u);
}

TEST(GradientCorrection, AveragingMergesAlikeVolumesInPlace)
{
  // Volumes 0 and 2 are averaged, so are 1 and 3, and volume 4 stays alone. The first voxel
  // becomes (100 + 200) / 2 = 150, (50 + 70) / 2 = 60 and 30. In the second, (-3 - 4) / 2 = -3.5
  // becomes -3, which rounding down would make -4.
  auto image = FiveVolumeDwi({100, 50, 200, 70, 30}, {-3, 1, -4, 1, 5});
  image->GetPropertyList()->SetStringProperty("other", "kept");
  const vorn::testing::CapturedOutput output = Captured([&] { Helper::AverageRedundantGradients(image, 0.001); });

  // Fetched again from the same image object: the merge replaces the volumes in place, so a
  // caller's pointer to the vorn image shows the new data.
  auto result = Helper::GetItkVectorImage(image);
  ASSERT_EQ(result->GetNumberOfComponentsPerPixel(), 3u);
  EXPECT_EQ(Voxel(result, 0), (std::vector<short>{150, 60, 30}));
  EXPECT_EQ(Voxel(result, 1), (std::vector<short>{-3, 1, 5})) << "sums divided truncating toward zero";
  EXPECT_NEAR(result->GetSpacing()[1], 1.3, 1e-12);

  ExpectNear(Helper::GetOriginalGradientContainer(image), Directions({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), 0);
  ExpectNear(Helper::GetGradientContainer(image), Directions({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), 0);
  // The map has to be rebuilt with the new volume numbers. Entries left from before, such as
  // volume 3 or 4, would point past the three volumes that remain.
  EXPECT_EQ(Helper::GetBValueMap(image), (vorn::BValueMapType{{0, {0}}, {1000, {1, 2}}}));
  EXPECT_EQ(Helper::GetReferenceBValue(image), 1000);
  EXPECT_TRUE(Helper::IsDiffusionWeightedImage(image));
  std::string other;
  // Properties that have nothing to do with diffusion must survive the exchange of the image data.
  EXPECT_TRUE(image->GetPropertyList()->GetStringProperty("other", other));
  EXPECT_EQ(output.stdoutText, "") << "every line is a log record";
}

TEST(GradientCorrection, AveragingWithoutRepeatsOrWithUnusableDirectionsChangesNothing)
{
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case
  {
    const char *what;
    vorn::GradientDirectionsContainerType::Pointer directions;
    std::vector<std::string> messages;
  };
  // In the second case directions 0 and 2 are both zero and could be merged. The NaN in direction
  // 1 must stop the whole operation instead, with one message and without a partial merge.
  const Case cases[] = {
      {"no repeats", Directions({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.6, 0.8, 0}}), {}},
      {"a direction that is not a number",
       Directions({{0, 0, 0}, {nan, 0, 0}, {0, 0, 0}, {0, 1, 0}, {0, 0, 1}}),
       {"VectorImage: Error on averaging. Possibly due to corrupted data"}},
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.what);
    auto image = vorn::testing::VectorImage(5);
    Helper::SetReferenceBValue(image, 1000);
    Helper::SetOriginalGradientContainer(image, c.directions);
    const vorn::testing::CapturedOutput output = Captured([&] { Helper::AverageRedundantGradients(image, 0.001); });
    EXPECT_EQ(output.messages, c.messages);
    EXPECT_EQ(output.stdoutText, "");
    // Compares pointers, not values: the image must still hold the very container it was given,
    // not an equal copy.
    EXPECT_EQ(Helper::GetOriginalGradientContainer(image), c.directions.GetPointer());
    EXPECT_EQ(image->GetProperty(Helper::BVALUEMAPPROPERTYNAME), nullptr) << "InitializeImage did not run";
    // The voxel values are unchanged as well, with all five volumes still present.
    EXPECT_EQ(Voxel(Helper::GetItkVectorImage(image), 1), (std::vector<short>{10, 11, 12, 13, 14}));
  }
}

TEST(GradientCorrection, AveragingRefusesDirectionsThatDoNotMatchTheVolumes)
{
  // Six directions for five volumes would read past each pixel.
  auto image = vorn::testing::VectorImage(5);
  auto directions = Directions({{0, 0, 0}, {1, 0, 0}, {0, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
  Helper::SetOriginalGradientContainer(image, directions);
  EXPECT_THROW(Helper::AverageRedundantGradients(image, 0.001), vorn::Exception);
  // The exception must leave the image as it was, so both the number of volumes and the container
  // are checked after the throw.
  EXPECT_EQ(image->GetPixelType(0).GetNumberOfComponents(), 5u);
  EXPECT_EQ(Helper::GetOriginalGradientContainer(image), directions.GetPointer());

  // No original directions: nothing to average by.
  auto plain = vorn::testing::VectorImage(5);
  // Missing directions are not an error, unlike a wrong number of them: the call returns and the
  // image keeps its five volumes.
  Helper::AverageRedundantGradients(plain, 0.001);
  EXPECT_EQ(plain->GetPixelType(0).GetNumberOfComponents(), 5u);
}

TEST(GradientCorrection, ApplyAndRevertFollowFlagsMatricesAndTheirOutput)
{
  // Rotated 90 degrees about z: columns of D (0,1,0), (-1,0,0), (0,0,1); the
  // spacing plays no part.
  MeasurementFrameType d(0.0);
  // The indices are row, then column, so d(1, 0) = 1 places a 1 in the second row of the first
  // column and sends x to y.
  d(1, 0) = 1;
  d(0, 1) = -1;
  d(2, 2) = 1;
  const MeasurementFrameType flipZ = Diagonal(1, 1, -1);
  struct Case
  {
    const char *what;
    MeasurementFrameType direction, frame;
    bool applyMatrix, applyMf;
    GradientDirectionType original, corrected;
    const char *rotationRows, *frameRows; // as the log records end
  };
  // With both steps on, (1, 2, 3) becomes (1, 2, -3) through the frame and then (-2, 1, -3)
  // through the rotation. With the rotation alone it becomes (-2, 1, 3). An empty string for the
  // rows marks a step that is switched off and so must not be logged.
  const Case cases[] = {
      // Voxel axis x points along world y.
      {"rotation",
       d,
       vorn::testing::Identity(),
       true,
       true,
       {1, 0, 0},
       {0, 1, 0},
       "(0 -1 0) (1 0 0) (0 0 1)",
       "(1 0 0) (0 1 0) (0 0 1)"},
      {"frame",
       vorn::testing::Identity(),
       flipZ,
       true,
       true,
       {1, 2, 3},
       {1, 2, -3},
       "(1 0 0) (0 1 0) (0 0 1)",
       "(1 0 0) (0 1 0) (0 0 -1)"},
      {"frame only", d, flipZ, false, true, {1, 2, 3}, {1, 2, -3}, "", "(1 0 0) (0 1 0) (0 0 -1)"},
      {"rotation only", d, flipZ, true, false, {1, 2, 3}, {-2, 1, 3}, "(0 -1 0) (1 0 0) (0 0 1)", ""},
      // The frame first, then the rotation: D * (MF * g).
      {"frame then rotation", d, flipZ, true, true, {1, 2, 3}, {-2, 1, -3},
       "(0 -1 0) (1 0 0) (0 0 1)", "(1 0 0) (0 1 0) (0 0 -1)"},
      {"neither", d, flipZ, false, false, {1, 2, 3}, {1, 2, 3}, "", ""},
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.what);
    // A single volume is enough, because every direction goes through the same matrices.
    auto image = vorn::testing::VectorImage(1, c.direction, {0.5, 2, 3});
    Helper::SetMeasurementFrame(image, c.frame);
    Helper::SetApplyMatrixToGradients(image, c.applyMatrix);
    Helper::SetApplyMfToGradients(image, c.applyMf);

    Helper::SetOriginalGradientContainer(image, Directions({c.original}));
    const vorn::testing::CapturedOutput applied =
        Captured([&] { Helper::ApplyMeasurementFrameAndRotationMatrix(image); });
    ExpectNear(Helper::GetGradientContainer(image), Directions({c.corrected}), 1e-15);
    // The matrices are part of the records, never lines of numbers of their own.
    EXPECT_EQ(applied.stdoutText, "");
    // The rotation is logged before the frame, although the frame is the first to act on a
    // direction. The list follows the order of the log, and a step that is off adds no record.
    std::vector<std::string> expected;
    if (c.applyMatrix)
      expected.push_back(std::string("Applying image rotation to diffusion-gradient directions: ") + c.rotationRows);
    if (c.applyMf)
      expected.push_back(std::string("Applying measurement frame to diffusion-gradient directions: ") + c.frameRows);
    EXPECT_EQ(applied.messages, expected);

    // Removes the original directions, so that the check after reverting sees values computed from
    // the corrected set and not the ones stored above.
    image->GetPropertyList()->RemoveProperty(Helper::ORIGINALGRADIENTCONTAINERPROPERTYNAME);
    Helper::SetGradientContainer(image, Directions({c.corrected}));
    const vorn::testing::CapturedOutput reverted =
        Captured([&] { Helper::UnApplyMeasurementFrameAndRotationMatrix(image); });
    ExpectNear(Helper::GetOriginalGradientContainer(image), Directions({c.original}), 1e-15);
    EXPECT_EQ(reverted.stdoutText, "");
    // An ASSERT, because the loop below reads the reverted messages by the index of the expected
    // ones.
    ASSERT_EQ(reverted.messages.size(), expected.size());
    // Builds the expected start from the matching apply message. The 8 skips the word Applying,
    // and the length, the position of ": (" minus 5, ends the piece just after the opening
    // bracket. The result reads "Reverting image rotation to diffusion-gradient directions: (".
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
      // The inverses, as the pseudo-inverse gives them.
      const std::string head = "Reverting" + expected[i].substr(8, expected[i].find(": (") - 5);
      // Checks the start of the record alone; the numbers of the inverse matrix after the bracket
      // are not compared.
      EXPECT_EQ(reverted.messages[i].rfind(head, 0), 0u) << reverted.messages[i];
    }
  }
}

TEST(GradientCorrection, ApplyAndRevertNeedTheirSourceDirections)
{
  auto image = vorn::testing::VectorImage(1, vorn::testing::Rotation(2, 90));
  const vorn::testing::CapturedOutput none = Captured(
      [&]
      {
        Helper::ApplyMeasurementFrameAndRotationMatrix(image);
        Helper::UnApplyMeasurementFrameAndRotationMatrix(image);
      });
  EXPECT_TRUE(none.messages.empty());
  // With no source directions, neither call may leave an empty container behind, which other code
  // could take for a real set of directions.
  EXPECT_EQ(image->GetProperty(Helper::GRADIENTCONTAINERPROPERTYNAME), nullptr);
  EXPECT_EQ(image->GetProperty(Helper::ORIGINALGRADIENTCONTAINERPROPERTYNAME), nullptr);

  // Empty source directions leave the other set as it was.
  auto corrected = Directions({{1, 0, 0}});
  Helper::SetGradientContainer(image, corrected);
  // The original set now exists but is empty. Applying it would replace the one corrected
  // direction with nothing, so the call must do nothing and log nothing.
  Helper::SetOriginalGradientContainer(image, vorn::GradientDirectionsContainerType::New());
  const vorn::testing::CapturedOutput empty = Captured([&] { Helper::ApplyMeasurementFrameAndRotationMatrix(image); });
  EXPECT_TRUE(empty.messages.empty());
  EXPECT_EQ(Helper::GetGradientContainer(image), corrected.GetPointer());
}

TEST(GradientCorrection, RevertingIsTheExactInverseForAnObliqueImageWithAFrame)
{
  // D and MF do not commute: a 30 degree rotation about z and a 90 degree
  // rotation about x.
  const MeasurementFrameType d = vorn::testing::Rotation(2, 30);
  const MeasurementFrameType mf = vorn::testing::Rotation(0, 90);
  // Guards the test itself: if the two matrices commuted, a wrong order of the steps would give
  // the same result and go unnoticed.
  ASSERT_GT((d * mf - mf * d).frobenius_norm(), 0.5);

  const double h = std::sqrt(0.5);
  // The b-value is the reference times the squared length. The first three nonzero directions have
  // length 1 and give 1000, (-0.5, 0.5, 0) has squared length 0.5 and gives 500, and (0, 0, 0.7)
  // gives 490.
  const auto table = Directions({{0, 0, 0}, {1, 0, 0}, {0, h, h}, {0.36, 0.48, 0.8}, {-0.5, 0.5, 0}, {0, 0, 0.7}});
  auto image = vorn::testing::VectorImage(6, d, {0.7, 1.3, 2});
  Helper::SetReferenceBValue(image, 1000);
  Helper::SetMeasurementFrame(image, mf);
  auto corrected = vorn::GradientDirectionsContainerType::New();
  // Copies the values into a container of its own, so that table stays a fixed reference whatever
  // the helper does with the one set on the image.
  corrected->CastToSTLContainer() = table->CastToSTLConstContainer();
  Helper::SetGradientContainer(image, corrected);

  // A reader that sets only corrected directions: they are kept.
  Captured([&] { Helper::InitializeImage(image); });
  // The image has corrected directions but no original ones, so InitializeImage must derive the
  // original set from them and leave the corrected set alone.
  ExpectNear(Helper::GetGradientContainer(image), table, 1e-12);
  // Column vectors: g = MF'^-1 * D^-1 * w, where the frame MF' = MF^T is the
  // matrix whose columns are the rows of the property.
  const vnl_matrix<double> dInverse = vnl_matrix_inverse<double>(d.as_ref()).as_matrix();
  const vnl_matrix<double> mfInverse = vnl_matrix_inverse<double>(mf.transpose().as_ref()).as_matrix();
  ASSERT_EQ(Helper::GetOriginalGradientContainer(image)->Size(), 6u);
  // Reverting undoes the steps in reverse order: the image rotation first, then the frame.
  // Direction 3 is used because all its components are nonzero and different, so a swapped axis or
  // a wrong sign shows.
  const vnl_vector<double> expected = mfInverse * (dInverse * table->ElementAt(3).as_ref());
  for (unsigned int k = 0; k < 3; ++k)
    EXPECT_NEAR(Helper::GetOriginalGradientContainer(image)->ElementAt(3)[k], expected[k], 1e-12);

  // Un-apply, then apply: the corrected table comes back; so it does through
  // InitializeImage, now that the image has original directions.
  Captured(
      [&]
      {
        // Reverting has to come first, as it refreshes the original directions that applying then
        // reads.
        Helper::UnApplyMeasurementFrameAndRotationMatrix(image);
        Helper::ApplyMeasurementFrameAndRotationMatrix(image);
      });
  ExpectNear(Helper::GetGradientContainer(image), table, 1e-12);
  // This second call takes the other path: original directions now exist, so the corrected set is
  // computed from them and must match the table again.
  Captured([&] { Helper::InitializeImage(image); });
  ExpectNear(Helper::GetGradientContainer(image), table, 1e-12);
  // b = 490 and 500 lie 10 apart, more than the shell tolerance at b = 500 (7.5): two shells.
  EXPECT_EQ(Helper::GetBValueMap(image), (vorn::BValueMapType{{0, {0}}, {490, {5}}, {500, {4}}, {1000, {1, 2, 3}}}));
}

TEST(GradientCorrection, RotationsChangeOnlyTheirOwnDirections)
{
  auto image = vorn::testing::VectorImage(2);
  // Differs from the corrected set in its first direction, so a call that changed the wrong set
  // would be noticed.
  const auto original = Directions({{0, 1, 0}, {1, 1, 1}});
  Helper::SetReferenceBValue(image, 1000);
  Helper::SetGradientContainer(image, Directions({{1, 0, 0}, {1, 1, 1}}));
  Helper::SetOriginalGradientContainer(image, original);
  Helper::UpdateBValueMap(image);
  // A copy taken before any rotation, to compare with the map after the lengths have changed.
  const vorn::BValueMapType map = Helper::GetBValueMap(image);

  // Columns scaled to unit length; a zero column stays zero.
  MeasurementFrameType m(0.0);
  // The second column stays zero. After scaling, the matrix is diag(1, 0, 1), so (1, 1, 1) becomes
  // (1, 0, 1). Dividing the zero column by its length would fill it with NaN.
  m(0, 0) = 2;
  m(2, 2) = 3;
  Helper::RotateGradients(image, m, true);
  ExpectNear(Helper::GetGradientContainer(image), Directions({{1, 0, 0}, {1, 0, 1}}), 0);
  // RotateGradients works on the corrected set; the image must still hold the same original
  // container.
  EXPECT_EQ(Helper::GetOriginalGradientContainer(image), original.GetPointer());

  // Unnormalised, a scaling changes the lengths while the b-value map stays as it was.
  Helper::RotateGradients(image, Diagonal(2, 2, 2), false);
  // Starts from the result of the previous call: (1, 0, 0) and (1, 0, 1) are doubled. Without
  // scaling to unit length the factor 2 goes straight into the directions.
  ExpectNear(Helper::GetGradientContainer(image), Directions({{2, 0, 0}, {2, 0, 2}}), 0);
  EXPECT_EQ(Helper::GetBValueMap(image), map);

  Helper::RotateOriginalGradients(image, vorn::testing::Rotation(2, 90), false);
  // This matrix sends (x, y, z) to (y, -x, z): (0, 1, 0) becomes (1, 0, 0), and (1, 1, 1) becomes
  // (1, -1, 1). The corrected set is not recomputed from the rotated original one and keeps its
  // values.
  ExpectNear(Helper::GetOriginalGradientContainer(image), Directions({{1, 0, 0}, {1, -1, 1}}), 1e-15);
  ExpectNear(Helper::GetGradientContainer(image), Directions({{2, 0, 0}, {2, 0, 2}}), 0);

  // Without directions there is nothing to rotate.
  auto bare = vorn::Image::New();
  Helper::RotateGradients(bare, m, true);
  Helper::RotateOriginalGradients(bare, m, true);
  // Neither call may throw or add a property, not even an empty container.
  EXPECT_TRUE(bare->GetPropertyList()->IsEmpty());
}
