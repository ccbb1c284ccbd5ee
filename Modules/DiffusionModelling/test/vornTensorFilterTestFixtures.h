/*
 * Builds tensors, tensor images, gradient directions and diffusion-weighted images in memory, with
 * values a test can work out by hand. Tensors are spread over an image by MakeTensorImage, and
 * SimulateDwi turns that image and a direction list into the signals a fit should explain.
 * Directions keep their list position throughout: entry i belongs to DWI component i. The
 * functions are inline or templates, so several test sources can include them.
 */
#ifndef vornTensorFilterTestFixtures_h
#define vornTensorFilterTestFixtures_h

// Small tensor images, gradient sets and DWIs built in code for the tensor filter tests.

#include <itkDiffusionTensor3D.h>
#include <itkImage.h>
#include <itkImageRegionIteratorWithIndex.h>
#include <itkVectorContainer.h>
#include <itkVectorImage.h>
#include <vnl/vnl_matrix_fixed.h>
#include <vnl/vnl_vector_fixed.h>

#include <cmath>
#include <functional>
#include <vector>

namespace vorn
{
  namespace testing
  {
    namespace tensors
    {
      typedef itk::DiffusionTensor3D<float> Tensor;
      typedef itk::Image<Tensor, 3> TensorImage;
      typedef itk::VectorImage<short, 3> Dwi;
      typedef vnl_vector_fixed<double, 3> Direction;
      typedef itk::VectorContainer<unsigned int, Direction> Directions;

      /** xx, xy, xz, yy, yz, zz. */
      inline Tensor MakeTensor(double xx, double xy, double xz, double yy, double yz, double zz)
      {
        Tensor t;
        // The tensor stores its upper triangle row by row, so t[i] follows the argument order, and
        // t(i, j) and t(j, i) read the same stored value.
        const double c[6] = {xx, xy, xz, yy, yz, zz};
        for (unsigned int i = 0; i < 6; ++i)
          t[i] = static_cast<float>(c[i]);
        return t;
      }

      // The three values go to stored positions 0, 3 and 5.
      inline Tensor Diagonal(double a, double b, double c)
      {
        return MakeTensor(a, 0, 0, b, 0, c);
      }

      /** R·D·Rᵀ for the rotation by `angle` about the (normalised) axis. */
      inline Tensor Rotated(const Tensor &t, Direction axis, double angle)
      {
        // The axis is passed by value, so the caller's vector is unchanged. It must not be zero,
        // as a zero vector has no direction and the matrix below would be no rotation.
        axis.normalize();
        const double c = std::cos(angle), s = std::sin(angle), x = axis[0], y = axis[1], z = axis[2];
        // Rodrigues' rotation formula. A quarter turn about z has c = 0 and s = 1, which gives
        // r(0,1) = -1, r(1,0) = 1 and r(2,2) = 1, so Diagonal(a, b, c) becomes Diagonal(b, a, c).
        vnl_matrix_fixed<double, 3, 3> r;
        r(0, 0) = c + x * x * (1 - c);
        r(0, 1) = x * y * (1 - c) - z * s;
        r(0, 2) = x * z * (1 - c) + y * s;
        r(1, 0) = y * x * (1 - c) + z * s;
        r(1, 1) = c + y * y * (1 - c);
        r(1, 2) = y * z * (1 - c) - x * s;
        r(2, 0) = z * x * (1 - c) - y * s;
        r(2, 1) = z * y * (1 - c) + x * s;
        r(2, 2) = c + z * z * (1 - c);
        vnl_matrix_fixed<double, 3, 3> d;
        for (unsigned int i = 0; i < 3; ++i)
          for (unsigned int j = 0; j < 3; ++j)
            d(i, j) = t(i, j);
        // The product is formed in double and rounded to float once, in MakeTensor. It is
        // symmetric up to rounding, so the upper triangle is enough.
        const vnl_matrix_fixed<double, 3, 3> rotated = r * d * r.transpose();
        return MakeTensor(rotated(0, 0), rotated(0, 1), rotated(0, 2), rotated(1, 1), rotated(1, 2), rotated(2, 2));
      }

      /** gᵀDg. */
      inline double Quadratic(const Tensor &t, const Direction &g)
      {
        // Each off-diagonal component enters twice, as (i, j) and (j, i). Diagonal(1, 2, 3) with g
        // = (h, h, 0) and h * h = 0.5 gives 0.5 + 1 = 1.5. g is not normalised, so doubling it
        // makes the result four times as large.
        double q = 0;
        for (unsigned int i = 0; i < 3; ++i)
          for (unsigned int j = 0; j < 3; ++j)
            q += g[i] * static_cast<double>(t(i, j)) * g[j];
        return q;
      }

      // The identifiers run from 0 in list order without gaps, which keeps the container in step
      // with the DWI components.
      inline Directions::Pointer MakeDirections(const std::vector<Direction> &list)
      {
        auto container = Directions::New();
        for (unsigned int i = 0; i < list.size(); ++i)
          container->InsertElement(i, list[i]);
        return container;
      }

