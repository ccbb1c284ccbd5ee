#ifndef vornModelImageTestFixtures_h
#define vornModelImageTestFixtures_h

// Model images (tensor, ODF, SH) built in code, and the checks their colour
// images share.

#include "vornException.h"
#include "vornImageCast.h"
#include "vornImageReadAccessor.h"

#include <itkImage.h>
#include <itkImageRegionIterator.h>
#include <vtkDataArray.h>
#include <vtkImageData.h>
#include <vtkMatrix3x3.h>
#include <vtkPointData.h>

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace vorn
{
  namespace testing
  {
    namespace models
    {
      using Rgba = std::array<int, 4>;

      /** Whether the type has a const GetNonRgbVtkImageData (the tensor image has none). */
      template <class T, class = void>
      struct HasConstNonRgb : std::false_type
      {
      };
      template <class T>
      struct HasConstNonRgb<T, std::void_t<decltype(std::declval<const T &>().GetNonRgbVtkImageData(0, 0))>>
          : std::true_type
      {
      };

      /** A 3-D ITK image with the voxels along x (n x 1 x 1) and a tilted, shifted geometry. */
      template <class TItkImage>
      typename TItkImage::Pointer ItkLine(const std::vector<typename TItkImage::PixelType> &voxels)
      {
        auto image = TItkImage::New();
        image->SetRegions(typename TItkImage::RegionType(typename TItkImage::SizeType{{voxels.size(), 1, 1}}));
        const double spacing[3] = {1.5, 2.0, 0.5};
        const double origin[3] = {-3.0, 7.0, 11.0};
        image->SetSpacing(spacing);
        image->SetOrigin(origin);
        typename TItkImage::DirectionType direction;
        direction.Fill(0);
        direction(0, 1) = 1, direction(1, 0) = -1, direction(2, 2) = 1;
        image->SetDirection(direction);
        image->Allocate();
        std::size_t i = 0;
        for (itk::ImageRegionIterator<TItkImage> it(image, image->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
          it.Set(voxels[i++]);
        return image;
      }

      /** A new model image of type TModel with the ITK image's grid and voxels. */
      template <class TModel, class TItkImage>
      typename TModel::Pointer ModelFrom(const TItkImage *itkImage)
      {
        typename TModel::Pointer model = TModel::New();
        itk::SmartPointer<Image> target = model.GetPointer();
        CastToVornImage(itkImage, target);
        return model;
      }

      /** Replaces the voxels of an image already initialised with the ITK image's layout. */
      template <class TItkImage>
      void SetVoxels(Image *image, const TItkImage *itkImage)
      {
        image->SetVolume(itkImage->GetBufferPointer(), 0, 0);
      }

      inline Rgba ColourAt(const vtkImageData *rgb, vtkIdType voxel = 0)
      {
        const vtkDataArray *scalars = const_cast<vtkImageData *>(rgb)->GetPointData()->GetScalars();
        Rgba colour;
        for (int c = 0; c < 4; ++c)
          colour[c] = static_cast<int>(const_cast<vtkDataArray *>(scalars)->GetComponent(voxel, c));
        return colour;
      }

      inline void ExpectSameGrid(const vtkImageData *a, const vtkImageData *b)
      {
        auto *x = const_cast<vtkImageData *>(a);
        auto *y = const_cast<vtkImageData *>(b);
        for (int i = 0; i < 3; ++i)
        {
          EXPECT_EQ(x->GetDimensions()[i], y->GetDimensions()[i]);
          EXPECT_DOUBLE_EQ(x->GetOrigin()[i], y->GetOrigin()[i]);
          EXPECT_DOUBLE_EQ(x->GetSpacing()[i], y->GetSpacing()[i]);
          for (int j = 0; j < 3; ++j)
            EXPECT_DOUBLE_EQ(x->GetDirectionMatrix()->GetElement(i, j), y->GetDirectionMatrix()->GetElement(i, j));
        }
      }

      /** The class name and the hierarchy "name" + vorn::Image's. */
      template <class TModel>
      void ExpectNames(const std::string &name)
      {
        auto image = TModel::New();
        EXPECT_EQ(image->GetNameOfClass(), name);
        std::vector<std::string> hierarchy{name};
        for (const std::string &base : Image::GetStaticClassHierarchy())
          hierarchy.push_back(base);
        EXPECT_EQ(image->GetClassHierarchy(), hierarchy);
        auto another = image->CreateAnother();
        EXPECT_NE(dynamic_cast<TModel *>(another.GetPointer()), nullptr);
      }

      /** The display data of a model image whose voxel 0 colours as `before`:
       *  RGBA bytes on the model's grid, built once and kept through `change`
       *  (after which the voxel colours as `after`) until ConstructRgbImage().
       *  The raw data keeps `components` floats per voxel, in the image's memory. */
      template <class TModel>
      void ExpectCachedColourImage(
        TModel *image, unsigned int components, const Rgba &before, const std::function<void()> &change, const Rgba &after)
      {
        vtkImageData *rgb = image->GetVtkImageData(0, 0);
        ASSERT_NE(rgb, nullptr);
        EXPECT_EQ(rgb->GetScalarType(), VTK_UNSIGNED_CHAR);
        EXPECT_EQ(rgb->GetNumberOfScalarComponents(), 4);
        EXPECT_EQ(ColourAt(rgb), before);

        vtkImageData *raw = image->GetNonRgbVtkImageData(0, 0);
        if constexpr (HasConstNonRgb<TModel>::value)
        {
          // Must not reach the colour image through the base's const form.
          const TModel *constImage = image;
          EXPECT_EQ(constImage->GetNonRgbVtkImageData(0, 0), raw);
        }
        EXPECT_EQ(raw->GetScalarType(), VTK_FLOAT);
        EXPECT_EQ(raw->GetNumberOfScalarComponents(), static_cast<int>(components));
        EXPECT_EQ(raw->GetScalarPointer(), ImageReadAccessor(image).GetData());
        ExpectSameGrid(rgb, raw);

        EXPECT_EQ(image->GetVtkImageData(0, 0), rgb);
        EXPECT_EQ(static_cast<const Image *>(image)->GetVtkImageData(0, 0), rgb);
        void *firstBytes = rgb->GetScalarPointer();

        change();
        EXPECT_EQ(image->GetVtkImageData(0, 0), rgb);
        EXPECT_EQ(image->GetVtkImageData(0, 0)->GetScalarPointer(), firstBytes);
        EXPECT_EQ(ColourAt(image->GetVtkImageData(0, 0)), before);

        image->ConstructRgbImage();
        EXPECT_EQ(ColourAt(image->GetVtkImageData(0, 0)), after);
      }

      /** A model image never initialised refuses the colour build with
       *  vorn::Exception naming the reason; the next request tries again. */
      template <class TModel, class TItkImage>
      void ExpectColourBuildRefusesAnEmptyImage(const TItkImage *voxels)
      {
        auto image = TModel::New();
        try
        {
          image->GetVtkImageData(0, 0);
          ADD_FAILURE() << "no exception";
        }
        catch (const vorn::Exception &e)
        {
          EXPECT_NE(std::string(e.GetDescription()).find("never initialised"), std::string::npos)
            << e.GetDescription();
        }
        EXPECT_THROW(static_cast<const TModel *>(image.GetPointer())->GetVtkImageData(0, 0), vorn::Exception);
        itk::SmartPointer<Image> target = image.GetPointer();
        CastToVornImage(voxels, target);
        EXPECT_EQ(image->GetVtkImageData(0, 0)->GetNumberOfScalarComponents(), 4);
      }
    } // namespace models
  } // namespace testing
} // namespace vorn

#endif
