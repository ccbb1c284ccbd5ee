#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "itkDiffusionTensor3D.h"
#include "itkEuler3DTransform.h"
#include <vnl/algo/vnl_svd.h>

#include "vornDiffusionModellingHelperFunctions.h"
#include "vornDwiRegistrationMapping.h"
#include "vornRegistrationWrapper.h"
#include "vornImageReadAccessor.h"
#include "vornImageWriteAccessor.h"
#include "vornOdfImage.h"
#include "vornPeakImage.h"
#include "vornShImage.h"
#include "vornSpiralDirections.h"
#include "vornTensorImage.h"
#include "vornRegistrationTestDwi.h"
#include "vornRegistrationTestSupport.h"
#include "vornTestObliqueGeometry.h"

using namespace vorn::testing;

namespace
{
  using Euler = itk::Euler3DTransform<double>;
  using Helper = vorn::DiffusionPropertyHelper;

  /** A DWI on an oblique, permuted grid whose world gradients are `world`,
   *  held as a file of that kind leaves it: FSL bvecs along the voxel axes
   *  (the rotation flag on), or NRRD world gradients under the identity frame
   *  (the flag off, the original directions the world ones). */
  vorn::Image::Pointer ObliqueDwi(const std::vector<Direction> &world, bool alongVoxelAxes)
  {
    const auto axes = AsItkDirection<itk::Matrix<double, 3, 3>>(ObliquePermutedDirection());
    itk::Point<double, 3> origin;
    origin[0] = 4.0;
    origin[1] = -7.0;
    origin[2] = 11.0;
    auto dwi = MakeDwi({{6, 5, 4}}, origin, world, [](unsigned int k, const auto &) { return 100.0 + k; }, axes);
    if (!alongVoxelAxes)
    {
      auto originals = vorn::GradientDirectionsContainerType::New();
      for (unsigned int k = 0; k < world.size(); ++k)
        originals->InsertElement(k, world[k]);
      Helper::SetApplyMatrixToGradients(dwi, false);
      Helper::SetOriginalGradientContainer(dwi, originals.GetPointer());
      Helper::InitializeImage(dwi);
    }
    return dwi;
  }
} // namespace

// A DWI placed by a registration without resampling: its world gradients turn
// once with the geometry, whether the file gave them along the voxel axes or
// as world directions (before, a NRRD DWI kept its gradients while its grid
// turned, as the apps save through InitializeImage, which rebuilt them from
// the original directions).
TEST(DwiRegistrationMapping, RefinedDwiGradientsTurnOnceWithTheGeometryWhateverTheFileFrame)
{
  auto t = Euler::New();
  t->SetRotation(0.12, -0.08, 0.15);
  Euler::OutputVectorType shift;
  shift[0] = 3.0;
  shift[1] = -2.0;
  shift[2] = 1.5;
  t->SetTranslation(shift);
  const auto wrapper = WrapTransform(t.GetPointer());
  // The direct map (moving to fixed points) is T^-1.
  const vnl_matrix_fixed<double, 3, 3> direct = t->GetMatrix().GetVnlMatrix().transpose();
  const std::vector<Direction> world = ReferenceAtTwoDirections();

  for (const bool alongVoxelAxes : {true, false})
  {
    SCOPED_TRACE(alongVoxelAxes ? "bvecs along the voxel axes" : "world gradients");
    vorn::Image::Pointer dwi = ObliqueDwi(world, alongVoxelAxes);
    const auto before = dwi->GetGeometry(0)->GetIndexToWorldTransform()->GetMatrix().GetVnlMatrix();

    vorn::Image::Pointer refined = vorn::RefineImageGeometry(dwi, wrapper, "Registration");
    Helper::InitializeImage(refined);

    const auto after = refined->GetGeometry(0)->GetIndexToWorldTransform()->GetMatrix().GetVnlMatrix();
    const vnl_matrix_fixed<double, 3, 3> expectedGrid = direct * before;
    for (unsigned int r = 0; r < 3; ++r)
      for (unsigned int c = 0; c < 3; ++c)
        EXPECT_NEAR(after(r, c), expectedGrid(r, c), 1e-9);
    const auto turned = CurrentDirections(refined);
    ASSERT_EQ(turned.size(), world.size());
    for (unsigned int k = 0; k < world.size(); ++k)
    {
      const Direction expected = direct * world[k];
      for (unsigned int d = 0; d < 3; ++d)
        EXPECT_NEAR(turned[k][d], expected[d], 1e-9) << "direction " << k;
    }
    // The input keeps its grid and gradients.
    EXPECT_EQ(CurrentDirections(dwi), world);
  }

  // Without an affine nothing is built.
  const auto inverseOnly = WrapTransform(t.GetPointer(), false, true);
  try
  {
    vorn::RefineImageGeometry(ObliqueDwi(world, true), inverseOnly, "Registration");
    FAIL() << "refined without a direct affine";
  }
  catch (const vorn::Exception &e)
  {
    EXPECT_EQ(std::string(e.GetDescription()), "Registration: The registration has no affine matrix.");
  }
}

