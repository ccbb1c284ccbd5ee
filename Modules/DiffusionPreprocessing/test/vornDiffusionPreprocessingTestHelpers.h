#ifndef vornDiffusionPreprocessingTestHelpers_h
#define vornDiffusionPreprocessingTestHelpers_h

// Tiny in-code DWIs for the filter tests. The filter templates are instantiated
// once (vornDiffusionPreprocessingInstances.h).

#include <itkImageRegionIteratorWithIndex.h>
#include <itkVectorContainer.h>
#include <itkVectorImage.h>
#include <vnl/vnl_vector_fixed.h>

#include <cmath>
#include <functional>
#include <initializer_list>

namespace vorn
{
  namespace testing
  {
    using DwiType = itk::VectorImage<short, 3>;
    using GradientType = vnl_vector_fixed<double, 3>;
    using GradientContainerType = itk::VectorContainer<unsigned int, GradientType>;

    inline GradientContainerType::Pointer MakeGradients(std::initializer_list<GradientType> directions)
    {
      GradientContainerType::Pointer container = GradientContainerType::New();
      for (const GradientType &g : directions)
        container->InsertElement(container->Size(), g);
      return container;
    }

    inline GradientType Direction(double x, double y, double z)
    {
      GradientType g;
      g[0] = x;
      g[1] = y;
      g[2] = z;
      return g;
    }

    /** A rotation by the given angle (degrees) about the z axis. */
    inline itk::Matrix<double, 3, 3> RotationZ(double degrees)
    {
      const double a = degrees * std::acos(-1.0) / 180.0;
      itk::Matrix<double, 3, 3> m;
      m.SetIdentity();
      m[0][0] = std::cos(a);
      m[0][1] = -std::sin(a);
      m[1][0] = std::sin(a);
      m[1][1] = std::cos(a);
      return m;
    }

    /** A vector image of the given size and channel count whose component c at
     *  index (x, y, z) is value(x, y, z, c); spacing, origin and direction as given. */
    template <class TScalar>
    typename itk::VectorImage<TScalar, 3>::Pointer MakeVectorImage(
      itk::Size<3> size,
      unsigned int channels,
      const std::function<TScalar(const itk::Index<3> &, unsigned int)> &value,
      itk::Vector<double, 3> spacing = itk::Vector<double, 3>(1.0),
      itk::Point<double, 3> origin = itk::Point<double, 3>(0.0),
      itk::Matrix<double, 3, 3> direction = itk::Matrix<double, 3, 3>::GetIdentity(),
      itk::Index<3> start = {{ 0, 0, 0 }})
    {
      using ImageType = itk::VectorImage<TScalar, 3>;
      typename ImageType::Pointer image = ImageType::New();
      image->SetRegions(itk::ImageRegion<3>(start, size));
      image->SetSpacing(spacing);
      image->SetOrigin(origin);
      image->SetDirection(direction);
      image->SetVectorLength(channels);
      image->Allocate();
      for (itk::ImageRegionIteratorWithIndex<ImageType> it(image, image->GetLargestPossibleRegion()); !it.IsAtEnd();
           ++it)
      {
        typename ImageType::PixelType pixel = it.Get();
        for (unsigned int c = 0; c < channels; ++c)
          pixel[c] = value(it.GetIndex(), c);
      }
      return image;
    }

    /** A short DWI whose voxel values tell channel and position apart. */
    inline DwiType::Pointer MakeDwi(itk::Size<3> size, unsigned int channels)
    {
      return MakeVectorImage<short>(size, channels, [](const itk::Index<3> &i, unsigned int c) {
        return static_cast<short>(100 * c + 16 * i[0] + 4 * i[1] + i[2]);
      });
    }
  } // namespace testing
} // namespace vorn

#endif
