#ifndef vornBenchImages_h
#define vornBenchImages_h

// Images of the benchmark data tools: a zeroed grid of cubic voxels, and its
// compressed file.

#include <itkImageFileWriter.h>

#include <string>

namespace vorn
{
  namespace bench
  {
    /** size[0..2] voxels of the given spacing (origin 0), `fourth` along a fourth axis. */
    template <typename TImage, typename TSize>
    typename TImage::Pointer MakeImage(const TSize size[3], double spacing, unsigned int fourth = 0)
    {
      auto image = TImage::New();
      typename TImage::RegionType region;
      typename TImage::SpacingType spacings;
      for (unsigned int d = 0; d < TImage::ImageDimension; ++d)
      {
        region.SetSize(d, d < 3 ? size[d] : fourth);
        spacings[d] = d < 3 ? spacing : 1.0;
      }
      image->SetRegions(region);
      image->SetSpacing(spacings);
      image->Allocate(true);
      return image;
    }

    template <typename TImage>
    void WriteImage(TImage *image, const std::string &path)
    {
      auto writer = itk::ImageFileWriter<TImage>::New();
      writer->SetInput(image);
      writer->SetFileName(path);
      writer->SetUseCompression(true);
      writer->Update();
    }
  } // namespace bench
} // namespace vorn

#endif