namespace
{
  constexpr unsigned int Side = 7;

  /** An image of one value in every voxel on an oblique, permuted grid. */
  template <class TImage>
  typename TImage::Pointer UniformModelImage(const vorn::PixelType &type,
                                             unsigned int dimension,
                                             const std::vector<float> &voxel,
                                             unsigned int perVoxel)
  {
    auto image = TImage::New();
    const unsigned int dims[4] = {Side, Side, Side, dimension == 4 ? perVoxel : 1u};
    image->Initialize(type, dimension, dims);
    const auto axes = AsItkDirection<itk::Matrix<double, 3, 3>>(ObliquePermutedDirection());
    auto transform = vorn::AffineTransform3D::New();
    vorn::AffineTransform3D::MatrixType matrix;
    vorn::AffineTransform3D::OutputVectorType offset;
    for (unsigned int r = 0; r < 3; ++r)
    {
      for (unsigned int c = 0; c < 3; ++c)
        matrix[r][c] = axes[r][c] * (c == 0 ? 2.0 : 1.5);
      offset[r] = 3.0 * r - 4.0;
    }
    transform->SetMatrix(matrix);
    transform->SetOffset(offset);
    for (unsigned int t = 0; t < image->GetTimeSteps(); ++t)
      image->GetGeometry(t)->SetIndexToWorldTransform(transform);
    vorn::ImageWriteAccessor access(image.GetPointer());
    auto *data = static_cast<float *>(access.GetData());
    const std::size_t voxels = Side * Side * Side;
    for (std::size_t v = 0; v < voxels; ++v)
      for (unsigned int k = 0; k < perVoxel; ++k)
        (dimension == 4 ? data[k * voxels + v] : data[perVoxel * v + k]) = voxel[k];
    return image;
  }

  /** The values of the centre voxel. */
  std::vector<float> Centre(const vorn::Image *image, unsigned int perVoxel)
  {
    const vorn::ImageReadAccessor access(const_cast<vorn::Image *>(image));
    const auto *data = static_cast<const float *>(access.GetData());
    const std::size_t voxels = std::size_t(image->GetDimension(0)) * image->GetDimension(1) * image->GetDimension(2);
    const std::size_t centre =
      image->GetDimension(0) / 2 +
      image->GetDimension(0) * (image->GetDimension(1) / 2 + std::size_t(image->GetDimension(1)) * (image->GetDimension(2) / 2));
    std::vector<float> values;
    for (unsigned int k = 0; k < perVoxel; ++k)
      values.push_back(image->GetDimension() == 4 ? data[k * voxels + centre] : data[perVoxel * centre + k]);
    return values;
  }

  double AngleToDegrees(const Direction &a, const Direction &b)
  {
    const double c = std::abs(dot_product(a, b)) / (a.magnitude() * b.magnitude());
    return std::acos(std::min(1.0, c)) * 180.0 / M_PI;
  }

  Direction PrincipalDirection(const std::vector<float> &d)
  {
    itk::DiffusionTensor3D<double> tensor;
    for (unsigned int k = 0; k < 6; ++k)
      tensor[k] = d[k];
    itk::DiffusionTensor3D<double>::EigenValuesArrayType values;
    itk::DiffusionTensor3D<double>::EigenVectorsMatrixType vectors;
    tensor.ComputeEigenAnalysis(values, vectors);
    return Direction(vectors[2][0], vectors[2][1], vectors[2][2]); // ascending: the last is the largest
  }

