/*
 * Compiles the InitializeByItk instances for the listed ITK image types in one place; the macro
 * defined ahead of the header makes it leave out its extern template declarations for them.
 */
#define vornImageInitializeByItk_cpp
#include "vornImageInitializeByItk.h"

#include <itkDiffusionTensor3D.h>
#include <itkImage.h>
#include <itkRGBAPixel.h>
#include <itkVector.h>
#include <itkVectorImage.h>

#define vornInitializeByItkInstance_(...)                                                                              \
  template void vorn::Image::InitializeByItk<__VA_ARGS__>(const __VA_ARGS__ *, int, int, int);
// clang-format off
VORN_CORE_ITK_IMAGE_TYPES(vornInitializeByItkInstance_)
vornInitializeByItkInstance_(itk::Image<float, 2>)
vornInitializeByItkInstance_(itk::Image<itk::RGBAPixel<unsigned char>, 3>)
    // clang-format on
