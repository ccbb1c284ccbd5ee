/*
 * Checks image mapping, geometry refinement, matrix extraction and the algorithm helper against
 * one known rigid transform, with plain ITK resampling as the reference. The helpers build
 * synthetic images, wrap the transform as a registration and compare voxels. ScriptedAlgorithm
 * takes the place of a real algorithm: it exposes the images it was handed and returns the
 * registration placed in its result. Throughout, the known transform maps target points to moving
 * points and so corresponds to the inverse kernel of the wrapper, while the direct kernel goes
 * from moving to target.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "itkEuler3DTransform.h"
#include "itkImageRegionIteratorWithIndex.h"
#include "itkLinearInterpolateImageFunction.h"
#include "itkResampleImageFilter.h"
#include "itkVectorImage.h"

#include "cvnImageRegistrationAlgorithmInterface.h"
#include "cvnPreCachedRegistrationKernel.h"
#include "cvnRegistrationAlgorithm.h"
#include "cvnUID.h"

#include "vornCVNAlgorithmHelper.h"
#include "vornGrabItkImageMemory.h"
#include "vornImageCast.h"
#include "vornImageMappingHelper.h"
#include "vornRegistrationTestSupport.h"
#include "vornStringProperty.h"
#include "vornVORNRegistrationHelper.h"

namespace
{
  using FloatImage = itk::Image<float, 3>;
  using vorn::testing::ScriptedAlgorithm;
  using Euler = itk::Euler3DTransform<double>;

  // Builds a cube of n voxels per axis with the same spacing and origin on each axis. The pattern
  // differs between the axes, so a swapped or shifted axis changes the voxels. Values lie between
  // 60 and 140 + 3 * (n - 1), at most 197 for n = 20, so they fit a short and cannot be mistaken
  // for the paddings 0 and -7 used below.
  template <class TImage>
  typename TImage::Pointer MakeItkImage(unsigned int n, double spacing, double origin)
  {
    auto image = TImage::New();
    typename TImage::SizeType size;
    size.Fill(n);
    image->SetRegions(typename TImage::RegionType(size));
    typename TImage::SpacingType s;
    s.Fill(spacing);
    image->SetSpacing(s);
    typename TImage::PointType o;
    o.Fill(origin);
    image->SetOrigin(o);
    image->Allocate();
    for (itk::ImageRegionIteratorWithIndex<TImage> it(image, image->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
    {
      const auto &i = it.GetIndex();
      it.Set(static_cast<typename TImage::PixelType>(
        100.0 + 40.0 * std::sin(0.4 * i[0]) * std::cos(0.3 * i[1]) + 3.0 * i[2]));
    }
    return image;
  }

  /** A known rigid map T (target to moving). */
  Euler::Pointer KnownTransform()
  {
    // An Euler transform takes three angles in radians, then the translation. All six values are
    // non-zero, so a forgotten inversion or a dropped part shows up in the results.
    auto t = Euler::New();
    Euler::ParametersType p(6);
    p[0] = 0.05;
    p[1] = -0.03;
    p[2] = 0.08;
    p[3] = 1.5;
    p[4] = -2.0;
    p[5] = 0.75;
    t->SetParameters(p);
    return t;
  }

  // The flags choose which kernels the wrapper gets; the tests for missing kernels switch one of
  // them off.
  vorn::CVNRegistrationWrapper::Pointer MakeWrapper(const Euler *t, bool direct = true, bool inverse = true)
  {
    return vorn::testing::WrapTransform(t, direct, inverse);
  }

  // The ITK filter sends each point of the output grid through the transform to find where to read
  // the input, so t has to map from grid to input. The padding 0 matches the padding value passed
  // to map in the comparison.
  FloatImage::Pointer ItkResample(const FloatImage *input, const Euler *t, const FloatImage *grid)
  {
    auto resample = itk::ResampleImageFilter<FloatImage, FloatImage>::New();
    resample->SetInput(input);
    resample->SetTransform(t);
    resample->SetInterpolator(itk::LinearInterpolateImageFunction<FloatImage, double>::New());
    resample->SetDefaultPixelValue(0.0f);
    resample->SetOutputParametersFromImage(grid);
    resample->Update();
    return resample->GetOutput();
  }

  // Geometry is compared with a tolerance, voxels exactly. A failed ASSERT here ends only this
  // function, and the calling test goes on.
  void ExpectSameImage(const FloatImage *expected, const vorn::Image *actual)
  {
    FloatImage::Pointer itk;
    vorn::CastToItkImage(actual, itk);
    // Must come before the voxel loop, which indexes both buffers with the expected voxel count.
    ASSERT_EQ(itk->GetLargestPossibleRegion(), expected->GetLargestPossibleRegion());
    for (unsigned int d = 0; d < 3; ++d)
    {
      EXPECT_NEAR(itk->GetOrigin()[d], expected->GetOrigin()[d], 1e-9);
      EXPECT_NEAR(itk->GetSpacing()[d], expected->GetSpacing()[d], 1e-9);
    }
    const std::size_t n = expected->GetLargestPossibleRegion().GetNumberOfPixels();
    for (std::size_t v = 0; v < n; ++v)
      ASSERT_EQ(itk->GetBufferPointer()[v], expected->GetBufferPointer()[v]) << v;
  }

} // namespace

