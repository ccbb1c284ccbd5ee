/*
 * Compiles ImageToItk and ImageToItkImage once for the scalar types and dimensions listed, with
 * the header's extern declarations switched off by the macro above it. Other types, such as vector
 * pixels, are instantiated where they are used.
 */
#define vornImageToItk_cpp
#include "vornImageToItk.h"

#define vornImageToItkInstance_(T, D)                                                                                  \
  template class vorn::ImageToItk<itk::Image<T, D>>;                                                                   \
  template itk::Image<T, D>::Pointer vorn::ImageToItkImage<T, D>(vorn::Image *);

// clang-format off
vornImageToItkInstance_(int, 3)
vornImageToItkInstance_(unsigned int, 3)
vornImageToItkInstance_(short, 3)
vornImageToItkInstance_(unsigned short, 3)
vornImageToItkInstance_(char, 3)
vornImageToItkInstance_(unsigned char, 3)
vornImageToItkInstance_(double, 3)
vornImageToItkInstance_(float, 3)
vornImageToItkInstance_(float, 4)
vornImageToItkInstance_(short, 4)
    // clang-format on
