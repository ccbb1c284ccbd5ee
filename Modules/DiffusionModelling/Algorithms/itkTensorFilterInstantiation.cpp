// The one place where the tensor filters are compiled for the pixel types in
// use; their headers declare these instances extern.
#include "itkAdcImageFilter.h"
#include "itkDiffusionTensorFitImageFilter.h"
#include "itkDiffusionTensorPrincipalDirectionImageFilter.h"
#include "itkTensorImageToDiffusionImageFilter.h"
#include "itkTensorReconstructionWithEigenvalueCorrectionFilter.h"
#include "itkTensorToL2NormImageFilter.h"

namespace itk
{
  template class TensorReconstructionWithEigenvalueCorrectionFilter<short, float>;
  template class DiffusionTensorFitImageFilter<short, float>;
  template class TensorImageToDiffusionImageFilter<float, short>;
  template class TensorToL2NormImageFilter<Image<DiffusionTensor3D<float>, 3>, Image<float, 3>>;
  template class DiffusionTensorPrincipalDirectionImageFilter<float>;
  template class AdcImageFilter<short, double>;
} // namespace itk
