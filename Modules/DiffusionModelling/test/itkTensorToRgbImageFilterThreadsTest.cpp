// The tensor colours on many threads, and a tensor image's colour build over
// its own voxels, give the bytes of one plain pass.
#include "itkTensorToRgbImageFilter.h"
#include "vornImageReadAccessor.h"
#include "vornModelImageTestFixtures.h"
#include "vornTensorImage.h"

#include <itkImageRegionIterator.h>

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace
{
  using Filter = itk::TensorToRgbImageFilter<>;
  using TensorImage = Filter::InputImageType;
  using RgbaImage = Filter::OutputImageType;

  /** 17 x 13 x 9 voxels from index (3, 2, 1): random tensors (some with a
   *  negative eigenvalue), zero tensors, isotropic ones and a NaN. */
  TensorImage::Pointer Tensors()
  {
    auto image = TensorImage::New();
    image->SetRegions(TensorImage::RegionType({{3, 2, 1}}, {{17, 13, 9}}));
    const double spacing[3] = {2.0, 1.5, 3.0};
    image->SetSpacing(spacing);
    image->Allocate();
    std::mt19937 random(5);
    std::normal_distribution<float> normal(0.0f, 1e-3f);
    unsigned int i = 0;
    for (itk::ImageRegionIterator<TensorImage> it(image, image->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it, ++i)
    {
      TensorImage::PixelType t;
      for (unsigned int k = 0; k < 6; ++k)
        t[k] = normal(random);
      if (i % 7 == 0)
        t.Fill(0);
      if (i % 11 == 0)
        t[0] = t[3] = t[5] = 1e-3f, t[1] = t[2] = t[4] = 0.0f;
      if (i == 100)
        t[4] = std::numeric_limits<float>::quiet_NaN();
      it.Set(t);
    }
    return image;
  }

  std::vector<unsigned char> Bytes(const void *data, std::size_t size)
  {
    const auto *bytes = static_cast<const unsigned char *>(data);
    return std::vector<unsigned char>(bytes, bytes + size);
  }

  /** The filter's output in one work unit. */
  std::vector<unsigned char> PlainColours(const TensorImage *tensors)
  {
    auto filter = Filter::New();
    filter->SetInput(tensors);
    filter->SetNumberOfWorkUnits(1);
    filter->Update();
    return Bytes(filter->GetOutput()->GetBufferPointer(), filter->GetOutput()->GetPixelContainer()->Size() * 4);
  }
} // namespace

TEST(TensorToRgbImageFilter, ThreadsGiveTheBytesOfOnePass)
{
  auto tensors = Tensors();
  const auto plain = PlainColours(tensors);
  std::size_t coloured = 0;
  for (std::size_t i = 3; i < plain.size(); i += 4)
    coloured += plain[i] != 0;
  ASSERT_GT(coloured, plain.size() / 8); // not a picture of zeros
  for (unsigned int units : {2u, 3u, 7u, 64u})
  {
    auto filter = Filter::New();
    filter->SetInput(tensors);
    filter->SetNumberOfWorkUnits(units);
    filter->Update();
    RgbaImage *out = filter->GetOutput();
    EXPECT_EQ(out->GetBufferedRegion(), tensors->GetLargestPossibleRegion()) << units;
    EXPECT_EQ(out->GetSpacing(), tensors->GetSpacing()) << units;
    EXPECT_EQ(Bytes(out->GetBufferPointer(), plain.size()), plain) << units << " work units";
  }
}

TEST(TensorImage, ColourBuildOverItsOwnVoxelsOrAConversion)
{
  auto tensors = Tensors();
  const auto plain = PlainColours(tensors);
  auto colours = [](vorn::Image *image) {
    vtkDataArray *scalars = image->GetVtkImageData(0, 0)->GetPointData()->GetScalars();
    return Bytes(scalars->GetVoidPointer(0), static_cast<std::size_t>(scalars->GetNumberOfValues()));
  };

  // Float tensors are read in place: the model's voxels are left as they were.
  auto image = vorn::testing::models::ModelFrom<vorn::TensorImage>(tensors.GetPointer());
  const std::vector<unsigned char> voxelsBefore =
    Bytes(vorn::ImageReadAccessor(image).GetData(), tensors->GetPixelContainer()->Size() * sizeof(TensorImage::PixelType));
  EXPECT_EQ(colours(image), plain);
  EXPECT_EQ(Bytes(vorn::ImageReadAccessor(image).GetData(), voxelsBefore.size()), voxelsBefore);

  // Double tensors (the same values) are converted first, with the same colours.
  using DoubleTensors = itk::Image<itk::DiffusionTensor3D<double>, 3>;
  auto doubles = DoubleTensors::New();
  doubles->CopyInformation(tensors);
  doubles->SetRegions(tensors->GetLargestPossibleRegion());
  doubles->Allocate();
  itk::ImageRegionIterator<DoubleTensors> d(doubles, doubles->GetLargestPossibleRegion());
  for (itk::ImageRegionIterator<TensorImage> f(tensors, tensors->GetLargestPossibleRegion()); !f.IsAtEnd(); ++f, ++d)
  {
    DoubleTensors::PixelType t;
    for (unsigned int k = 0; k < 6; ++k)
      t[k] = f.Get()[k];
    d.Set(t);
  }
  auto converted = vorn::testing::models::ModelFrom<vorn::TensorImage>(doubles.GetPointer());
  EXPECT_EQ(colours(converted), plain);
}
