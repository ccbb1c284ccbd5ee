/*
 * Tests how the correction filter extracts the rotation from a 3x3 matrix and applies it to the
 * gradient directions of a diffusion image. The static GetRotationComponent is compared with an
 * independent SVD result and with matrices whose rotation is known. CorrectDirections is tested in
 * two forms, one matrix for the whole image and one matrix per weighted volume. It changes the
 * directions in the image passed to SetImage, so the tests save them beforehand and take a new
 * image when they need the original state. Refused input must leave them exactly as they were.
 */
#include <gtest/gtest.h>

#include <Eigen/Dense>

#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>

#include "vornDiffusionImageCorrectionFilter.h"
#include "vornRegistrationTestDwi.h"

using namespace vorn::testing;
using Matrix = vorn::DiffusionImageCorrectionFilter::MatrixType;

namespace
{
  // Angles are in radians. For column vectors the product z * y * x turns about x first, then y,
  // then z; Rotation(0, 0, pi/2), for instance, takes (1, 0, 0) to (0, 1, 0).
  Matrix Rotation(double ax, double ay, double az)
  {
    Matrix x, y, z;
    // The matrix type does not initialise its elements by default, and the lines below write only
    // the four entries of each rotation plane.
    x.set_identity();
    y.set_identity();
    z.set_identity();
    x(1, 1) = x(2, 2) = std::cos(ax);
    x(1, 2) = -std::sin(ax);
    x(2, 1) = std::sin(ax);
    y(0, 0) = y(2, 2) = std::cos(ay);
    y(0, 2) = std::sin(ay);
    y(2, 0) = -std::sin(ay);
    z(0, 0) = z(1, 1) = std::cos(az);
    z(0, 1) = -std::sin(az);
    z(1, 0) = std::sin(az);
    return z * y * x;
  }

  Matrix Diagonal(double a, double b, double c)
  {
    Matrix m;
    m.fill(0.0);
    m(0, 0) = a;
    m(1, 1) = b;
    m(2, 2) = c;
    return m;
  }

  /** The orthogonal polar factor by SVD: M = U S Vt gives R = U Vt. */
  Matrix PolarBySvd(const Matrix &m)
  {
    Eigen::Matrix3d e;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        e(i, j) = m(i, j);
    // No column sign is corrected afterwards, so the factor keeps the sign of the determinant of
    // M: a reflection such as diag(-1, 1, 1) comes back as itself and is not turned into a proper
    // rotation.
    Eigen::JacobiSVD<Eigen::Matrix3d> svd(e, Eigen::ComputeFullU | Eigen::ComputeFullV);
    const Eigen::Matrix3d r = svd.matrixU() * svd.matrixV().transpose();
    Matrix result;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        result(i, j) = r(i, j);
    return result;
  }

  void ExpectNear(const Matrix &a, const Matrix &b, double tolerance)
  {
    for (unsigned int i = 0; i < 3; ++i)
      for (unsigned int j = 0; j < 3; ++j)
        EXPECT_NEAR(a(i, j), b(i, j), tolerance) << "(" << i << "," << j << ")";
  }

  // Compares exactly, without a tolerance, because it serves to show that directions were not
  // touched or that two runs gave identical results.
  void ExpectSame(const std::vector<Direction> &a, const std::vector<Direction> &b)
  {
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i)
      for (unsigned int d = 0; d < 3; ++d)
        EXPECT_EQ(a[i][d], b[i][d]) << "direction " << i;
  }

  // A tiny image with the constant value 100 + k in volume k; the tests here look only at its
  // directions.
  vorn::Image::Pointer MakeTestDwi(const std::vector<Direction> &directions)
  {
    itk::Point<double, 3> origin;
    origin.Fill(0.0);
    return MakeDwi({{3, 3, 3}}, origin, directions, [](unsigned int k, const auto &) { return 100.0 + k; });
  }
} // namespace

