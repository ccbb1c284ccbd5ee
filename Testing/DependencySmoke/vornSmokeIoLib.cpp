/*
 * Builds a small image in memory, sends it through a file and compares size, geometry and voxels,
 * returning at the first difference. ITK picks the format from the path, so the same code serves
 * each format a caller names. ITK exceptions are turned into the returned text.
 */
#include "vornSmokeIoLib.h"

#include <itkImage.h>
#include <itkImageFileReader.h>
#include <itkImageFileWriter.h>
#include <itkImageRegionIteratorWithIndex.h>

std::string vorn::smoke::WriteAndReadBack(const std::string &path)
{
  using ImageType = itk::Image<short, 3>;
  auto image = ImageType::New();
  ImageType::SizeType size = {{4, 3, 2}};
  image->SetRegions(size);
  ImageType::SpacingType spacing;
  // The spacings differ per axis, as do the origins, so swapped axes would be noticed.
  spacing[0] = 2.0;
  spacing[1] = 1.0;
  spacing[2] = 3.0;
  image->SetSpacing(spacing);
  ImageType::PointType origin;
  origin[0] = -5.0;
  origin[1] = 10.0;
  origin[2] = 0.5;
  image->SetOrigin(origin);
  image->Allocate();
  for (itk::ImageRegionIteratorWithIndex<ImageType> it(image, image->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
  {
    const auto idx = it.GetIndex();
    // Gives every voxel its own value: (0, 0, 0) holds -50 and (3, 2, 1) holds 3 + 20 + 100 - 50 =
    // 73.
    it.Set(static_cast<short>(idx[0] + 10 * idx[1] + 100 * idx[2] - 50));
  }

  try
  {
    auto writer = itk::ImageFileWriter<ImageType>::New();
    writer->SetInput(image);
    writer->SetFileName(path);
    writer->UseCompressionOn();
    writer->Update();

    auto reader = itk::ImageFileReader<ImageType>::New();
    reader->SetFileName(path);
    reader->Update();
    ImageType::Pointer back = reader->GetOutput();

    // Must come before the voxel loop, which uses the indices of the read image in the original,
    // where GetPixel does not check bounds.
    if (back->GetLargestPossibleRegion().GetSize() != size)
      return "size differs";
    for (unsigned i = 0; i < 3; ++i)
    {
      if (std::abs(back->GetSpacing()[i] - spacing[i]) > 1e-6 || std::abs(back->GetOrigin()[i] - origin[i]) > 1e-6)
        return "geometry differs";
    }
    for (itk::ImageRegionConstIteratorWithIndex<ImageType> it(back, back->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
    {
      if (it.Get() != image->GetPixel(it.GetIndex()))
        return "voxels differ";
    }
  }
  catch (const itk::ExceptionObject &e)
  {
    return e.GetDescription();
  }
  return "";
}
