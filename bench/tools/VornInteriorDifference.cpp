// Compares two images of one grid away from their borders, where peers agree
// on nothing (zero padding, edge rules):
//   VornInteriorDifference <a> <b> <border voxels> <tolerance %>
// Prints "median interior difference: <d> (<p> % of the range of a) over <n>
// values" and exits 0 when p <= tolerance, 1 when it is larger or the grids
// differ, 2 when a file cannot be read. Any pixel type, up to four dimensions;
// every volume and component counts (the border is cut along x, y and z only).
#include <itkImageFileReader.h>
#include <itkVectorImage.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

int main(int argc, char *argv[])
{
  if (argc != 5)
  {
    std::fprintf(stderr, "usage: VornInteriorDifference <a> <b> <border voxels> <tolerance %%>\n");
    return 2;
  }
  using ImageType = itk::VectorImage<double, 4>; // 3-D files read as one volume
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
    std::fprintf(stderr, "VornInteriorDifference: %s\n", e.what());
    return 2;
  }
  const long border = std::atol(argv[3]);
  const double tolerance = std::atof(argv[4]);
  const auto size = images[0]->GetLargestPossibleRegion().GetSize();
  const unsigned int components = images[0]->GetNumberOfComponentsPerPixel();
  if (size != images[1]->GetLargestPossibleRegion().GetSize() || components != images[1]->GetNumberOfComponentsPerPixel())
  {
    std::printf("the grids differ\n");
    return 1;
  }
  std::vector<double> differences;
  double lowest = 1e300, highest = -1e300;
  ImageType::IndexType index;
  for (index[3] = 0; index[3] < long(size[3]); ++index[3])
  for (index[2] = border; index[2] < long(size[2]) - border; ++index[2])
    for (index[1] = border; index[1] < long(size[1]) - border; ++index[1])
      for (index[0] = border; index[0] < long(size[0]) - border; ++index[0])
      {
        const auto a = images[0]->GetPixel(index), b = images[1]->GetPixel(index);
        for (unsigned int c = 0; c < components; ++c)
        {
          differences.push_back(std::abs(a[c] - b[c]));
          lowest = std::min(lowest, a[c]);
          highest = std::max(highest, a[c]);
        }
      }
  if (differences.empty())
  {
    std::printf("no interior voxel\n");
    return 1;
  }
  std::nth_element(differences.begin(), differences.begin() + differences.size() / 2, differences.end());
  const double median = differences[differences.size() / 2];
  const double percent = highest > lowest ? 100.0 * median / (highest - lowest) : (median > 0 ? 100.0 : 0.0);
  std::printf("median interior difference: %g (%.4f %% of the range of a) over %zu values\n", median, percent,
              differences.size());
  return percent <= tolerance ? 0 : 1;
}
