/*
 * Compiles the filter for the one image pair declared extern in the header.
 */
#include "itkOdfToRgbImageFilter.hxx"

namespace itk
{
  template class OdfToRgbImageFilter<Image<Vector<float, 252>, 3>, Image<RGBAPixel<unsigned char>, 3>>;
} // namespace itk
