/*
 * Copies voxels between toolkit and ITK images. CastToItkImage lets ItkImageGridOf check the image
 * and build the grid, allocates the pixels, then hands the channel's raw memory and its run-time
 * component type to ConvertComponents, whose switch picks the source type for SaturatingCast.
 * CastToVornImage goes the other way and converts no values here: it checks the ITK buffer,
 * initialises the toolkit image from the ITK one, then sets channel 0.
 */
#ifndef vornImageCast_hxx
#define vornImageCast_hxx

#include "vornException.h"
#include "vornImageCast.h"
#include "vornImageInitializeByItk.h"
#include "vornImageReadAccessor.h"
#include "vornRequireItkBuffer.h"
#include "vornSetItkImageGeometry.h"

#include <itkMacro.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

namespace vorn
{
  namespace detail
  {
    /** v converted to To, clamped to To's range; NaN gives 0 for integer targets. */
    template <typename To, typename From>
    To SaturatingCast(From v)
    {
      using ToLimits = std::numeric_limits<To>;
      if constexpr (std::is_floating_point_v<To>)
      {
        // Only a narrowing such as double to float can leave the range: 1e39 becomes the largest
        // float, while an infinity stays infinite.
        if constexpr (std::is_floating_point_v<From> && sizeof(From) > sizeof(To))
        {
          if (v > static_cast<From>(ToLimits::max()))
            return std::isinf(v) ? ToLimits::infinity() : ToLimits::max();
          if (v < static_cast<From>(ToLimits::lowest()))
            return std::isinf(v) ? -ToLimits::infinity() : ToLimits::lowest();
        }
        // NaN fails both comparisons above and stays NaN. Large integers may round: int 16777217
        // becomes 16777216 as a float.
        return static_cast<To>(v);
      }
      else if constexpr (std::is_floating_point_v<From>)
      {
        // Tested first because NaN fails every comparison below and would reach the final cast,
        // which is undefined for it.
        if (std::isnan(v))
          return To(0);
        if (v <= static_cast<From>(ToLimits::lowest()))
          return ToLimits::lowest();
        // The comparison must include equality: the largest int, 2147483647, rounds up to
        // 2147483648 as a float, and casting that value back to int would overflow.
        if (v >= static_cast<From>(ToLimits::max()))
          return ToLimits::max();
        // In range now, so the cast just drops the fraction: 2.9 gives 2 and -2.9 gives -2.
        return static_cast<To>(v);
      }
      else if constexpr (std::is_signed_v<From> == std::is_signed_v<To>)
      {
        using Wide = std::conditional_t<std::is_signed_v<From>, std::intmax_t, std::uintmax_t>;
        // Both sides are widened to the largest integer of the same signedness, so the comparison
        // itself loses nothing: int -40000 to short gives -32768.
        if (static_cast<Wide>(v) < static_cast<Wide>(ToLimits::lowest()))
          return ToLimits::lowest();
        if (static_cast<Wide>(v) > static_cast<Wide>(ToLimits::max()))
          return ToLimits::max();
        return static_cast<To>(v);
      }
      else if constexpr (std::is_signed_v<From>)
      {
        // Negative values go first, because the unsigned cast in the next test would turn -1 into
        // a huge number and give the maximum instead of 0.
        if (v < 0)
          return To(0);
        if (static_cast<std::uintmax_t>(v) > static_cast<std::uintmax_t>(ToLimits::max()))
          return ToLimits::max();
        return static_cast<To>(v);
      }
      else
      {
        // An unsigned source can only exceed the upper limit: unsigned short 40000 to short gives
        // 32767.
        if (static_cast<std::uintmax_t>(v) > static_cast<std::uintmax_t>(ToLimits::max()))
          return ToLimits::max();
        return static_cast<To>(v);
      }
    }

    // The source must hold at least `count` values of type From; nothing here can check that.
    template <typename To, typename From>
    void ConvertComponents(const void *source, To *target, std::size_t count)
    {
      const From *values = static_cast<const From *>(source);
      if constexpr (std::is_same_v<To, From>)
      {
        std::memcpy(target, values, count * sizeof(To));
      }
      else
      {
        for (std::size_t i = 0; i < count; ++i)
          target[i] = SaturatingCast<To>(values[i]);
      }
    }

