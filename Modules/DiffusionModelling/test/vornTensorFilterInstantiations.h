#ifndef vornTensorFilterInstantiations_h
#define vornTensorFilterInstantiations_h

// The tensor filters the tests use (their instances are compiled once, in the library).

#include "itkAdcImageFilter.h"
#include "itkDiffusionTensorFitImageFilter.h"
#include "itkDiffusionTensorPrincipalDirectionImageFilter.h"
#include "itkTensorDerivedMeasurementsFilter.h"
#include "itkTensorImageToDiffusionImageFilter.h"
#include "itkTensorReconstructionWithEigenvalueCorrectionFilter.h"
#include "itkTensorToL2NormImageFilter.h"

#endif