TEST(DiffusionImageCorrectionFilter, RotationPartMatchesTheSvdPolarFactor)
{
  // The fixed seed repeats the same 50 matrices on each run with a given standard library.
  std::mt19937 random(17);
  // The ranges keep s positive definite: the diagonal is at least 0.5 and the shear at most 0.3 in
  // size, so the upper 2x2 determinant is at least 0.25 - 0.09 = 0.16.
  std::uniform_real_distribution<double> angle(-3.0, 3.0), stretch(0.5, 2.5), shear(-0.3, 0.3);
  for (int trial = 0; trial < 50; ++trial)
  {
    const Matrix q = Rotation(angle(random), angle(random), angle(random));
    Matrix s = Diagonal(stretch(random), stretch(random), stretch(random));
    s(0, 1) = s(1, 0) = shear(random); // symmetric positive definite
    // With s symmetric positive definite, both products have q as their orthogonal polar factor,
    // whichever side the stretch is on.
    const Matrix left = s * q, right = q * s;
    ExpectNear(vorn::DiffusionImageCorrectionFilter::GetRotationComponent(left), PolarBySvd(left), 1e-9);
    ExpectNear(vorn::DiffusionImageCorrectionFilter::GetRotationComponent(right), PolarBySvd(right), 1e-9);
  }
}

TEST(DiffusionImageCorrectionFilter, RotationPartOfTheTypicalMatrices)
{
  const Matrix q = Rotation(0.3, -0.7, 1.1);
  const Matrix identity = Diagonal(1, 1, 1);
  const struct
  {
    const char *name;
    Matrix matrix;
    Matrix expected;
  } cases[] = {
    {"identity", identity, identity},
    {"rotation", q, q},
    {"2Q", q * 2.0, q},
    {"Q diag(2,3,4)", q * Diagonal(2, 3, 4), q},
    {"diag(2,3,4) Q", Diagonal(2, 3, 4) * q, q},
    {"diag(2,3,4)", Diagonal(2, 3, 4), identity},
    {"reflection", Diagonal(-1, 1, 1), Diagonal(-1, 1, 1)},
  };
  // An orthogonal matrix preserves length, so the turned vector must be as long as this one.
  const Direction g = UnitDirection(40, 75) * 0.8;
  for (const auto &c : cases)
  {
    SCOPED_TRACE(c.name);
    const Matrix r = vorn::DiffusionImageCorrectionFilter::GetRotationComponent(c.matrix);
    ExpectNear(r, c.expected, 1e-12);
    EXPECT_NEAR((r * g).magnitude(), g.magnitude(), 1e-12);
  }
}

// A singular or broken matrix has no rotation part: instead of writing zeros
// or NaNs as directions, the filter refuses it and changes nothing.
TEST(DiffusionImageCorrectionFilter, RefusesMatricesWithoutARotationAndMissingInput)
{
  const double nan = std::numeric_limits<double>::quiet_NaN();
  Matrix withNan = Diagonal(1, 1, 1);
  withNan(1, 2) = nan;
  Matrix withInf = Diagonal(1, 1, 1);
  withInf(0, 0) = std::numeric_limits<double>::infinity();
  // The third row is the sum of the other two, giving rank two without any zero row. Rounding may
  // leave its determinant slightly off zero, so this case is harder to recognise than diag(1, 1,
  // 0).
  Matrix rankTwo = Rotation(0.2, 0.1, 0.4);
  for (unsigned int j = 0; j < 3; ++j)
    rankTwo(2, j) = rankTwo(0, j) + rankTwo(1, j);
  const Matrix bad[] = {Diagonal(0, 0, 0), Diagonal(1, 1, 0), rankTwo, withNan, withInf};

  auto dwi = MakeTestDwi(ReferenceAtTwoDirections());
  const auto before = CurrentDirections(dwi);
  auto filter = vorn::DiffusionImageCorrectionFilter::New();
  filter->SetImage(dwi);
  for (const Matrix &m : bad)
  {
    EXPECT_THROW(vorn::DiffusionImageCorrectionFilter::GetRotationComponent(m), vorn::Exception);
    EXPECT_THROW(filter->CorrectDirections(m), vorn::Exception);
    // The bad matrix stands second, after a usable one. If the filter wrote directions while still
    // checking matrices, the first volume would already have turned and the comparison after the
    // loop would fail.
    EXPECT_THROW(filter->CorrectDirections(std::vector<Matrix>{Diagonal(1, 1, 1), m, Diagonal(1, 1, 1), Diagonal(1, 1, 1)}),
                 vorn::Exception);
  }
  ExpectSame(CurrentDirections(dwi), before);

  auto empty = vorn::DiffusionImageCorrectionFilter::New();
  try
  {
    empty->CorrectDirections(Diagonal(1, 1, 1));
    FAIL() << "no image accepted";
  }
  catch (const vorn::Exception &e)
  {
    // The blanks at both ends belong to the expected text.
    EXPECT_EQ(std::string(e.GetDescription()), " No diffusion image given! ");
  }
  EXPECT_THROW(empty->CorrectDirections(std::vector<Matrix>{}), vorn::Exception);

  // Without a b-value map there is no reference volume to leave out.
  dwi->GetPropertyList()->RemoveProperty(vorn::DiffusionPropertyHelper::BVALUEMAPPROPERTYNAME);
  // Four matrices are enough for this image when the map is present, so the refusal comes from the
  // removed property alone. The filter still refers to the same image and sees the removal.
  EXPECT_THROW(filter->CorrectDirections(std::vector<Matrix>(4, Diagonal(1, 1, 1))), vorn::Exception);
  ExpectSame(CurrentDirections(dwi), before);
}

