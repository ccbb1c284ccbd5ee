#ifndef vornModelFileTestFixtures_h
#define vornModelFileTestFixtures_h

// Model image files written in code with plain ITK writers, and read back
// with plain ITK readers, for the file IO tests.

#include <itkImage.h>
#include <itkImageFileReader.h>
#include <itkImageFileWriter.h>
#include <itkImageRegionIteratorWithIndex.h>
#include <itkVectorImage.h>

#include <array>
#include <functional>
#include <string>

namespace vorn
{
  namespace testing
  {
    namespace files
    {
      /** A 4-D scalar image of sizes (s0, s1, s2, n), value(x, y, z, k), with a
       *  spacing of 0.1/2.5/1, origin (0.1, 2.5, -3) and a rotated direction. */
      template <typename TPixel = float>
      typename itk::Image<TPixel, 4>::Pointer Scalar4D(
        const std::array<unsigned int, 4> &size,
        const std::function<double(const itk::Index<4> &)> &value = [](const itk::Index<4> &i) {
          return 1000.0 * i[3] + 100.0 * i[2] + 10.0 * i[1] + i[0] - 7.0 * (i[3] % 2);
        })
      {
        using ImageType = itk::Image<TPixel, 4>;
        auto image = ImageType::New();
        image->SetRegions(typename ImageType::RegionType(typename ImageType::SizeType{{size[0], size[1], size[2], size[3]}}));
        const double spacing[4] = {0.1, 2.5, 1.0, 1.0};
        const double origin[4] = {0.1, 2.5, -3.0, 0.0};
        image->SetSpacing(spacing);
        image->SetOrigin(origin);
        typename ImageType::DirectionType direction;
        direction.SetIdentity();
        direction(0, 0) = 0, direction(0, 1) = -1, direction(1, 0) = 1, direction(1, 1) = 0;
        image->SetDirection(direction);
        image->Allocate();
        for (itk::ImageRegionIteratorWithIndex<ImageType> it(image, image->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
          it.Set(static_cast<TPixel>(value(it.GetIndex())));
        return image;
      }

      /** A 3-D vector image (s0, s1, s2) of n components, value(x, y, z, c). */
      template <typename TPixel = float>
      typename itk::VectorImage<TPixel, 3>::Pointer Vector3D(
        const std::array<unsigned int, 3> &size,
        unsigned int n,
        const std::function<double(const itk::Index<3> &, unsigned int)> &value = [](const itk::Index<3> &i, unsigned int c) {
          return 1000.0 * c + 100.0 * i[2] + 10.0 * i[1] + i[0] + 0.5;
        })
      {
        using ImageType = itk::VectorImage<TPixel, 3>;
        auto image = ImageType::New();
        image->SetRegions(typename ImageType::RegionType(typename ImageType::SizeType{{size[0], size[1], size[2]}}));
        image->SetVectorLength(n);
        const double spacing[3] = {1.5, 2.0, 0.5};
        const double origin[3] = {-3.0, 7.0, 11.0};
        image->SetSpacing(spacing);
        image->SetOrigin(origin);
        image->Allocate();
        for (itk::ImageRegionIteratorWithIndex<ImageType> it(image, image->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
        {
          typename ImageType::PixelType pixel(n);
          for (unsigned int c = 0; c < n; ++c)
            pixel[c] = static_cast<TPixel>(value(it.GetIndex(), c));
          it.Set(pixel);
        }
        return image;
      }

      template <typename TImage>
      void Write(const TImage *image, const std::string &path)
      {
        auto writer = itk::ImageFileWriter<TImage>::New();
        writer->SetInput(image);
        writer->SetFileName(path);
        writer->Update();
      }

      /** Reads with the given image IO, or the one ITK picks for the name. */
      template <typename TImage>
      typename TImage::Pointer Read(const std::string &path, itk::ImageIOBase *io = nullptr)
      {
        auto reader = itk::ImageFileReader<TImage>::New();
        reader->SetFileName(path);
        if (io)
          reader->SetImageIO(io);
        reader->Update();
        return reader->GetOutput();
      }
    } // namespace files
  }   // namespace testing
} // namespace vorn

#endif
