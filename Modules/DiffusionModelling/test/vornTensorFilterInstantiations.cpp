/*
 * Makes the compiler instantiate the ordinary members of six filter templates for fixed pixel
 * types, including members that no test happens to call.
 */
#include "vornTensorFilterInstantiations.h"

template class itk::TensorReconstructionWithEigenvalueCorrectionFilter<short, float>;
template class itk::TensorImageToDiffusionImageFilter<float, short>;
template class itk::TensorToL2NormImageFilter<itk::Image<itk::DiffusionTensor3D<float>, 3>, itk::Image<float, 3>>;
template class itk::TensorDerivedMeasurementsFilter<float>;
template class itk::DiffusionTensorPrincipalDirectionImageFilter<float>;
template class itk::AdcImageFilter<short, double>;
