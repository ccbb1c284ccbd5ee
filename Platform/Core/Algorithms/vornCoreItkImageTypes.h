/*
 * Keeps one list of image types for both halves of an explicit instantiation. A header expands it
 * to declare the instances extern and one source file expands it to define them, so the two cannot
 * drift apart: a type added here gets both, while an extern instance with no definition would fail
 * at link time.
 */
#ifndef vornCoreItkImageTypes_h
#define vornCoreItkImageTypes_h

// The ITK image types whose conversions libVornCore compiles once (the
// scalar images, the DWI vector images, the SH and ODF vector images and the
// tensor image). VORN_CORE_ITK_IMAGE_TYPES(X) calls the variadic macro X
// once per type.

namespace itk
{
  // Declarations are enough to name the types in the list, so no ITK image header is pulled in.
  // Default template arguments must stay out: ITK's own headers give them, and C++ allows a
  // default only once.
  template <typename TPixel, unsigned int VImageDimension>
  class Image;
  template <typename TPixel, unsigned int VImageDimension>
  class VectorImage;
} // namespace itk

// X needs to be variadic because the preprocessor splits at the commas between angle brackets:
// itk::Image<short, 4> arrives as two arguments, "itk::Image<short" and "4>", and __VA_ARGS__
// joins them again. Nothing separates the calls, so X must supply its own semicolons. itk::Vector
// and itk::DiffusionTensor3D have to be declared wherever the list is expanded.
#define VORN_CORE_ITK_IMAGE_TYPES(X)                                                                                   \
  X(itk::Image<unsigned char, 3>)                                                                                      \
  X(itk::Image<char, 3>)                                                                                               \
  X(itk::Image<unsigned short, 3>)                                                                                     \
  X(itk::Image<short, 3>)                                                                                              \
  X(itk::Image<unsigned int, 3>)                                                                                       \
  X(itk::Image<int, 3>)                                                                                                \
  X(itk::Image<float, 3>)                                                                                              \
  X(itk::Image<double, 3>)                                                                                             \
  X(itk::Image<short, 4>)                                                                                              \
  X(itk::Image<float, 4>)                                                                                              \
  X(itk::VectorImage<short, 3>)                                                                                        \
  X(itk::VectorImage<double, 3>)                                                                                       \
  X(itk::Image<itk::Vector<float, 6>, 3>)                                                                              \
  X(itk::Image<itk::Vector<float, 15>, 3>)                                                                             \
  X(itk::Image<itk::Vector<float, 28>, 3>)                                                                             \
  X(itk::Image<itk::Vector<float, 45>, 3>)                                                                             \
  X(itk::Image<itk::Vector<float, 66>, 3>)                                                                             \
  X(itk::Image<itk::Vector<float, 91>, 3>)                                                                             \
  X(itk::Image<itk::Vector<float, 252>, 3>)                                                                            \
  X(itk::Image<itk::DiffusionTensor3D<float>, 3>)

#endif
