#ifndef vornImageAccessByItk_h
#define vornImageAccessByItk_h

#include "vornAccessByItkException.h"
#include "vornImageToItk.h"

#include <sstream>

namespace vorn
{
  namespace detail
  {
    template <typename T, typename... Rest, typename TFunctor>
    bool AccessByItkFirstMatch(Image *image, const PixelType &type, TFunctor &functor)
    {
      if (type == MakePixelType<itk::Image<T, 3>>(type.GetNumberOfComponents()) && type.GetNumberOfComponents() == 1)
      {
        typename itk::Image<T, 3>::Pointer itkImage = ImageToItkImage<T, 3>(image);
        functor(itkImage.GetPointer());
        return true;
      }
      if constexpr (sizeof...(Rest) > 0)
        return AccessByItkFirstMatch<Rest...>(image, type, functor);
      else
        return false;
    }
  } // namespace detail

  /** Runs `functor` on the 3-D image as an itk::Image<T, 3> that shares its
   *  memory, T being the first of int, unsigned int, short, unsigned short,
   *  char, unsigned char, double, float that matches the pixel type of
   *  channel 0. `functor` is called with an `itk::Image<T, 3>*` (a generic
   *  lambda serves every type). Throws AccessByItkException for an image of
   *  another dimension or pixel type. */
  template <typename TFunctor>
  void AccessByItk(Image *image, TFunctor &&functor)
  {
    if (image == nullptr)
      throw AccessByItkException("Image is null");
    if (image->GetDimension() != 3)
    {
      std::ostringstream message;
      message << "Dimension " << image->GetDimension() << " is not in "
              << "(3)";
      throw AccessByItkException(message.str());
    }
    const PixelType type = image->GetPixelType(0);
    if (!detail::AccessByItkFirstMatch<int, unsigned int, short, unsigned short, char, unsigned char, double, float>(
            image, type, functor))
      throw AccessByItkException("Pixel type " + type.GetPixelTypeAsString() +
                                 " is not in (int)( unsigned int)( short)( unsigned short)( char)( unsigned "
                                 "char)(double)( float)");
  }
} // namespace vorn

#endif
