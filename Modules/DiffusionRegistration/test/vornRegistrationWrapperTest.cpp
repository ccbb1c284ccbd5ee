/*
 * Checks the rigid registration wrapper on small computed images: moving an image by six
 * parameters, with or without a reference grid, and recovering such parameters from a pair of
 * images. The voxels come from formulas, so the expected values, directions and point positions
 * need no stored data. The wrapper takes plain arrays, three angles followed by three translations
 * and a separate origin, and the tests rebuild an ITK Euler transform from them to compare.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "itkEuler3DTransform.h"
#include "itkImageRegionConstIterator.h"

#include "vornException.h"
#include "vornGrabItkImageMemory.h"
#include "vornImageCast.h"
#include "vornImageReadAccessor.h"
#include "vornRegistrationTestDwi.h"
#include "vornRegistrationTestPhantom.h"
#include "vornRegistrationWrapper.h"

using namespace vorn::testing;

namespace
{
  using Wrapper = vorn::RegistrationWrapper;
  using FloatImage = itk::Image<float, 3>;
  using DoubleImage = itk::Image<double, 3>;
  using Euler = itk::Euler3DTransform<double>;

  itk::Point<double, 3> GridOrigin(unsigned int size)
  {
    itk::Point<double, 3> origin;
    // Puts the middle of the grid on PhantomCentre for a spacing of 2: size 8 starts 7 below the
    // centre, and its last voxel, 7 * 2 = 14 further on, lies 7 above it.
    for (unsigned int d = 0; d < 3; ++d)
      origin[d] = PhantomCentre[d] - (size - 1.0);
    return origin;
  }

  // The offset grows by 50 a volume: where PhantomValue is 0 the signal is 100 in volume 0 and 150
  // in volume 1, so swapped volumes would not compare equal.
  vorn::Image::Pointer SmallDwi()
  {
    return MakeDwi({ 8, 8, 8 }, GridOrigin(8), ReferenceAtTwoDirections(), [](unsigned int k, const itk::Point<double, 3> &p) {
      return 100.0 + 50.0 * k + 300.0 * PhantomValue(p);
    });
  }

  // The values come in buffer order, x fastest, so two lists compare voxel by voxel only when
  // their grids have the same size.
  template <class TImage>
  std::vector<double> Values(const vorn::Image *image)
  {
    typename TImage::Pointer itkImage;
    vorn::CastToItkImage(image, itkImage);
    std::vector<double> result;
    for (itk::ImageRegionConstIterator<TImage> it(itkImage, itkImage->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
      result.push_back(it.Get());
    return result;
  }
} // namespace

TEST(RegistrationWrapper, ZeroParametersKeepADwiAndTurnOthersIntoDoubles)
{
  double zero[6] = { 0, 0, 0, 0, 0, 0 };
  double noOrigin[3] = { 0, 0, 0 };

  vorn::Image::Pointer dwi = SmallDwi();
  const auto before = CurrentDirections(dwi);
  const auto origin = dwi->GetGeometry()->GetOrigin();
  using Dwi = itk::VectorImage<short, 3>;
  Dwi::Pointer original;
  vorn::CastToItkImage(dwi.GetPointer(), original);
  std::vector<short> voxels(original->GetBufferPointer(),
                            original->GetBufferPointer() + original->GetPixelContainer()->Size());
  original = nullptr;

  double *parameters = zero;
  Wrapper::ApplyTransformationToImage(dwi, parameters, noOrigin, nullptr, false);
  ASSERT_TRUE(vorn::DiffusionPropertyHelper::IsDiffusionWeightedImage(dwi));
  EXPECT_EQ(dwi->GetGeometry()->GetOrigin(), origin);
  Dwi::Pointer after;
  vorn::CastToItkImage(dwi.GetPointer(), after);
  EXPECT_TRUE(std::equal(voxels.begin(), voxels.end(), after->GetBufferPointer()));
  const auto directions = CurrentDirections(dwi);
  for (unsigned int k = 0; k < before.size(); ++k)
    for (unsigned int i = 0; i < 3; ++i)
      EXPECT_NEAR(directions[k][i], before[k][i], 1e-12);

  auto floats = MakeImage<FloatImage>({ 6, 5, 4 }, [](const itk::Point<double, 3> &p) { return PhantomValue(p) * 7.0; });
  vorn::Image::Pointer image = vorn::GrabItkImageMemory(floats.GetPointer());
  const std::vector<double> values = Values<FloatImage>(image);
  Wrapper::ApplyTransformationToImage(image, parameters, noOrigin, nullptr, false);
  EXPECT_EQ(image->GetPixelType(), vorn::MakePixelType<DoubleImage>(1));
  // Exact equality is right here: every float has an exact double, so a zero motion that blurred
  // or rounded the voxels would show.
  EXPECT_EQ(Values<DoubleImage>(image), values);
  EXPECT_EQ(image->GetGeometry()->GetOrigin(), floats->GetOrigin());
}

TEST(RegistrationWrapper, DwiGradientsTurnExactlyOnce)
{
  vorn::Image::Pointer dwi = SmallDwi();
  const auto before = CurrentDirections(dwi);
  ASSERT_NE(vorn::DiffusionPropertyHelper::GetOriginalGradientContainer(dwi), nullptr);
  // Angles in radians about x, y and z, then the translation. With angles this large a second turn
  // would miss the 1e-9 tolerance by far.
  double rigid[6] = { 0.1, -0.2, 0.3, 4.0, -2.0, 1.0 };
  double noOrigin[3] = { 0, 0, 0 };
  double *parameters = rigid;
  Wrapper::ApplyTransformationToImage(dwi, parameters, noOrigin, nullptr, false);

  auto euler = Euler::New();
  Euler::ParametersType values(6);
  for (unsigned int i = 0; i < 6; ++i)
    values[i] = rigid[i];
  euler->SetParameters(values);
  // The image moves by the inverse of the parameters' transform, and the transpose of a rotation
  // is its inverse.
  const vnl_matrix_fixed<double, 3, 3> m = vnl_matrix_fixed<double, 3, 3>(euler->GetMatrix().GetVnlMatrix()).transpose();
  const auto after = CurrentDirections(dwi);
  for (unsigned int k = 0; k < before.size(); ++k)
  {
    const vnl_vector_fixed<double, 3> expected = m * before[k];
    for (unsigned int i = 0; i < 3; ++i)
      EXPECT_NEAR(after[k][i], expected[i], 1e-9) << "volume " << k;
  }
  // The new direction is M times the old one (the identity here).
  const auto direction = dwi->GetGeometry()->GetIndexToWorldTransform()->GetMatrix();
  // The index-to-world matrix holds direction times spacing, so the spacing of 2 is divided out
  // before the comparison.
  EXPECT_NEAR(direction[0][1] / 2.0, m(0, 1), 1e-9);
}

TEST(RegistrationWrapper, LabelsResampledWithNearestNeighbourOntoAReference)
{
  // Multiples of 20 only: a phantom value of 0.6 gives floor(2.4) * 20 = 40. Linear interpolation
  // between 20 and 40 could give 30, which is no label, so the check on allowed values tells the
  // two interpolators apart.
  auto labels = MakeImage<itk::Image<unsigned char, 3>>({ 10, 10, 10 }, [](const itk::Point<double, 3> &p) {
    return std::floor(PhantomValue(p) * 4.0) * 20.0;
  });
  // 0 is allowed from the start, for voxels of the reference grid that fall outside the labels.
  std::set<double> allowed = { 0.0 };
  for (itk::ImageRegionConstIterator<itk::Image<unsigned char, 3>> it(labels, labels->GetLargestPossibleRegion());
       !it.IsAtEnd();
       ++it)
    allowed.insert(it.Get());
  vorn::Image::Pointer image = vorn::GrabItkImageMemory(labels.GetPointer());
  auto referenceItk = MakeImage<FloatImage>({ 14, 9, 11 }, [](const itk::Point<double, 3> &) { return 0.0; });
  vorn::Image::Pointer reference = vorn::GrabItkImageMemory(referenceItk.GetPointer());

  double rigid[6] = { 0.05, 0.0, -0.1, 1.7, 0.3, -2.2 };
  double noOrigin[3] = { 0, 0, 0 };
  double *parameters = rigid;
  Wrapper::ApplyTransformationToImage(image, parameters, noOrigin, reference, true);
  EXPECT_EQ(image->GetDimension(0), 14u);
  EXPECT_EQ(image->GetDimension(1), 9u);
  for (double v : Values<DoubleImage>(image))
    ASSERT_TRUE(allowed.count(v)) << v;
}

TEST(RegistrationWrapper, GetTransformationRecoversARigidMapAndChecksInputs)
{
  auto truth = Euler::New();
  itk::Point<double, 3> centre;
  for (unsigned int d = 0; d < 3; ++d)
    centre[d] = PhantomCentre[d];
  truth->SetCenter(centre);
  truth->SetRotation(0.03, 0.02, -0.04);
  Euler::OutputVectorType t;
  t[0] = -1.5;
  t[1] = 2.0;
  t[2] = 1.0;
  truth->SetTranslation(t);
  auto target = MakeTarget<FloatImage>(1000.0, SmallPhantomGrid);
  auto moving = MakeMoving<FloatImage>(*truth, 1000.0, SmallPhantomGrid);

  double rigid[6];
  // Filled with 7 to show that GetTransformation writes the origin itself; the check below expects
  // 0.
  double origin[3] = { 7, 7, 7 };
  vorn::Image::Pointer fixedImage = vorn::GrabItkImageMemory(target.GetPointer());
  vorn::Image::Pointer movingImage = vorn::GrabItkImageMemory(moving.GetPointer());
  Wrapper::GetTransformation(fixedImage, movingImage, rigid, origin, false, nullptr);
  EXPECT_EQ(origin[0], 0.0);
  auto found = Euler::New();
  Euler::ParametersType values(6);
  for (unsigned int i = 0; i < 6; ++i)
    values[i] = rigid[i];
  found->SetParameters(values);
  // Points are compared and not parameters: truth turns about the phantom centre c, found about
  // the world origin, so the same map R(x - c) + c + t has the translation c - Rc + t in found.
  const double error = MeanDisplacementError(*target, *truth, [&](const itk::Point<double, 3> &x) {
    return found->TransformPoint(x);
  });
  EXPECT_LT(error, 0.5);
  // The caller's moving image is unchanged.
  EXPECT_EQ(movingImage->GetGeometry()->GetOrigin(), moving->GetOrigin());

  EXPECT_THROW(Wrapper::GetTransformation(nullptr, movingImage, rigid, origin), vorn::Exception);
  double *parameters = rigid;
  EXPECT_THROW(Wrapper::ApplyTransformationToImage(nullptr, parameters, origin), vorn::Exception);
}
