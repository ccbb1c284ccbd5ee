/*
 * Emits the one instance that the header declares extern template.
 */
#include "itkTensorToRgbImageFilter.hxx"

namespace itk
{
  template class TensorToRgbImageFilter<Image<DiffusionTensor3D<float>, 3>, Image<RGBAPixel<unsigned char>, 3>>;
} // namespace itk