  /** SH coefficients (order 4) of the fibre lobe (u . e)^4 in the given basis. */
  std::vector<float> LobeCoefficients(const Direction &e, bool mrtrix)
  {
    const vnl_matrix<double> directions = vorn::SpiralDirections(400);
    const vnl_matrix<float> basis = vorn::sh::CalcShBasisForDirections(4, directions, mrtrix);
    vnl_matrix<double> b(basis.rows(), basis.cols());
    vnl_vector<double> f(basis.rows());
    for (unsigned int i = 0; i < basis.rows(); ++i)
    {
      for (unsigned int j = 0; j < basis.cols(); ++j)
        b(i, j) = basis(i, j);
      f[i] = std::pow(directions(0, i) * e[0] + directions(1, i) * e[1] + directions(2, i) * e[2], 4);
    }
    const vnl_vector<double> c = vnl_svd<double>(b).solve(f);
    return std::vector<float>(c.begin(), c.end());
  }

  /** The direction, among many, where the SH series is largest. */
  Direction ShMaximum(const std::vector<float> &c, bool mrtrix)
  {
    const vnl_matrix<double> directions = vorn::SpiralDirections(20000);
    const vnl_vector<float> coefficients(c.data(), static_cast<unsigned int>(c.size()));
    double best = -1e300;
    Direction at;
    for (unsigned int i = 0; i < directions.cols(); ++i)
    {
      const Direction u(directions(0, i), directions(1, i), directions(2, i));
      const double value = vorn::sh::GetValue(coefficients, 4, u, mrtrix);
      if (value > best)
      {
        best = value;
        at = u;
      }
    }
    return at;
  }
} // namespace

// Tensor, SH and peak images hold world vectors: moved by a registration,
// with or without resampling, their fibre turns with the grid (before, the
// grid turned and the vectors stayed).
TEST(DwiRegistrationMapping, ModelImagesKeepTheirFibreInWorldSpace)
{
  auto t = Euler::New();
  t->SetRotation(0.35, -0.25, 0.5);
  Euler::OutputVectorType shift;
  shift[0] = 0.8;
  shift[1] = -0.5;
  shift[2] = 0.3;
  t->SetTranslation(shift);
  const auto wrapper = WrapTransform(t.GetPointer());
  const vnl_matrix_fixed<double, 3, 3> direct = t->GetMatrix().GetVnlMatrix().transpose();
  const Direction fibre = Direction(1.0, 2.0, 2.0) / 3.0;
  const Direction expected = direct * fibre;

  vnl_matrix<double> d = 0.0003 * vnl_matrix<double>(3, 3).set_identity() + 0.0014 * outer_product(fibre, fibre);
  auto tensor = UniformModelImage<vorn::TensorImage>(
    vorn::MakePixelType<itk::Image<itk::DiffusionTensor3D<float>, 3>>(6),
    3,
    {float(d(0, 0)), float(d(0, 1)), float(d(0, 2)), float(d(1, 1)), float(d(1, 2)), float(d(2, 2))},
    6);
  auto peaks = UniformModelImage<vorn::PeakImage>(vorn::MakePixelType<itk::Image<float, 4>>(1),
                                                  4,
                                                  {float(fibre[0]), float(fibre[1]), float(fibre[2]), 0.f, 0.f, 0.f},
                                                  6);

  for (const bool resample : {false, true})
  {
    SCOPED_TRACE(resample ? "resampled onto the moving grid" : "geometry refined");
    const auto move = [&](const vorn::Image *image) {
      return resample ? vorn::MapImage(image, wrapper, image->GetGeometry(0), "Registration")
                      : vorn::RefineImageGeometry(image, wrapper, "Registration");
    };

    const auto movedTensor = move(tensor);
    ASSERT_NE(dynamic_cast<vorn::TensorImage *>(movedTensor.GetPointer()), nullptr);
    EXPECT_LT(AngleToDegrees(PrincipalDirection(Centre(movedTensor, 6)), expected), 1e-3);
    // the input keeps its tensors
    EXPECT_LT(AngleToDegrees(PrincipalDirection(Centre(tensor, 6)), fibre), 1e-3);

    const auto movedPeaks = move(peaks);
    ASSERT_NE(dynamic_cast<vorn::PeakImage *>(movedPeaks.GetPointer()), nullptr);
    const auto p = Centre(movedPeaks, 6);
    EXPECT_LT(AngleToDegrees(Direction(p[0], p[1], p[2]), expected), 1e-3);
    EXPECT_NEAR(Direction(p[0], p[1], p[2]).magnitude(), 1.0, 1e-5);
    EXPECT_EQ(Direction(p[3], p[4], p[5]).magnitude(), 0.0); // an absent peak stays absent

    for (const bool mrtrix : {true, false})
    {
      SCOPED_TRACE(mrtrix ? "MRtrix basis" : "FSL basis");
      auto sh = UniformModelImage<vorn::ShImage>(
        vorn::MakePixelType<itk::Image<itk::Vector<float, 15>, 3>>(15), 3, LobeCoefficients(fibre, mrtrix), 15);
      sh->SetShConvention(mrtrix ? vorn::ShImage::MRTRIX : vorn::ShImage::FSL);
      const auto movedSh = move(sh);
      auto *moved = dynamic_cast<vorn::ShImage *>(movedSh.GetPointer());
      ASSERT_NE(moved, nullptr);
      EXPECT_EQ(moved->GetShConvention(), sh->GetShConvention());
      const auto c = Centre(movedSh, 15);
      EXPECT_LT(AngleToDegrees(ShMaximum(c, mrtrix), expected), 1.0);
      // the whole function turned, not only its maximum: f'(u) = f(R^T u)
      const vnl_vector<float> before(LobeCoefficients(fibre, mrtrix).data(), 15), after(c.data(), 15);
      for (const Direction &u : {Direction(1, 0, 0), Direction(0.6, 0, 0.8), Direction(0, -0.8, 0.6)})
        EXPECT_NEAR(vorn::sh::GetValue(after, 4, u, mrtrix),
                    vorn::sh::GetValue(before, 4, direct.transpose() * u, mrtrix),
                    1e-4);
    }
  }
}

