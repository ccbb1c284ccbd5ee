// Prints the mean FA of the phantom's regions: where one bundle runs alone
// and where the two bundles cross.
#include <itkImage.h>
#include <itkImageFileReader.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>

// Reads both volumes whole, then walks their buffers with one shared index and adds the FA of
// labelled voxels to one of two running sums, which become means at the end. Bad arguments, a size
// mismatch, an empty region or a caught exception ends in a message on stderr and EXIT_FAILURE.
int main(int argc, char *argv[])
{
  if (argc != 3)
  {
    std::cerr << "usage: " << argv[0] << " <fa image> <label image>" << std::endl;
    return EXIT_FAILURE;
  }
  try
  {
    auto fa = itk::ImageFileReader<itk::Image<float, 3>>::New();
    fa->SetFileName(argv[1]);
    fa->Update();
    auto labels = itk::ImageFileReader<itk::Image<unsigned char, 3>>::New();
    labels->SetFileName(argv[2]);
    labels->Update();
    // This count bounds the index into both buffers, so unequal counts must stop the run before
    // the loop.
    const std::size_t voxels = fa->GetOutput()->GetLargestPossibleRegion().GetNumberOfPixels();
    if (labels->GetOutput()->GetLargestPossibleRegion().GetNumberOfPixels() != voxels)
    {
      std::cerr << argv[1] << " and " << argv[2] << " differ in size" << std::endl;
      return EXIT_FAILURE;
    }
    double sum[2] = {0, 0};
    std::size_t count[2] = {0, 0};
    for (std::size_t v = 0; v < voxels; ++v)
    {
      const unsigned char label = labels->GetOutput()->GetBufferPointer()[v];
      // Labels 1 and 2 share slot 0 and label 3 takes slot 1; any other label, such as 0, gives -1
      // and is skipped.
      const int region = (label == 1 || label == 2) ? 0 : label == 3 ? 1 : -1;
      if (region >= 0)
      {
        sum[region] += fa->GetOutput()->GetBufferPointer()[v];
        ++count[region];
      }
    }
    // Both counts are divisors below.
    if (count[0] == 0 || count[1] == 0)
    {
      std::cerr << argv[2] << " has no single-bundle or no crossing region" << std::endl;
      return EXIT_FAILURE;
    }
    std::printf("mean FA, single bundle: %.3f (%zu voxels)\n", sum[0] / count[0], count[0]);
    std::printf("mean FA, crossing:      %.3f (%zu voxels)\n", sum[1] / count[1], count[1]);
  }
  catch (const std::exception &e)
  {
    std::cerr << e.what() << std::endl;
    return EXIT_FAILURE;
  }
  return EXIT_SUCCESS;
}
