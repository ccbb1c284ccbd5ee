/*
 * Checks that a tensor image builds its direction colours on first display, keeps them until a
 * rebuild, and refuses voxels that are not tensors. Tensors with one non-zero diagonal entry make
 * the expected colours plain: x is red, y green and z blue.
 */
#include "vornModelImageTestFixtures.h"
#include "vornTensorImage.h"

#include <itkDiffusionTensor3D.h>

namespace
{
  using namespace vorn::testing::models;
  using ItkTensorImage = itk::Image<itk::DiffusionTensor3D<float>, 3>;

  // Positions 0, 3 and 5 hold the diagonal in the upper-triangle order of the ITK tensor.
  ItkTensorImage::PixelType Diagonal(float xx, float yy, float zz)
  {
    ItkTensorImage::PixelType t;
    t.Fill(0);
    t[0] = xx, t[3] = yy, t[5] = zz;
    return t;
  }
} // namespace

TEST(TensorImage, NamesAndNoTypeMarkProperty)
{
  ExpectNames<vorn::TensorImage>("TensorImage");
  auto image = vorn::TensorImage::New();
  // SH images carry such a mark; code that looks for these properties must find neither on a
  // tensor image.
  EXPECT_TRUE(image->GetProperty("IsOdfImage").IsNull());
  EXPECT_TRUE(image->GetProperty("IsShImage").IsNull());
}

TEST(TensorImage, ColourImageIsBuiltOnceAndKeptUntilRebuilt)
{
  auto image = ModelFrom<vorn::TensorImage>(ItkLine<ItkTensorImage>({Diagonal(1, 0, 0), Diagonal(1, 1, 1)}).GetPointer());
  ExpectCachedColourImage(
    image.GetPointer(), 6, {255, 0, 0, 255},
    [&] { SetVoxels(image, ItkLine<ItkTensorImage>({Diagonal(0, 1, 0), Diagonal(0, 0, 0)}).GetPointer()); },
    {0, 255, 0, 255});
  // The second voxel was replaced by a zero tensor, which has no direction and so becomes
  // transparent black.
  EXPECT_EQ(ColourAt(image->GetVtkImageData(0, 0), 1), (Rgba{0, 0, 0, 0}));
}

TEST(TensorImage, ColourBuildRefusals)
{
  ExpectColourBuildRefusesAnEmptyImage<vorn::TensorImage>(ItkLine<ItkTensorImage>({Diagonal(1, 0, 0)}).GetPointer());

  // Voxels that are not tensors: the cast's error passes out, nothing is kept.
  auto image = vorn::TensorImage::New();
  itk::SmartPointer<vorn::Image> target = image.GetPointer();
  vorn::CastToVornImage(ItkLine<itk::Image<float, 3>>({1.0f, 2.0f}).GetPointer(), target);
  EXPECT_THROW(image->GetVtkImageData(0, 0), itk::ExceptionObject);
  // Refilling the same image with tensors makes the next display succeed, so the failed attempt
  // left no state that blocks a later build.
  vorn::CastToVornImage(ItkLine<ItkTensorImage>({Diagonal(0, 0, 1)}).GetPointer(), target);
  EXPECT_EQ(ColourAt(image->GetVtkImageData(0, 0)), (Rgba{0, 0, 255, 255}));
}
