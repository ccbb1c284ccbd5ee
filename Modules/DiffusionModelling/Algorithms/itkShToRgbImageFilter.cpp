/*
 * Compiles the colour filter for float vectors whose length is (order + 1) * (order + 2) / 2, for
 * example 45 = 9 * 10 / 2 at order 8.
 */
#include "itkShToRgbImageFilter.hxx"

namespace itk
{
  template class ShToRgbImageFilter<Image<Vector<float, 6>, 3>, 2>;
  template class ShToRgbImageFilter<Image<Vector<float, 15>, 3>, 4>;
  template class ShToRgbImageFilter<Image<Vector<float, 28>, 3>, 6>;
  template class ShToRgbImageFilter<Image<Vector<float, 45>, 3>, 8>;
  template class ShToRgbImageFilter<Image<Vector<float, 66>, 3>, 10>;
  template class ShToRgbImageFilter<Image<Vector<float, 91>, 3>, 12>;
} // namespace itk
