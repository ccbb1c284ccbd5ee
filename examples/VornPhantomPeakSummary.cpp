// Prints how many peaks the phantom's regions got: one where a bundle runs
// alone, two where the bundles cross.
#include <itkImage.h>
#include <itkImageFileReader.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>

// Reads a peak-count volume and a label volume, then tallies two numbers for each region in one
// pass: its voxels, and those whose peak count is the expected one. The results are printed as raw
// counts, not judged, so a poor match still exits with EXIT_SUCCESS.
int main(int argc, char *argv[])
{
  if (argc != 3)
  {
    std::cerr << "usage: " << argv[0] << " <number-of-peaks image> <label image>" << std::endl;
    return EXIT_FAILURE;
  }
  try
  {
    auto peaks = itk::ImageFileReader<itk::Image<unsigned char, 3>>::New();
    peaks->SetFileName(argv[1]);
    // The file is read here, not at SetFileName; ITK reports a failed read by throwing, which the
    // catch below turns into a message and EXIT_FAILURE.
    peaks->Update();
    auto labels = itk::ImageFileReader<itk::Image<unsigned char, 3>>::New();
    labels->SetFileName(argv[2]);
    labels->Update();
    const std::size_t voxels = peaks->GetOutput()->GetLargestPossibleRegion().GetNumberOfPixels();
    if (labels->GetOutput()->GetLargestPossibleRegion().GetNumberOfPixels() != voxels)
    {
      std::cerr << argv[1] << " and " << argv[2] << " differ in size" << std::endl;
      return EXIT_FAILURE;
    }
    // Region 0: one bundle (labels 1 and 2), expecting one peak; region 1: the crossing (label 3), two.
    std::size_t expected[2] = {0, 0};
    std::size_t count[2] = {0, 0};
    for (std::size_t v = 0; v < voxels; ++v)
    {
      const unsigned char label = labels->GetOutput()->GetBufferPointer()[v];
      const int region = (label == 1 || label == 2) ? 0 : label == 3 ? 1 : -1;
      if (region < 0)
        continue;
      // The total grows before the peak test, so voxels with a wrong number of peaks still count
      // in it.
      ++count[region];
      // The region index plus one is the wanted peak count: a voxel labelled 3 is region 1 and
      // matches only at 2 peaks, not at 1 or 3.
      if (peaks->GetOutput()->GetBufferPointer()[v] == region + 1)
        ++expected[region];
    }
    if (count[0] == 0 || count[1] == 0)
    {
      std::cerr << argv[2] << " has no single-bundle or no crossing region" << std::endl;
      return EXIT_FAILURE;
    }
    std::printf("voxels with 1 peak, single bundle: %zu of %zu\n", expected[0], count[0]);
    std::printf("voxels with 2 peaks, crossing:     %zu of %zu\n", expected[1], count[1]);
  }
  catch (const std::exception &e)
  {
    std::cerr << e.what() << std::endl;
    return EXIT_FAILURE;
  }
  return EXIT_SUCCESS;
}