      /** The six directions that just determine a tensor. */
      inline std::vector<Direction> SixDirections()
      {
        // This length makes the oblique directions unit vectors. The axes measure xx, yy and zz;
        // (h, h, 0) measures (xx + yy) / 2 + xy and so yields xy, and the last two do the same for
        // yz and xz.
        const double h = std::sqrt(0.5);
        return {Direction(1, 0, 0),
                Direction(0, 1, 0),
                Direction(0, 0, 1),
                Direction(h, h, 0),
                Direction(0, h, h),
                Direction(h, 0, h)};
      }

      /** n unit directions spread over the upper hemisphere (Fibonacci lattice). */
      inline std::vector<Direction> FibonacciDirections(unsigned int n)
      {
        std::vector<Direction> list;
        // The golden angle, about 2.4 radians, between successive directions keeps them from
        // lining up.
        const double golden = M_PI * (3 - std::sqrt(5.0));
        for (unsigned int i = 0; i < n; ++i)
        {
          // The heights are the midpoints of n equal steps: for n = 4 they are 0.875, 0.625, 0.375
          // and 0.125. Because z stays above zero, no two directions are opposite, which would
          // measure the same tensor value twice.
          const double z = 1 - (i + 0.5) / n;
          const double r = std::sqrt(1 - z * z);
          list.emplace_back(r * std::cos(golden * i), r * std::sin(golden * i), z);
        }
        return list;
      }

      /** `baselines` zero vectors followed by the given directions. */
      inline std::vector<Direction> WithBaselines(unsigned int baselines, const std::vector<Direction> &weighted)
      {
        // A zero direction makes the exponent zero in SimulateDwi, so these leading components
        // hold the unweighted signal s0.
        std::vector<Direction> list(baselines, Direction(0, 0, 0));
        list.insert(list.end(), weighted.begin(), weighted.end());
        return list;
      }

      // Sets region, spacing and origin but allocates nothing, so the caller must do that
      // afterwards. Uneven spacing and an origin away from zero make a filter that loses the
      // geometry noticeable.
      template <class TImage>
      void SetGeometry(TImage *image, const itk::Size<3> &size, const itk::Index<3> &start = {{0, 0, 0}})
      {
        typename TImage::RegionType region(start, size);
        image->SetRegions(region);
        const double spacing[3] = {2.0, 1.5, 1.0};
        const double origin[3] = {-3.1, 4.2, 0.3};
        image->SetSpacing(spacing);
        image->SetOrigin(origin);
      }

      inline TensorImage::Pointer MakeTensorImage(const itk::Size<3> &size,
                                                  const std::function<Tensor(const itk::Index<3> &)> &tensorAt,
                                                  const itk::Index<3> &start = {{0, 0, 0}})
      {
        auto image = TensorImage::New();
        SetGeometry(image.GetPointer(), size, start);
        image->Allocate();
        // tensorAt receives the image index, which counts from start and not from zero.
        for (itk::ImageRegionIteratorWithIndex<TensorImage> it(image, image->GetLargestPossibleRegion()); !it.IsAtEnd();
             ++it)
          it.Set(tensorAt(it.GetIndex()));
        return image;
      }

      /** A DWI whose component i is S0·exp(−b·gᵢᵀDgᵢ) rounded to short (the b-value scales with |gᵢ|²). */
      inline Dwi::Pointer
      SimulateDwi(const TensorImage *tensors, const std::vector<Direction> &directions, double bValue, double s0)
      {
        auto dwi = Dwi::New();
        dwi->CopyInformation(tensors);
        dwi->SetRegions(tensors->GetLargestPossibleRegion());
        // Has to come after CopyInformation, which also takes over the component count of the
        // tensor image, and before Allocate, which sizes the buffer by it.
        dwi->SetVectorLength(directions.size());
        dwi->Allocate();
        Dwi::PixelType values(directions.size());
        for (itk::ImageRegionIteratorWithIndex<Dwi> it(dwi, dwi->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
        {
          const Tensor t = tensors->GetPixel(it.GetIndex());
          // With s0 = 1000, b = 1000 and a diffusivity of 0.001 along a unit direction, the signal
          // is 1000 * exp(-1) = 367.88, stored as 368. At half the length b acts as 250 and the
          // value is 779. The signals must fit into a short, so s0 may not exceed 32767.
          for (unsigned int i = 0; i < directions.size(); ++i)
            values[i] = static_cast<short>(std::lround(s0 * std::exp(-bValue * Quadratic(t, directions[i]))));
          it.Set(values);
        }
        return dwi;
      }

      /** A DWI filled with the same values in every voxel. */
      inline Dwi::Pointer UniformDwi(const itk::Size<3> &size, const std::vector<short> &values)
      {
        auto dwi = Dwi::New();
        SetGeometry(dwi.GetPointer(), size);
        // One component per entry of values; the length must be known before Allocate.
        dwi->SetVectorLength(values.size());
        dwi->Allocate();
        Dwi::PixelType pixel(values.size());
        for (unsigned int i = 0; i < values.size(); ++i)
          pixel[i] = values[i];
        dwi->FillBuffer(pixel);
        return dwi;
      }
    } // namespace tensors
  }   // namespace testing
} // namespace vorn

#endif