TEST(ImageMappingHelper, MapEqualsItkResamplingOntoTheGivenOrTheRecordedGrid)
{
  const auto t = KnownTransform();
  auto wrapper = MakeWrapper(t);
  // Along each axis the moving voxel centres run from -15 to 23 and the target centres from -12 to
  // 25.5, so part of the target grid maps outside the moving image. The padding and error checks
  // below depend on that.
  FloatImage::Pointer moving = MakeItkImage<FloatImage>(20, 2.0, -15.0);
  FloatImage::Pointer target = MakeItkImage<FloatImage>(16, 2.5, -12.0);
  vorn::Image::Pointer movingImage, targetImage;
  vorn::CastToVornImage(moving.GetPointer(), movingImage);
  vorn::CastToVornImage(target.GetPointer(), targetImage);

  const FloatImage::Pointer expected = ItkResample(moving, t, target);
  // After the wrapper come the switch to throw on voxels outside the input, the padding value, the
  // target grid, the switch to throw on mapping errors and the value for such errors.
  vorn::Image::Pointer mapped = vorn::ImageMappingHelper::map(movingImage, wrapper, false, 0.0,
                                                              targetImage->GetGeometry(0), false, 0.0,
                                                              vorn::ImageMappingInterpolator::Linear);
  EXPECT_EQ(mapped->GetPixelType(0), movingImage->GetPixelType(0));
  ExpectSameImage(expected, mapped);

  // No geometry: the grid recorded with the registration.
  wrapper->SetTargetGeometry(targetImage->GetGeometry(0));
  // The recorded grid equals the one passed before, so the same expected image applies. The
  // remaining calls in this test also pass no geometry and rely on it having been recorded here.
  ExpectSameImage(expected, vorn::ImageMappingHelper::map(movingImage, wrapper, false, 0.0, nullptr, false, 0.0,
                                                          vorn::ImageMappingInterpolator::Linear));

  // Voxels that map outside the input: an error when asked for; otherwise the padding.
  EXPECT_THROW(vorn::ImageMappingHelper::map(movingImage, wrapper, true, 0.0, nullptr, false, 0.0,
                                             vorn::ImageMappingInterpolator::Linear),
               vorn::Exception);
  auto padded = vorn::ImageMappingHelper::map(movingImage, wrapper, false, -7.0, nullptr, false, 0.0,
                                              vorn::ImageMappingInterpolator::Linear);
  FloatImage::Pointer paddedItk;
  vorn::CastToItkImage(padded.GetPointer(), paddedItk);
  // This corner lies at 25.5 on each axis. The transform takes its z to about 28, past the last
  // moving voxel centre at 23, so it must hold the padding.
  EXPECT_EQ(paddedItk->GetPixel({{15, 15, 15}}), -7.0f);

  // Short voxels stay short.
  auto shorts = MakeItkImage<itk::Image<short, 3>>(20, 2.0, -15.0);
  vorn::Image::Pointer shortImage;
  vorn::CastToVornImage(shorts.GetPointer(), shortImage);
  // Checks the pixel type only, not the interpolated values.
  EXPECT_EQ(vorn::ImageMappingHelper::map(shortImage, wrapper, false, 0.0, nullptr, false, 0.0,
                                          vorn::ImageMappingInterpolator::Linear)
              ->GetPixelType(0),
            shortImage->GetPixelType(0));
}

