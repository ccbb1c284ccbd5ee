#ifndef vornDiffusionImageIOTestSupport_h
#define vornDiffusionImageIOTestSupport_h

// DWIs and hand-written NRRD files for the tests of the DWI readers and writers.

#include "vornDiffusionPropertyHelper.h"
#include "vornDiffusionTestSupport.h"
#include "vornException.h"
#include "vornTestCapturingLogBackend.h"

#include <gtest/gtest.h>

#include <itkVectorImage.h>

#include <array>
#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace vorn
{
  namespace testing
  {
    inline void WriteText(const std::string &path, const std::string &text)
    {
      std::ofstream(path, std::ios::binary) << text;
    }

    /** The description of the exception thrown by f, "" when none is. */
    inline std::string ThrownText(const std::function<void()> &f)
    {
      try
      {
        f();
      }
      catch (const itk::ExceptionObject &e)
      {
        return e.GetDescription();
      }
      catch (const std::exception &e)
      {
        return e.what();
      }
      return "";
    }

    /** A short vector image of `volumes` components on an oblique grid, its
     *  voxel values `value(i)` in buffer order; no diffusion properties yet. */
    inline Image::Pointer ObliqueShortImage(const itk::ImageRegion<3> &region, unsigned int volumes,
                                            const std::array<double, 3> &spacing, const std::array<double, 3> &origin,
                                            const MeasurementFrameType &rotation,
                                            const std::function<short(std::size_t)> &value)
    {
      using ItkImage = itk::VectorImage<short, 3>;
      auto itkImage = ItkImage::New();
      itkImage->SetRegions(region);
      itkImage->SetNumberOfComponentsPerPixel(volumes);
      itkImage->SetSpacing(spacing.data());
      itkImage->SetOrigin(origin.data());
      ItkImage::DirectionType direction;
      for (unsigned int i = 0; i < 3; ++i)
        for (unsigned int j = 0; j < 3; ++j)
          direction[i][j] = rotation(i, j);
      itkImage->SetDirection(direction);
      itkImage->Allocate();
      short *values = itkImage->GetBufferPointer();
      const std::size_t count = region.GetNumberOfPixels() * volumes;
      for (std::size_t i = 0; i < count; ++i)
        values[i] = value(i);
      Image::Pointer image;
      CastToVornImage(itkImage.GetPointer(), image);
      return image;
    }

    /** A 5x4x3 DWI of 7 volumes (b 0, 0, 1000 x3, 2000 x2), rotated 30 degrees
     *  about z, spacing (1, 2, 3), with the frame rows (0,-1,0), (-1,0,0),
     *  (0,0,-1); voxel values differ everywhere, negatives included. */
    inline Image::Pointer ObliqueDwi()
    {
      itk::ImageRegion<3> region;
      region.SetSize({{5, 4, 3}});
      Image::Pointer image = ObliqueShortImage(region, 7, {1, 2, 3}, {-10, 5.5, 2}, Rotation(2, 30),
                                               [](std::size_t i) { return static_cast<short>(i * 37 - 2000); });

      // |g|^2 = 2 stands for b = 2000.
      auto directions = Directions({{0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {0, 1, -1}});
      MeasurementFrameType frame(0.0);
      frame(0, 1) = -1;
      frame(1, 0) = -1;
      frame(2, 2) = -1;
      DiffusionPropertyHelper::SetOriginalGradientContainer(image, directions.GetPointer());
      DiffusionPropertyHelper::SetMeasurementFrame(image, frame);
      DiffusionPropertyHelper::SetReferenceBValue(image, 1000);
      DiffusionPropertyHelper::InitializeImage(image);
      return image;
    }

    /** The voxels of a DWI, component by component. */
    inline std::vector<short> Voxels(const Image *image)
    {
      itk::VectorImage<short, 3>::Pointer itkImage;
      CastToItkImage(image, itkImage);
      const std::size_t n =
          itkImage->GetLargestPossibleRegion().GetNumberOfPixels() * itkImage->GetNumberOfComponentsPerPixel();
      return std::vector<short>(itkImage->GetBufferPointer(), itkImage->GetBufferPointer() + n);
    }

    /** The directions scaled by sqrt(reference b-value): what a file holds
     *  whatever reference b-value its format makes of the largest one. */
    inline GradientDirectionsContainerType::Pointer BVectors(const Image *image)
    {
      auto result = GradientDirectionsContainerType::New();
      const double scale = std::sqrt(DiffusionPropertyHelper::GetReferenceBValue(image));
      for (const auto &g : DiffusionPropertyHelper::GetGradientContainer(image)->CastToSTLConstContainer())
        result->push_back(g * scale);
      return result;
    }

    inline double MaxDirectionDifference(const GradientDirectionsContainerType *a,
                                         const GradientDirectionsContainerType *b)
    {
      if (a == nullptr || b == nullptr || a->Size() != b->Size())
        return 1e300;
      double worst = 0;
      for (unsigned int i = 0; i < a->Size(); ++i)
        worst = std::max(worst, (a->ElementAt(i) - b->ElementAt(i)).magnitude());
      return worst;
    }

    /** A NRRD file in ASCII encoding: a 1x1x1 (or n x 1 x 1 voxels) image of
     *  `components` components with the extra header lines given. */
    inline std::string AsciiNrrd(const std::string &type,
                                 unsigned int components,
                                 const std::string &extraHeader,
                                 const std::vector<double> &values,
                                 const std::string &spaceDirections = "(1,0,0) (0,1,0) (0,0,1)",
                                 const std::string &space = "left-posterior-superior")
    {
      std::ostringstream text;
      text << "NRRD0004\n"
           << "type: " << type << "\n"
           << "dimension: 4\n"
           << "space: " << space << "\n"
           << "sizes: " << components << " 1 1 1\n"
           << "space directions: none " << spaceDirections << "\n"
           << "kinds: vector domain domain domain\n"
           << "encoding: ascii\n"
           << "space origin: (0,0,0)\n"
           << "modality:=DWMRI\n"
           << extraHeader << "\n";
      text.precision(17);
      for (double v : values)
        text << v << "\n";
      return text.str();
    }

    /** Expects no warning in the log when `expected` is empty, else exactly
     *  one, containing `expected`. */
    inline void ExpectWarning(const CapturingLogBackend &log, const std::string &expected, const std::string &what)
    {
      std::vector<std::string> warnings;
      for (const auto &record : log.Records())
        if (record.level == vorn::Warn)
          warnings.push_back(record.message);
      if (expected.empty())
        EXPECT_TRUE(warnings.empty()) << what << ": " << (warnings.empty() ? "" : warnings[0]);
      else
      {
        ASSERT_EQ(warnings.size(), 1u) << what;
        EXPECT_NE(warnings[0].find(expected), std::string::npos) << what << ": " << warnings[0];
      }
    }
  } // namespace testing
} // namespace vorn

#endif
