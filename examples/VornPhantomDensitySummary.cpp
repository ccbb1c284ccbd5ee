// Prints how much of a tract density image lies inside the phantom's bundle
// regions (labels 1 to 3), as a share of the whole density.
#include <itkImage.h>
#include <itkImageFileReader.h>
#include <itkImageRegionConstIteratorWithIndex.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>

int main(int argc, char *argv[])
{
  if (argc != 3)
  {
    std::cerr << "usage: " << argv[0] << " <density image> <label image>" << std::endl;
    return EXIT_FAILURE;
  }
  try
  {
    using DensityImage = itk::Image<float, 3>;
    using LabelImage = itk::Image<unsigned char, 3>;
    auto density = itk::ImageFileReader<DensityImage>::New();
    density->SetFileName(argv[1]);
    density->Update();
    auto labels = itk::ImageFileReader<LabelImage>::New();
    labels->SetFileName(argv[2]);
    labels->Update();
    // The density image may have its own grid: each of its voxels takes the
    // label under its centre.
    const DensityImage *d = density->GetOutput();
    const LabelImage *l = labels->GetOutput();
    double inside = 0.0, total = 0.0;
    for (itk::ImageRegionConstIteratorWithIndex<DensityImage> it(d, d->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
    {
      const double value = it.Get();
      total += value;
      DensityImage::PointType point;
      d->TransformIndexToPhysicalPoint(it.GetIndex(), point);
      LabelImage::IndexType index;
      if (l->TransformPhysicalPointToIndex(point, index))
      {
        const unsigned char label = l->GetPixel(index);
        if (label >= 1 && label <= 3)
          inside += value;
      }
    }
    if (!(total > 0.0))
    {
      std::cerr << argv[1] << " holds no density" << std::endl;
      return EXIT_FAILURE;
    }
    std::printf("density inside the bundles: %.1f %%\n", 100.0 * inside / total);
  }
  catch (const std::exception &e)
  {
    std::cerr << e.what() << std::endl;
    return EXIT_FAILURE;
  }
  return EXIT_SUCCESS;
}
