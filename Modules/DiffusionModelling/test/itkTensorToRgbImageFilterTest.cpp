/*
 * Checks the colours that a filter gives to diffusion tensors, and the float-to-byte conversion
 * behind them. Red, green and blue are the absolute x, y and z parts of the principal direction
 * times the fractional anisotropy (FA), and alpha is the FA alone, all scaled to 255. Helpers put
 * one tensor in each voxel along x and read the RGBA values back as integers. Axis-aligned tensors
 * give exact colours, while rotated ones are compared with an Eigen decomposition.
 */
#include "itkModelColour.h"
#include "itkTensorToRgbImageFilter.h"

#include <Eigen/Dense>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace
{
  using Filter = itk::TensorToRgbImageFilter<>;
  using TensorImage = Filter::InputImageType;
  using RgbaImage = Filter::OutputImageType;
  using Tensor = itk::DiffusionTensor3D<float>;
  using Rgba = std::array<int, 4>;

  Tensor MakeTensor(float xx, float xy, float xz, float yy, float yz, float zz)
  {
    Tensor t;
    t[0] = xx, t[1] = xy, t[2] = xz, t[3] = yy, t[4] = yz, t[5] = zz;
    return t;
  }

  /** One voxel per tensor along x. */
  RgbaImage::Pointer Colour(const std::vector<Tensor> &tensors)
  {
    auto image = TensorImage::New();
    TensorImage::SizeType size = {{tensors.size(), 1, 1}};
    image->SetRegions(TensorImage::RegionType(size));
    image->Allocate();
    for (unsigned int i = 0; i < tensors.size(); ++i)
      image->SetPixel({{i, 0, 0}}, tensors[i]);
    auto filter = Filter::New();
    filter->SetInput(image);
    filter->Update();
    return filter->GetOutput();
  }

  // Widens the channels to int, so that failures print numbers rather than characters.
  Rgba At(const RgbaImage *image, unsigned int x)
  {
    const auto p = image->GetPixel({{x, 0, 0}});
    return {p[0], p[1], p[2], p[3]};
  }
} // namespace

TEST(ModelColour, ByteClampsAndTruncatesInFloat)
{
  // Scaling by 255 truncates: 0.5 gives 127.5 and so 127, 0.999 gives 254.7 and so 254. Values
  // outside 0 to 1 are clamped, and NaN must become 0, since converting it to an integer is
  // undefined in C++.
  const std::pair<float, int> cases[] = {{-0.5f, 0}, {0.0f, 0},     {0.5f, 127}, {0.999f, 254}, {1.0f, 255},
                                         {1.5f, 255}, {1e-3f, 0}, {std::numeric_limits<float>::quiet_NaN(), 0}};
  for (const auto &c : cases)
    EXPECT_EQ(itk::ModelColour::ToByte(c.first), c.second) << c.first;
}

TEST(TensorToRgbImageFilter, AxisAlignedAndDegenerateTensors)
{
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The first three have a single nonzero eigenvalue, hence FA 1 and one full channel. The
  // isotropic tensor has FA 0 and no preferred direction, so even its alpha is 0; the zero and NaN
  // tensors must give the same.
  auto out = Colour({MakeTensor(1, 0, 0, 0, 0, 0), MakeTensor(0, 0, 0, 1, 0, 0), MakeTensor(0, 0, 0, 0, 0, 1),
                     MakeTensor(1, 0, 0, 1, 0, 1), MakeTensor(0, 0, 0, 0, 0, 0), MakeTensor(nan, 0, 0, 1, 0, 1)});
  EXPECT_EQ(At(out, 0), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(At(out, 1), (Rgba{0, 255, 0, 255}));
  EXPECT_EQ(At(out, 2), (Rgba{0, 0, 255, 255}));
  EXPECT_EQ(At(out, 3), (Rgba{0, 0, 0, 0}));
  EXPECT_EQ(At(out, 4), (Rgba{0, 0, 0, 0}));
  EXPECT_EQ(At(out, 5), (Rgba{0, 0, 0, 0}));
}

TEST(TensorToRgbImageFilter, RotatedTensorsFollowTheirPrincipalDirection)
{
  std::mt19937 random(3);
  std::normal_distribution<double> normal;
  std::vector<Tensor> tensors;
  // Kept in double, so the reference directions do not carry the float rounding of the tensors
  // given to the filter.
  std::vector<Eigen::Matrix3d> exact;
  for (int i = 0; i < 20; ++i)
  {
    // Four normal deviates, normalised, give a rotation with no preferred orientation.
    const Eigen::Matrix3d q = Eigen::Quaterniond(normal(random), normal(random), normal(random), normal(random))
                                .normalized()
                                .toRotationMatrix();
    // The second eigenvalue runs from 0.3e-3 to 0.7e-3, well below 1.7e-3, so the principal
    // direction is always distinct.
    const Eigen::Vector3d lambda(1.7e-3, 0.3e-3 + 1e-4 * (i % 5), 0.2e-3);
    const Eigen::Matrix3d d = q * lambda.asDiagonal() * q.transpose();
    tensors.push_back(MakeTensor(d(0, 0), d(0, 1), d(0, 2), d(1, 1), d(1, 2), d(2, 2)));
    exact.push_back(d);
  }
  auto out = Colour(tensors);
  for (unsigned int i = 0; i < tensors.size(); ++i)
  {
    const float fa = static_cast<float>(tensors[i].GetFractionalAnisotropy());
    Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> solver(exact[i]);
    const Eigen::Vector3d e = solver.eigenvectors().col(2); // ascending eigenvalues
    const Rgba got = At(out, i);
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(got[k], std::fabs(e[k]) * fa * 255, 1.01) << "tensor " << i << " channel " << k;
    EXPECT_NEAR(got[3], fa * 255, 1.01) << "tensor " << i;
  }
}

TEST(TensorToRgbImageFilter, OutputTakesTheInputGeometry)
{
  auto image = TensorImage::New();
  TensorImage::SizeType size = {{3, 2, 2}};
  // A start index other than zero checks that the output region keeps its offset; the pixel read
  // at the end uses the same index.
  TensorImage::IndexType start = {{4, 5, 6}};
  image->SetRegions(TensorImage::RegionType(start, size));
  const double spacing[3] = {2, 1, 3};
  const double origin[3] = {1, -1, 5};
  image->SetSpacing(spacing);
  image->SetOrigin(origin);
  TensorImage::DirectionType direction;
  direction.Fill(0);
  // A quarter turn about y. The matrix is not symmetric, so a transposed copy would differ.
  direction(0, 2) = 1, direction(1, 1) = 1, direction(2, 0) = -1;
  image->SetDirection(direction);
  image->Allocate();
  image->FillBuffer(MakeTensor(1, 0, 0, 0, 0, 0));
  auto filter = Filter::New();
  filter->SetInput(image);
  filter->Update();
  auto *out = filter->GetOutput();
  EXPECT_EQ(out->GetLargestPossibleRegion(), image->GetLargestPossibleRegion());
  EXPECT_EQ(out->GetSpacing(), image->GetSpacing());
  EXPECT_EQ(out->GetOrigin(), image->GetOrigin());
  EXPECT_EQ(out->GetDirection(), image->GetDirection());
  // The xx-only tensor points along x with FA 1, so red is full at the first voxel of the offset
  // region.
  EXPECT_EQ(out->GetPixel(start)[0], 255);
  EXPECT_EQ(std::string(filter->GetNameOfClass()), "TensorToRgbImageFilter");
}
