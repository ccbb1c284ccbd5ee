/*
 * Provides the round trip the resampling tests are built on: GridOf describes a placement,
 * MakeImage fills it with computed voxels, SaveItk and LoadItk take it through a file, and
 * SameImage judges the result. ItkResample produces the expected image with a plain ITK filter,
 * independent of the toolkit's resampling functions. Most helpers are templates on the ITK image
 * type, so one set serves double, short and label images.
 */
#ifndef vornMiscAppsTestImages_h
#define vornMiscAppsTestImages_h

// Small images with a chosen grid for the app tests, and ITK's own
// resampling to compare with.

#include <gtest/gtest.h>

#include "vornIOUtil.h"
#include "vornImage.h"
#include "vornImageCast.h"

#include <itkIdentityTransform.h>
#include <itkImage.h>
#include <itkImageRegionIteratorWithIndex.h>
#include <itkResampleImageFilter.h>

#include <cmath>
#include <filesystem>
#include <functional>

namespace vorn
{
  namespace testing
  {
    // The field order matters: tests and GridOfImage fill this struct by position with braces, as
    // size, spacing, origin, direction.
    template <typename TImage>
    struct GridOf
    {
      typename TImage::SizeType size;
      typename TImage::SpacingType spacing;
      typename TImage::PointType origin;
      typename TImage::DirectionType direction;
    };

    /** Rotation by `degrees` about z. */
    inline itk::Matrix<double, 3, 3> RotationZ(double degrees)
    {
      const double a = degrees * M_PI / 180.0;
      itk::Matrix<double, 3, 3> m;
      m.SetIdentity();
      // Columns are the world directions of the index axes: for 30 degrees the x axis points to
      // about (0.866, 0.5, 0).
      m(0, 0) = std::cos(a);
      m(0, 1) = -std::sin(a);
      m(1, 0) = std::sin(a);
      m(1, 1) = std::cos(a);
      return m;
    }

    /** An image on the grid whose voxel values are value(index, world). */
    template <typename TImage>
    typename TImage::Pointer
    MakeImage(const GridOf<TImage> &grid,
              const std::function<typename TImage::PixelType(const typename TImage::IndexType &,
                                                              const typename TImage::PointType &)> &value)
    {
      // Callers name TImage explicitly, because a lambda or function can convert to the
      // std::function parameter only when the type does not have to be deduced from it.
      auto image = TImage::New();
      image->SetRegions(grid.size);
      image->SetSpacing(grid.spacing);
      image->SetOrigin(grid.origin);
      image->SetDirection(grid.direction);
      image->Allocate();
      for (itk::ImageRegionIteratorWithIndex<TImage> it(image, image->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
      {
        typename TImage::PointType world;
        // Uses the origin, spacing and direction set above, so a value function of the world point
        // follows an oblique grid correctly.
        image->TransformIndexToPhysicalPoint(it.GetIndex(), world);
        it.Set(value(it.GetIndex(), world));
      }
      return image;
    }

    // Takes a raw pointer so that TImage can be deduced; callers holding a smart pointer pass
    // GetPointer().
    template <typename TImage>
    void SaveItk(const TImage *image, const std::string &path)
    {
      Image::Pointer vornImage;
      CastToVornImage(image, vornImage);
      IOUtil::Save(vornImage, path, false);
    }

    // Does no pixel conversion, which is why tests use it to look at the component type stored in
    // a file.
    inline Image::Pointer LoadImage(const std::string &path) { return IOUtil::Load<Image>(path); }

    // Converts to TImage whatever the file holds, so this alone proves nothing about the stored
    // pixel type.
    template <typename TImage>
    typename TImage::Pointer LoadItk(const std::string &path)
    {
      typename TImage::Pointer image;
      CastToItkImage(LoadImage(path).GetPointer(), image);
      return image;
    }

    /** ITK's resampling with the identity transform onto the grid. */
    template <typename TImage>
    typename TImage::Pointer ItkResample(const TImage *input,
                                         const GridOf<TImage> &grid,
                                         itk::InterpolateImageFunction<TImage, double> *interpolator)
    {
      auto filter = itk::ResampleImageFilter<TImage, TImage, double>::New();
      filter->SetInput(input);
      // With the identity, a world point of the output grid is looked up at the same world point
      // in the input.
      filter->SetTransform(itk::IdentityTransform<double, 3>::New());
      // The filter keeps its own reference, so callers may pass an interpolator created within the
      // call.
      filter->SetInterpolator(interpolator);
      filter->SetSize(grid.size);
      filter->SetOutputSpacing(grid.spacing);
      filter->SetOutputOrigin(grid.origin);
      filter->SetOutputDirection(grid.direction);
      filter->Update();
      // The returned smart pointer takes a reference before the filter goes away, which keeps the
      // image alive.
      return filter->GetOutput();
    }

    template <typename TImage>
    GridOf<TImage> GridOfImage(const TImage *image)
    {
      return {image->GetLargestPossibleRegion().GetSize(), image->GetSpacing(), image->GetOrigin(),
              image->GetDirection()};
    }

    /** Same grid (within 1e-9) and the same voxels, exactly. */
    template <typename TImage>
    ::testing::AssertionResult SameImage(const TImage *actual, const TImage *expected)
    {
      // Comes first because the voxel loop below reads both buffers with the voxel count of the
      // actual image.
      if (actual->GetLargestPossibleRegion().GetSize() != expected->GetLargestPossibleRegion().GetSize())
        return ::testing::AssertionFailure() << "size " << actual->GetLargestPossibleRegion().GetSize() << " vs "
                                             << expected->GetLargestPossibleRegion().GetSize();
      for (unsigned int i = 0; i < 3; ++i)
      {
        // The geometry gets a small tolerance because it may have been through a file or a
        // computation; the voxels below get none.
        if (std::abs(actual->GetOrigin()[i] - expected->GetOrigin()[i]) > 1e-9 ||
            std::abs(actual->GetSpacing()[i] - expected->GetSpacing()[i]) > 1e-9)
          return ::testing::AssertionFailure() << "origin " << actual->GetOrigin() << " spacing "
                                               << actual->GetSpacing() << " vs " << expected->GetOrigin() << " "
                                               << expected->GetSpacing();
        for (unsigned int j = 0; j < 3; ++j)
          if (std::abs(actual->GetDirection()(i, j) - expected->GetDirection()(i, j)) > 1e-9)
            return ::testing::AssertionFailure() << "direction " << actual->GetDirection();
      }
      const std::size_t n = actual->GetLargestPossibleRegion().GetNumberOfPixels();
      // Stops at the first difference and reports its buffer offset with both values.
      for (std::size_t v = 0; v < n; ++v)
        if (actual->GetBufferPointer()[v] != expected->GetBufferPointer()[v])
          return ::testing::AssertionFailure() << "voxel " << v << ": " << actual->GetBufferPointer()[v]
                                               << " vs " << expected->GetBufferPointer()[v];
      return ::testing::AssertionSuccess();
    }
  } // namespace testing
} // namespace vorn

#endif
