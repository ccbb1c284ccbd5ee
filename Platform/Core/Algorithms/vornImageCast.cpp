/*
 * Compiles the cast templates once for the listed ITK image types; the macro defined here, ahead
 * of the include, keeps the header from declaring the same instances extern.
 */
#define vornImageCast_cpp
#include "vornImageCast.h"

#include <itkDiffusionTensor3D.h>
#include <itkImage.h>
#include <itkVector.h>
#include <itkVectorImage.h>

#define vornImageCastInstance_(...)                                                                                    \
  template void vorn::CastToItkImage<__VA_ARGS__>(const vorn::Image *, itk::SmartPointer<__VA_ARGS__> &);              \
  template itk::SmartPointer<__VA_ARGS__> vorn::ItkImageGridOf<__VA_ARGS__>(const vorn::Image *);                    \
  template void vorn::CastToVornImage<__VA_ARGS__>(const __VA_ARGS__ *, itk::SmartPointer<vorn::Image> &);
// Instantiating the bodies needs the complete ITK pixel and image types included above.
VORN_CORE_ITK_IMAGE_TYPES(vornImageCastInstance_)
