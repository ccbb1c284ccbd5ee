// Compares two FA maps over a mask: prints the median absolute difference of
// the voxels where the mask is non-zero.
#include <itkImage.h>
#include <itkImageFileReader.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <vector>

namespace
{
  // The returned smart pointer keeps the image alive after the local reader is gone. A file that
  // cannot be read makes Update throw, which main turns into a message and a failure code.
  template <class TImage>
  typename TImage::Pointer Read(const char *path)
  {
    auto reader = itk::ImageFileReader<TImage>::New();
    reader->SetFileName(path);
    reader->Update();
    return reader->GetOutput();
  }
} // namespace

int main(int argc, char *argv[])
{
  if (argc != 4)
  {
    std::cerr << "usage: " << argv[0] << " <fa image> <other fa image> <mask>" << std::endl;
    return EXIT_FAILURE;
  }
  try
  {
    using FaImage = itk::Image<float, 3>;
    FaImage::Pointer a = Read<FaImage>(argv[1]);
    FaImage::Pointer b = Read<FaImage>(argv[2]);
    auto mask = Read<itk::Image<unsigned char, 3>>(argv[3]);
    const auto size = a->GetLargestPossibleRegion().GetSize();
    // Equal sizes let one linear index v address the same grid position in all three buffers
    // below.
    if (b->GetLargestPossibleRegion().GetSize() != size || mask->GetLargestPossibleRegion().GetSize() != size)
    {
      std::cerr << "the images differ in size" << std::endl;
      return EXIT_FAILURE;
    }
    std::vector<double> differences;
    const std::size_t voxels = a->GetLargestPossibleRegion().GetNumberOfPixels();
    for (std::size_t v = 0; v < voxels; ++v)
      if (mask->GetBufferPointer()[v] != 0)
      {
        // A NaN on either side counts as the largest difference, never as agreement.
        const double d = std::abs(static_cast<double>(a->GetBufferPointer()[v]) - b->GetBufferPointer()[v]);
        differences.push_back(std::isnan(d) ? 1.0 : d);
      }
    // An empty list has no middle element to dereference, so this must come before the median.
    if (differences.empty())
    {
      std::cerr << argv[3] << " selects no voxel" << std::endl;
      return EXIT_FAILURE;
    }
    // For an even count this is the upper of the two middle values, not their mean: 0.01, 0.02,
    // 0.04, 0.08 give index 2 and so 0.04. nth_element places just that element and leaves the
    // rest only partly ordered.
    auto middle = differences.begin() + differences.size() / 2;
    std::nth_element(differences.begin(), middle, differences.end());
    std::printf("%.6f %zu\n", *middle, differences.size());
  }
  catch (const std::exception &e)
  {
    std::cerr << e.what() << std::endl;
    return EXIT_FAILURE;
  }
  return EXIT_SUCCESS;
}
