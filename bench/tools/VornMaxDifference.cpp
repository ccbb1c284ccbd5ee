// Compares two image files voxel by voxel, component by component:
//   VornMaxDifference [--peaks [--share S]] <a> <b> <tolerance>
// With --peaks both are peak images (three values a peak along the fourth
// axis) and a peak counts as equal to its antipode, which has the same axis.
// Prints "max difference: <d> over <n> values" and exits 0 when d <= tolerance,
// 1 when it is larger or the grids differ, 2 when a file cannot be read.
// With --share the peaks also print how many of them (of those non-zero in
// either image) differ by more than the tolerance, and the exit code is 0 when
// that share is at most S (images whose peaks were searched on different
// sphere samplings agree but for a few voxels where candidates fall apart).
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
  const bool peaks = argc >= 5 && std::string(argv[1]) == "--peaks";
  const bool share = peaks && argc == 7 && std::string(argv[2]) == "--share";
  const double allowedShare = share ? std::atof(argv[3]) : 0.0;
  if (argc != (share ? 7 : peaks ? 5 : 4))
  {
    std::fprintf(stderr, "usage: VornMaxDifference [--peaks [--share S]] <a> <b> <tolerance>\n");
    return 2;
  }
  argv += share ? 3 : peaks ? 1 : 0;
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
    // Peaks as a 4-D scalar image (3 values a peak along the fourth axis)
    // or as the peak writer's image of 3 x peaks components a voxel.
    const bool vectors = components > 1 && size[3] == 1;
    const std::size_t values = vectors ? components : size[3];
    if ((components != 1 && !vectors) || values % 3 != 0)
    {
      std::printf("not peak images\n");
      return 1;
    }
    const double tolerance = std::atof(argv[3]);
    std::size_t present = 0, differing = 0;
    const std::size_t volume = size[0] * size[1] * size[2];
    for (std::size_t voxel = 0; voxel < volume; ++voxel)
      for (std::size_t p = 0; p < values / 3; ++p)
      {
        double same = 0, opposite = 0, magnitude = 0;
        for (std::size_t k = 0; k < 3; ++k)
        {
          const std::size_t i = vectors ? voxel * components + p * 3 + k : voxel + (p * 3 + k) * volume;
          same = std::max(same, std::abs(a[i] - b[i]));
          opposite = std::max(opposite, std::abs(a[i] + b[i]));
          magnitude = std::max({magnitude, std::abs(a[i]), std::abs(b[i])});
        }
        const double d = std::min(same, opposite);
        note(d);
        present += magnitude > 0 ? 1 : 0;
        differing += d > tolerance || std::isnan(d) ? 1 : 0;
      }
    if (share)
    {
      const double fraction = present > 0 ? static_cast<double>(differing) / present : 0.0;
      std::printf("max difference: %g over %zu values; %zu of %zu peaks differ by more than %g (%.4f %%)\n", largest,
                  count, differing, present, tolerance, 100.0 * fraction);
      return fraction <= allowedShare ? 0 : 1;
    }
  }
  else
    for (std::size_t i = 0; i < count; ++i)
      note(std::abs(a[i] - b[i]));
  std::printf("max difference: %g over %zu values\n", largest, count);
  return largest <= std::atof(argv[3]) ? 0 : 1;
}
