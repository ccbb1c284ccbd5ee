#ifndef vornTensorFilterInstantiations_h
#define vornTensorFilterInstantiations_h

// The tensor filter templates as the tests use them. They are instantiated once, in
// vornTensorFilterInstantiations.cpp; the extern declarations keep every other test file from compiling them again.

#include "itkAdcImageFilter.h"
#include "itkDiffusionTensorPrincipalDirectionImageFilter.h"
#include "itkTensorDerivedMeasurementsFilter.h"
#include "itkTensorImageToDiffusionImageFilter.h"
#include "itkTensorReconstructionWithEigenvalueCorrectionFilter.h"
#include "itkTensorToL2NormImageFilter.h"

extern template class itk::TensorReconstructionWithEigenvalueCorrectionFilter<short, float>;
extern template class itk::TensorImageToDiffusionImageFilter<float, short>;
extern template class itk::TensorToL2NormImageFilter<itk::Image<itk::DiffusionTensor3D<float>, 3>,
                                                     itk::Image<float, 3>>;
extern template class itk::TensorDerivedMeasurementsFilter<float>;
extern template class itk::DiffusionTensorPrincipalDirectionImageFilter<float>;
extern template class itk::AdcImageFilter<short, double>;

#endif