TEST(ImageMappingHelper, MapRefusesWhatItCannotMap)
{
  // This wrapper is never given a target geometry, so a null geometry argument below leaves map
  // without any grid.
  auto wrapper = MakeWrapper(KnownTransform());
  auto moving = MakeItkImage<FloatImage>(8, 2.0, 0.0);
  vorn::Image::Pointer image;
  vorn::CastToVornImage(moving.GetPointer(), image);
  const auto linear = vorn::ImageMappingInterpolator::Linear;

  // Vector pixels name their pixel type.
  auto vectors = itk::VectorImage<short, 3>::New();
  vectors->CopyInformation(moving);
  vectors->SetRegions(moving->GetLargestPossibleRegion());
  vectors->SetVectorLength(3);
  // Size and vector length have to be set before this, as they determine the buffer. The voxels
  // get no values because only the refusal is tested.
  vectors->Allocate();
  auto dwi = vorn::GrabItkImageMemory(vectors.GetPointer());
  try
  {
    vorn::ImageMappingHelper::map(dwi, wrapper, false, 0.0, image->GetGeometry(0), false, 0.0, linear);
    // Reached only if map did not throw. FAIL also returns from the test, so the later checks are
    // then skipped.
    FAIL() << "vector image mapped";
  }
  catch (const vorn::Exception &e)
  {
    // The message has to contain the pixel type as text, so that a user can see which kind of
    // image was refused.
    EXPECT_NE(std::string(e.GetDescription()).find(dwi->GetPixelType(0).GetPixelTypeAsString()), std::string::npos)
      << e.GetDescription();
  }
  // No grid at all, an unknown interpolator, no image.
  EXPECT_THROW(vorn::ImageMappingHelper::map(image, wrapper, false, 0.0, nullptr, false, 0.0, linear), vorn::Exception);
  EXPECT_THROW(vorn::ImageMappingHelper::map(image, wrapper, false, 0.0, image->GetGeometry(0), false, 0.0,
                                             vorn::ImageMappingInterpolator::UserDefined),
               vorn::Exception);
  EXPECT_THROW(vorn::ImageMappingHelper::map(nullptr, wrapper, false, 0.0, image->GetGeometry(0), false, 0.0, linear),
               vorn::Exception);

  // Without an inverse kernel: an error, or a result of the error value.
  auto directOnly = MakeWrapper(KnownTransform(), true, false);
  // Filling the target grid means going from target to moving points, which takes the inverse
  // kernel. The sixth argument decides between the exception here and the filled result below.
  EXPECT_THROW(vorn::ImageMappingHelper::map(image, directOnly, false, 0.0, image->GetGeometry(0), true, 0.0, linear),
               vorn::Exception);
  // The error value 5 differs from the padding 0, so the voxel check shows which of the two was
  // written.
  auto filled = vorn::ImageMappingHelper::map(image, directOnly, false, 0.0, image->GetGeometry(0), false, 5.0, linear);
  FloatImage::Pointer filledItk;
  vorn::CastToItkImage(filled.GetPointer(), filledItk);
  EXPECT_EQ(filledItk->GetPixel({{3, 4, 5}}), 5.0f);
}