// The registration wrapper places a peak image by the same piece: its peaks
// turn with the grid; resampling it onto a reference is refused.
TEST(DwiRegistrationMapping, TheRegistrationWrapperTurnsModelImagesTheSameWay)
{
  const Direction fibre = Direction(1.0, 2.0, 2.0) / 3.0;
  auto peaks = UniformModelImage<vorn::PeakImage>(
    vorn::MakePixelType<itk::Image<float, 4>>(1), 4, {float(fibre[0]), float(fibre[1]), float(fibre[2])}, 3);
  double rigid[6] = {0.1, -0.2, 0.3, 4.0, -2.0, 1.0};
  double noOrigin[3] = {0, 0, 0};
  double *parameters = rigid;
  EXPECT_THROW(vorn::RegistrationWrapper::ApplyTransformationToImage(peaks.GetPointer(), parameters, noOrigin, peaks),
               vorn::Exception);
  vorn::RegistrationWrapper::ApplyTransformationToImage(peaks.GetPointer(), parameters, noOrigin);
  auto euler = Euler::New();
  Euler::ParametersType values(6);
  for (unsigned int i = 0; i < 6; ++i)
    values[i] = rigid[i];
  euler->SetParameters(values);
  const Direction expected = vnl_matrix_fixed<double, 3, 3>(euler->GetMatrix().GetVnlMatrix()).transpose() * fibre;
  const auto p = Centre(peaks, 3);
  EXPECT_LT(AngleToDegrees(Direction(p[0], p[1], p[2]), expected), 1e-3);

  // An ODF image's values lie on fixed world directions: refused, not moved half-way.
  auto odf = UniformModelImage<vorn::OdfImage>(
    vorn::MakePixelType<itk::Image<itk::Vector<float, 252>, 3>>(252), 3, std::vector<float>(252, 1.0f), 252);
  const auto before = odf->GetGeometry(0)->GetIndexToWorldTransform()->GetMatrix();
  EXPECT_THROW(vorn::RegistrationWrapper::ApplyTransformationToImage(odf.GetPointer(), parameters, noOrigin),
               vorn::Exception);
  EXPECT_EQ(odf->GetGeometry(0)->GetIndexToWorldTransform()->GetMatrix(), before);
  EXPECT_THROW(vorn::RefineImageGeometry(odf, WrapTransform(euler.GetPointer()), "Registration"), vorn::Exception);
}
