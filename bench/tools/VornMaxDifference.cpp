// Compares two image files voxel by voxel, component by component:
//   VornMaxDifference [--peaks] <a> <b> <tolerance>
// With --peaks both are peak images (three values a peak along the fourth
// axis) and a peak counts as equal to its antipode, which has the same axis.
// Prints "max difference: <d> over <n> values" and exits 0 when d <= tolerance,
// 1 when it is larger or the grids differ, 2 when a file cannot be read.
// Any pixel type and up to four dimensions (3-D files read as one volume).
#include <itkImageFileReader.h>
#include <itkVectorImage.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <algorithm>

int main(int argc, char *argv[])
{
  const bool peaks = argc == 5 && std::string(argv[1]) == "--peaks";
  if (argc != (peaks ? 5 : 4))
  {
    std::fprintf(stderr, "usage: VornMaxDifference [--peaks] <a> <b> <tolerance>\n");
    return 2;
  }
  argv += peaks ? 1 : 0;
  using ImageType = itk::VectorImage<double, 4>;
  ImageType::Pointer images[2];
  try
  {
    for (int i = 0; i < 2; ++i)
    {
      auto reader = itk::ImageFileReader<ImageType>::New();
      reader->SetFileName(argv[1 + i]);
      reader->Update();
      images[i] = reader->GetOutput();
    }
  }
  catch (const std::exception &e)
  {
    std::fprintf(stderr, "VornMaxDifference: %s\n", e.what());
    return 2;
  }
  const auto size = images[0]->GetLargestPossibleRegion().GetSize();
  const unsigned int components = images[0]->GetNumberOfComponentsPerPixel();
  if (size != images[1]->GetLargestPossibleRegion().GetSize() || components != images[1]->GetNumberOfComponentsPerPixel())
  {
    std::printf("the grids differ\n");
    return 1;
  }
  const std::size_t count = images[0]->GetLargestPossibleRegion().GetNumberOfPixels() * components;
  const double *a = images[0]->GetBufferPointer();
  const double *b = images[1]->GetBufferPointer();
  double largest = 0;
  const auto note = [&largest](double d) { largest = std::isnan(d) ? INFINITY : std::max(largest, d); };
  if (peaks)
  {
    if (components != 1 || size[3] % 3 != 0)
    {
      std::printf("not peak images\n");
      return 1;
    }
    const std::size_t volume = size[0] * size[1] * size[2];
    for (std::size_t voxel = 0; voxel < volume; ++voxel)
      for (std::size_t p = 0; p < size[3] / 3; ++p)
      {
        double same = 0, opposite = 0;
        for (std::size_t k = 0; k < 3; ++k)
        {
          const std::size_t i = voxel + (p * 3 + k) * volume;
          same = std::max(same, std::abs(a[i] - b[i]));
          opposite = std::max(opposite, std::abs(a[i] + b[i]));
        }
        note(std::min(same, opposite));
      }
  }
  else
    for (std::size_t i = 0; i < count; ++i)
      note(std::abs(a[i] - b[i]));
  std::printf("max difference: %g over %zu values\n", largest, count);
  return largest <= std::atof(argv[3]) ? 0 : 1;
}