TEST(ImageMappingHelper, RefineGeometryComposesTheDirectAffineAndKeepsVoxelsAndProperties)
{
  const auto t = KnownTransform();
  auto wrapper = MakeWrapper(t);
  auto vectors = itk::VectorImage<short, 3>::New();
  // Size and spacing differ on every axis, so mixed-up axes cannot cancel out.
  itk::VectorImage<short, 3>::SizeType size{{5, 6, 7}};
  vectors->SetRegions(itk::VectorImage<short, 3>::RegionType(size));
  itk::VectorImage<short, 3>::SpacingType spacing;
  spacing[0] = 1.5;
  spacing[1] = 2.0;
  spacing[2] = 2.5;
  vectors->SetSpacing(spacing);
  vectors->SetVectorLength(4);
  vectors->Allocate();
  // The buffer has 5 * 6 * 7 * 4 = 840 components, so the modulo never wraps and each component
  // has its own value; any reordering is caught.
  for (std::size_t v = 0; v < 5 * 6 * 7 * 4; ++v)
    vectors->GetBufferPointer()[v] = static_cast<short>(v % 1000);
  auto dwi = vorn::GrabItkImageMemory(vectors.GetPointer());
  dwi->SetProperty("name", vorn::StringProperty::New("dwi"));

  auto refined = vorn::ImageMappingHelper::refineGeometry(dwi, wrapper, true);
  ASSERT_TRUE(refined.IsNotNull());
  // The result must be a new image object, because the input has to keep its own geometry.
  EXPECT_NE(refined.GetPointer(), dwi.GetPointer());
  EXPECT_EQ(refined->GetPixelType(0), dwi->GetPixelType(0));
  // Reads the raw buffer, which covers all four components of each voxel and shows that nothing
  // was resampled.
  const auto *a = static_cast<const short *>(refined->GetVolumeData()->GetData());
  for (std::size_t v = 0; v < 5 * 6 * 7 * 4; ++v)
    ASSERT_EQ(a[v], static_cast<short>(v % 1000));
  ASSERT_TRUE(refined->GetProperty("name").IsNotNull());
  EXPECT_EQ(refined->GetProperty("name")->GetValueAsString(), "dwi");

  // index -> world is A o W, A = T^-1 (moving to target).
  vorn::Point3D index;
  // The index differs on every axis and stays inside the 5 x 6 x 7 image.
  index[0] = 2.0;
  index[1] = 5.0;
  index[2] = 1.0;
  vorn::Point3D before, after;
  dwi->GetGeometry(0)->IndexToWorld(index, before);
  refined->GetGeometry(0)->IndexToWorld(index, after);
  // The refined position is T^-1 of the original one, so sending it through T must lead back to
  // the original world point.
  itk::Point<double, 3> back = t->TransformPoint(after);
  for (unsigned int d = 0; d < 3; ++d)
    EXPECT_NEAR(back[d], before[d], 1e-9);
  // The input keeps its geometry.
  vorn::Point3D unchanged;
  dwi->GetGeometry(0)->IndexToWorld(index, unchanged);
  // Compared exactly, since an untouched geometry has to repeat the same result without rounding
  // differences.
  EXPECT_EQ(unchanged, before);
}

TEST(VORNRegistrationHelper, DirectAndInverseMatricesAndMissingKernels)
{
  const auto t = KnownTransform();
  auto wrapper = MakeWrapper(t);
  auto direct = vorn::VORNRegistrationHelper::getAffineMatrix(wrapper, false);
  auto inverse = vorn::VornRegistrationHelper::getAffineMatrix(wrapper, true);
  ASSERT_TRUE(direct.IsNotNull());
  ASSERT_TRUE(inverse.IsNotNull());
  // The matrix product covers only the linear parts; the offsets are checked with the point that
  // goes through both transforms below.
  const auto product = direct->GetMatrix() * inverse->GetMatrix();
  for (unsigned int i = 0; i < 3; ++i)
    for (unsigned int j = 0; j < 3; ++j)
      EXPECT_NEAR(product[i][j], i == j ? 1.0 : 0.0, 1e-12);
  itk::Point<double, 3> p;
  p[0] = 3.0;
  p[1] = -4.0;
  p[2] = 10.0;
  const auto q = direct->TransformPoint(inverse->TransformPoint(p));
  for (unsigned int d = 0; d < 3; ++d)
  {
    EXPECT_NEAR(q[d], p[d], 1e-9);
    // Pins down the direction: the inverse matrix is the known transform itself, from target to
    // moving, and not its inverse.
    EXPECT_NEAR(inverse->TransformPoint(p)[d], t->TransformPoint(p)[d], 1e-12);
  }

  auto noDirect = MakeWrapper(t, false, true);
  // A missing kernel gives null even though the opposite kernel could be inverted. A null wrapper
  // and a wrapper without a registration also give null instead of an exception.
  EXPECT_TRUE(vorn::VORNRegistrationHelper::getAffineMatrix(noDirect, false).IsNull());
  EXPECT_TRUE(vorn::VORNRegistrationHelper::getAffineMatrix(noDirect, true).IsNotNull());
  EXPECT_TRUE(vorn::VORNRegistrationHelper::getAffineMatrix(nullptr, false).IsNull());
  EXPECT_TRUE(vorn::VORNRegistrationHelper::getAffineMatrix(vorn::CVNRegistrationWrapper::New(), false).IsNull());

  auto moving = MakeItkImage<FloatImage>(4, 1.0, 0.0);
  vorn::Image::Pointer movingImage;
  vorn::CastToVornImage(moving.GetPointer(), movingImage);
  // The wrapper lacks the direct kernel that refinement needs. The last argument selects how this
  // is reported: null when false, an exception when true.
  EXPECT_TRUE(vorn::ImageMappingHelper::refineGeometry(movingImage, noDirect, false).IsNull());
  EXPECT_THROW(vorn::ImageMappingHelper::refineGeometry(movingImage, noDirect, true), vorn::Exception);
}