    /** Converts `count` components of the given component type into To. */
    template <typename To>
    void ConvertComponents(const void *source, PixelType::ItkIOComponentType type, To *target, std::size_t count)
    {
      using C = PixelType::ItkIOComponentType;
      switch (type)
      {
      case C::UCHAR:
        return ConvertComponents<To, unsigned char>(source, target, count);
      // Read as signed char, so that a stored -1 stays -1 also on platforms where plain char is
      // unsigned.
      case C::CHAR:
        return ConvertComponents<To, signed char>(source, target, count);
      case C::USHORT:
        return ConvertComponents<To, unsigned short>(source, target, count);
      case C::SHORT:
        return ConvertComponents<To, short>(source, target, count);
      case C::UINT:
        return ConvertComponents<To, unsigned int>(source, target, count);
      case C::INT:
        return ConvertComponents<To, int>(source, target, count);
      case C::ULONG:
        return ConvertComponents<To, unsigned long>(source, target, count);
      case C::LONG:
        return ConvertComponents<To, long>(source, target, count);
      case C::ULONGLONG:
        return ConvertComponents<To, unsigned long long>(source, target, count);
      case C::LONGLONG:
        return ConvertComponents<To, long long>(source, target, count);
      case C::FLOAT:
        return ConvertComponents<To, float>(source, target, count);
      case C::DOUBLE:
        return ConvertComponents<To, double>(source, target, count);
      default:
        itkGenericExceptionMacro(<< "CastToItkImage: components of type " << ComponentTypeAsString(type)
                                 << " cannot be converted");
      }
    }
  } // namespace detail
} // namespace vorn

template <typename TItkImage>
itk::SmartPointer<TItkImage> vorn::ItkImageGridOf(const Image *image)
{
  using PixelTraits = PixelTypeTraits<typename TItkImage::PixelType>;
  constexpr unsigned int D = TItkImage::ImageDimension;

  if (image == nullptr)
    itkGenericExceptionMacro(<< "CastToItkImage: image is null");
  if (!image->IsInitialized())
    itkGenericExceptionMacro(<< "CastToItkImage: image is not initialised");
  // A 4-D image fits a 3-D target only when its fourth extent is 1; otherwise time steps would be
  // lost silently.
  for (unsigned int i = D; i < image->GetDimension(); ++i)
    if (image->GetDimension(static_cast<int>(i)) != 1)
      itkGenericExceptionMacro(<< "CastToItkImage: image has dimension " << image->GetDimension() << " instead of "
                               << D);
  const PixelType type = image->GetPixelType(0);
  const std::size_t components = type.GetNumberOfComponents();
  // FixedComponents of 0 marks a pixel type whose length is set at run time, which takes any
  // non-zero number of components. Otherwise the kind must match as well as the number, since a
  // six-component vector and a tensor differ only by kind.
  const bool fits = PixelTraits::FixedComponents == 0
                        ? components > 0
                        : type.GetPixelType() == PixelTraits::Kind && components == PixelTraits::FixedComponents;
  if (!fits)
    itkGenericExceptionMacro(<< "CastToItkImage: an image of pixel type " << type.GetPixelTypeAsString()
                             << " does not fit pixel type "
                             << MakePixelType<TItkImage>(PixelTraits::FixedComponents).GetPixelTypeAsString());

  typename TItkImage::Pointer result = TItkImage::New();
  SetItkImageGeometry(image, result.GetPointer());
  return result;
}

template <typename TItkImage>
void vorn::CastToItkImage(const Image *image, itk::SmartPointer<TItkImage> &itkImage)
{
  using Component = typename PixelTypeTraits<typename TItkImage::PixelType>::ComponentType;
  constexpr unsigned int D = TItkImage::ImageDimension;

  // The work is done on a local image, so a throw on the way leaves the caller's pointer as it
  // was.
  typename TItkImage::Pointer result = ItkImageGridOf<TItkImage>(image);
  result->Allocate();

  const PixelType type = image->GetPixelType(0);
  // Counts components, not pixels: a 64 x 64 x 30 image with 6 components gives 737280. Extents
  // past D are known to be 1 and can be left out.
  std::size_t count = type.GetNumberOfComponents();
  for (unsigned int i = 0; i < D; ++i)
    count *= image->GetDimension(static_cast<int>(i));
  Component *target = reinterpret_cast<Component *>(result->GetBufferPointer());
  // Held until the function returns, so the read access covers the whole conversion.
  const ImageReadAccessor accessor(image);
  if (accessor.GetData() == nullptr)
    std::fill(target, target + count, Component(0));
  else
    detail::ConvertComponents(accessor.GetData(), type.GetComponentType(), target, count);
  itkImage = result;
}

template <typename TItkImage>
void vorn::CastToVornImage(const TItkImage *itkImage, itk::SmartPointer<Image> &output)
{
  // Must come before `output` is touched, so that a refused ITK image neither creates nor
  // re-initialises it.
  RequireItkBuffer(itkImage, "CastToVornImage");
  if (output.IsNull())
    output = Image::New();
  // Sets up the grid and pixel type first; the channel set next relies on them for its size.
  output->InitializeByItk(itkImage, 1, -1, -1);
  output->SetChannel(itkImage->GetBufferPointer(), 0);
}

#endif