TEST(DiffusionImageCorrectionFilter, PerVolumeFormLeavesTheReferenceAndNeedsAMatrixForEveryOther)
{
  auto dwi = MakeTestDwi(ReferenceAtTwoDirections());
  const auto before = CurrentDirections(dwi);
  // The third matrix contains a scaling by 1.5, which must not lengthen the direction, as only the
  // rotation part is applied.
  const std::vector<Matrix> matrices = {Rotation(0.1, 0, 0), Rotation(0, 0.2, 0), Rotation(0, 0, 0.3) * 1.5,
                                        Rotation(0.05, 0.05, 0.05)};
  // Volume 2 is the reference and takes no matrix, so the matrix index falls behind the volume
  // index from there on: matrix 2 belongs to volume 3 and matrix 3 to volume 4.
  const unsigned int volumeOfMatrix[] = {0, 1, 3, 4};

  auto filter = vorn::DiffusionImageCorrectionFilter::New();
  filter->SetImage(dwi);
  filter->CorrectDirections(matrices);
  const auto after = CurrentDirections(dwi);
  // Exact equality, since the reference direction must not be rewritten even with rounding error.
  for (unsigned int d = 0; d < 3; ++d)
    EXPECT_EQ(after[2][d], before[2][d]);
  for (unsigned int k = 0; k < 4; ++k)
  {
    const Direction expected = vorn::DiffusionImageCorrectionFilter::GetRotationComponent(matrices[k]) *
                               before[volumeOfMatrix[k]];
    for (unsigned int d = 0; d < 3; ++d)
      EXPECT_NEAR(after[volumeOfMatrix[k]][d], expected[d], 1e-12);
  }

  // More matrices: the same result; fewer: out of range and nothing changes.
  auto again = MakeTestDwi(ReferenceAtTwoDirections());
  // A new image is needed because the first one already holds corrected directions, and a second
  // call would turn them again.
  filter->SetImage(again);
  auto longer = matrices;
  // A reflection would change a direction visibly if this surplus matrix were applied to any
  // volume.
  longer.push_back(Diagonal(-1, 1, 1));
  filter->CorrectDirections(longer);
  ExpectSame(CurrentDirections(again), after);

  auto third = MakeTestDwi(ReferenceAtTwoDirections());
  filter->SetImage(third);
  // Three matrices for four weighted volumes raise std::out_of_range, not vorn::Exception. The
  // count has to be checked before the first write, otherwise the leading volumes would already be
  // turned.
  EXPECT_THROW(filter->CorrectDirections(std::vector<Matrix>(matrices.begin(), matrices.end() - 1)), std::out_of_range);
  ExpectSame(CurrentDirections(third), before);
}

// After a transform of the whole image every b > 0 direction must turn, the
// reference volume's as well.
TEST(DiffusionImageCorrectionFilter, WholeImageFormTurnsEveryDirection)
{
  auto dwi = MakeTestDwi({UnitDirection(20, 30), UnitDirection(60, 100), UnitDirection(90, 200)});
  const auto before = CurrentDirections(dwi);
  const Matrix q = Rotation(0.2, -0.4, 0.6);
  auto filter = vorn::DiffusionImageCorrectionFilter::New();
  filter->SetImage(dwi);
  filter->CorrectDirections(q);
  // The second call starts from the directions left by the first, so the expected result is q * q
  // applied to the original ones.
  filter->CorrectDirections(q);
  const auto after = CurrentDirections(dwi);
  for (std::size_t i = 0; i < before.size(); ++i)
  {
    const Direction expected = q * q * before[i];
    for (unsigned int d = 0; d < 3; ++d)
      EXPECT_NEAR(after[i][d], expected[d], 1e-12) << i;
  }
  EXPECT_STREQ(filter->GetNameOfClass(), "DiffusionImageCorrectionFilter");
  // The hierarchy lists the class itself first.
  EXPECT_EQ(filter->GetClassHierarchy().front(), "DiffusionImageCorrectionFilter");
}