TEST(CVNAlgorithmHelper, HandsCopiesToTheAlgorithmAndRefusesNonImagesAndAbortedRuns)
{
  auto algorithm = ScriptedAlgorithm::New();
  vorn::CVNAlgorithmHelper helper(algorithm);
  // Size, spacing and origin differ between the two images, so the checks on size 7 and origin 3
  // would notice swapped roles.
  auto moving = MakeItkImage<FloatImage>(6, 2.0, 0.0);
  auto target = MakeItkImage<FloatImage>(7, 1.5, 3.0);
  vorn::Image::Pointer movingImage, targetImage;
  vorn::CastToVornImage(moving.GetPointer(), movingImage);
  vorn::CastToVornImage(target.GetPointer(), targetImage);

  helper.SetData(movingImage, targetImage);
  ASSERT_TRUE(algorithm->moving.IsNotNull());
  ASSERT_TRUE(algorithm->target.IsNotNull());
  // Copies: the algorithm's images outlive the toolkit images.
  EXPECT_NE(static_cast<const void *>(algorithm->moving->GetBufferPointer()), movingImage->GetVolumeData()->GetData());
  EXPECT_EQ(algorithm->target->GetLargestPossibleRegion().GetSize()[0], 7u);
  EXPECT_NEAR(algorithm->target->GetOrigin()[1], 3.0, 1e-12);

  // The same target again is not converted again.
  const FloatImage *firstTarget = algorithm->target;
  // The target now also serves as the moving image. Only the target pointer is compared, which
  // shows that the algorithm still holds the image converted by the first call.
  helper.SetData(targetImage, targetImage);
  EXPECT_EQ(algorithm->target.GetPointer(), firstTarget);

  // A stopped or failed run yields no registration.
  EXPECT_THROW(helper.GetVORNRegistrationWrapper(), vorn::Exception);

  // Until this assignment the algorithm has no result, which is why the call above had to throw.
  // The result member keeps the registration alive after the temporary wrapper is gone.
  algorithm->result = MakeWrapper(KnownTransform())->GetRegistration();
  auto wrapper = helper.GetVornRegistrationWrapper();
  EXPECT_EQ(wrapper->GetRegistration(), algorithm->result.GetPointer());
  ASSERT_NE(wrapper->GetTargetGeometry(), nullptr);
  // The helper records the geometry of the target image in the wrapper, which is what lets map
  // work later without an explicit grid; 3.0 is the origin of the target, while the first moving
  // image had 0.0.
  EXPECT_NEAR(wrapper->GetTargetGeometry()->GetOrigin()[2], 3.0, 1e-12);

  // Data that is no image.
  helper.SetData(vorn::CVNRegistrationWrapper::New(), targetImage);
  // SetData accepts the wrong type without throwing, and the refusal comes only when the
  // registration is requested. The algorithm still has its earlier result at this point, so the
  // exception is due to the data.
  EXPECT_THROW(helper.GetVORNRegistrationWrapper(), vorn::Exception);
}
