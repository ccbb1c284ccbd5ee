// The level window a multi-channel image gets by default: the range of the
// channel it shows, as VTK gives that channel's range (NaN left out).
#include "vornImageVtkMapper2D.h"
#include "vornLevelWindowProperty.h"

#include <itkImage.h>
#include <itkVectorImage.h>
#include <vtkDataArray.h>
#include <vtkImageData.h>
#include <vtkPointData.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace
{
  /** A 4 x 3 x 2 image of `channels` components from `values` (voxel-major). */
  template <typename T>
  vorn::Image::Pointer ChannelImage(unsigned int channels, const std::vector<T> &values)
  {
    const unsigned int size[3] = {4, 3, 2};
    auto image = vorn::Image::New();
    image->Initialize(vorn::MakePixelType<itk::VectorImage<T, 3>>(channels), 3, size);
    std::vector<T> voxels(values);
    image->SetVolume(voxels.data());
    return image;
  }

  std::pair<double, double> DefaultWindow(vorn::Image *image, int channel)
  {
    auto node = vorn::DataNode::New();
    node->SetIntProperty("DisplayChannel", channel);
    node->SetData(image);
    vorn::ImageVtkMapper2D::SetDefaultProperties(node, nullptr, true);
    auto *property = dynamic_cast<vorn::LevelWindowProperty *>(node->GetProperty("levelwindow"));
    if (property == nullptr)
      return {NAN, NAN};
    return {property->GetLevelWindow().GetLowerWindowBound(), property->GetLevelWindow().GetUpperWindowBound()};
  }

  /** The window over VTK's own range of that component (on a fresh copy of
   *  the image's array). */
  std::pair<double, double> VtkWindow(vorn::Image *image, int channel)
  {
    vtkDataArray *scalars = image->GetVtkImageData(0, 0)->GetPointData()->GetScalars();
    vtkSmartPointer<vtkDataArray> copy = vtkSmartPointer<vtkDataArray>::Take(scalars->NewInstance());
    copy->DeepCopy(scalars);
    double range[2];
    copy->GetRange(range, channel);
    vorn::LevelWindow window;
    window.SetRangeMinMax(range[0], range[1]);
    window.SetWindowBounds(range[0], range[1]);
    return {window.GetLowerWindowBound(), window.GetUpperWindowBound()};
  }
} // namespace

TEST(ImageVtkMapper2D, DefaultWindowOfAChannelIsVtksRangeOfThatChannel)
{
  std::mt19937 random(11);
  std::uniform_int_distribution<int> shorts(-3000, 3000);
  const unsigned int channels = 5, voxels = 24;
  std::vector<short> dwi(channels * voxels);
  for (auto &v : dwi)
    v = static_cast<short>(shorts(random));
  // Extremes of the whole image sit in channels that are not shown.
  dwi[3 * channels + 4] = 32000;
  dwi[7 * channels + 1] = -32000;

  std::normal_distribution<float> normal;
  std::vector<float> fractional(3 * voxels);
  for (auto &v : fractional)
    v = normal(random);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  fractional[0] = nan; // first voxel of channel 0
  for (unsigned int i = 0; i < voxels; ++i)
    fractional[3 * i + 2] = nan; // channel 2 holds NaN only

  auto shortImage = ChannelImage<short>(channels, dwi);
  auto floatImage = ChannelImage<float>(3, fractional);
  struct Case
  {
    vorn::Image *image;
    int channel;
  } cases[] = {{shortImage, 0}, {shortImage, 3}, {shortImage, 4}, {floatImage, 0}, {floatImage, 1}, {floatImage, 2}};
  for (const Case &c : cases)
  {
    const auto expected = VtkWindow(c.image, c.channel);
    const auto window = DefaultWindow(c.image, c.channel);
    EXPECT_EQ(window.first, expected.first) << c.image->GetPixelType().GetComponentTypeAsString() << " " << c.channel;
    EXPECT_EQ(window.second, expected.second) << c.image->GetPixelType().GetComponentTypeAsString() << " " << c.channel;
  }
  EXPECT_EQ(DefaultWindow(shortImage, 4).second, 32000.0);
  EXPECT_LT(DefaultWindow(shortImage, 0).second, 3001.0);
}
