#ifndef vornDenoisingTestData_h
#define vornDenoisingTestData_h

#include "vornDiffusionPropertyHelper.h"
#include "vornGrabItkImageMemory.h"
#include "vornImage.h"

#include <itkImageRegionIterator.h>
#include <itkVectorImage.h>

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace vorn
{
  namespace DenoisingTestData
  {
    using ItkDwi = itk::VectorImage<short, 3>;

    /** A DWI of one b0 and six directions at b = 1000 whose voxels vary
     *  (value = base + pattern of the index, never negative; with `flat` every
     *  voxel of a volume holds one value), on an oblique grid with the given
     *  spacing, a measurement frame that is no identity and one property of its
     *  own ("custom.tag"). ITK's non-local means refuses anisotropic voxels
     *  (its smooth disc weights leave [0, 1]): its tests use isotropic ones. */
    inline Image::Pointer Dwi(const std::array<unsigned int, 3> &size,
                              bool flat = false,
                              const std::array<double, 3> &spacing = {{1.5, 2, 2.5}})
    {
      auto itkDwi = ItkDwi::New();
      itkDwi->SetRegions(ItkDwi::SizeType{{size[0], size[1], size[2]}});
      itkDwi->SetNumberOfComponentsPerPixel(7);
      const double origin[3] = {-10, 4, 7.5};
      itkDwi->SetSpacing(spacing.data());
      itkDwi->SetOrigin(origin);
      ItkDwi::DirectionType direction;
      direction.Fill(0);
      direction(0, 1) = 1;
      direction(1, 0) = -1;
      direction(2, 2) = 1;
      itkDwi->SetDirection(direction);
      itkDwi->Allocate();
      unsigned int n = 0;
      for (itk::ImageRegionIterator<ItkDwi> it(itkDwi, itkDwi->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it, ++n)
      {
        itk::VariableLengthVector<short> value(7);
        for (unsigned int k = 0; k < 7; ++k)
          value[k] = static_cast<short>((k == 0 ? 1000 : 400 + 30 * k) + (flat ? 0 : (n * 37 + k * 11) % 97));
        it.Set(value);
      }
      Image::Pointer dwi = GrabItkImageMemory(itkDwi.GetPointer());

      const double directions[7][3] = {{0, 0, 0},           {1, 0, 0},           {0, 1, 0},          {0, 0, 1},
                                       {0.7071, 0.7071, 0}, {0.7071, 0, 0.7071}, {0, 0.7071, 0.7071}};
      auto container = DiffusionPropertyHelper::GradientDirectionsContainerType::New();
      for (unsigned int k = 0; k < 7; ++k)
      {
        DiffusionPropertyHelper::GradientDirectionType g;
        for (unsigned int i = 0; i < 3; ++i)
          g[i] = directions[k][i];
        container->InsertElement(k, g);
      }
      DiffusionPropertyHelper::MeasurementFrameType frame;
      frame.set_identity();
      frame(0, 0) = 0;
      frame(0, 1) = 1;
      frame(1, 0) = 1;
      frame(1, 1) = 0;
      DiffusionPropertyHelper::SetMeasurementFrame(dwi, frame);
      DiffusionPropertyHelper::SetOriginalGradientContainer(dwi, container.GetPointer());
      DiffusionPropertyHelper::SetReferenceBValue(dwi, 1000);
      DiffusionPropertyHelper::InitializeImage(dwi);
      dwi->GetPropertyList()->SetStringProperty("custom.tag", "kept");
      return dwi;
    }

    /** The result keeps the input's reference b-value, measurement frame,
     *  gradient directions and its own property "custom.tag". */
    inline void ExpectDiffusionPropertiesKept(const Image *input, const Image *result)
    {
      using Helper = DiffusionPropertyHelper;
      ASSERT_TRUE(Helper::IsDiffusionWeightedImage(result));
      EXPECT_EQ(Helper::GetReferenceBValue(input), Helper::GetReferenceBValue(result));
      EXPECT_EQ(Helper::GetMeasurementFrame(input), Helper::GetMeasurementFrame(result));
      const auto *g = Helper::GetGradientContainer(input);
      const auto *h = Helper::GetGradientContainer(result);
      ASSERT_EQ(g->Size(), h->Size());
      for (unsigned int k = 0; k < g->Size(); ++k)
        EXPECT_EQ(g->ElementAt(k), h->ElementAt(k)) << k;
      std::string tag;
      EXPECT_TRUE(result->GetPropertyList()->GetStringProperty("custom.tag", tag));
      EXPECT_EQ("kept", tag);
    }
  } // namespace DenoisingTestData
} // namespace vorn

#endif
