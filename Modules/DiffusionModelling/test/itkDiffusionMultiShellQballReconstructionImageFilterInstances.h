#ifndef itkDiffusionMultiShellQballReconstructionImageFilterInstances_h
#define itkDiffusionMultiShellQballReconstructionImageFilterInstances_h

// The multi-shell Q-ball filter in the six SH orders in use. They are instantiated once, in
// itkDiffusionMultiShellQballReconstructionImageFilterInstances.cpp; the extern declarations keep every other test
// file from compiling them again.

#include "itkDiffusionMultiShellQballReconstructionImageFilter.h"

extern template class itk::DiffusionMultiShellQballReconstructionImageFilter<short, short, float, 2, 252>;
extern template class itk::DiffusionMultiShellQballReconstructionImageFilter<short, short, float, 4, 252>;
extern template class itk::DiffusionMultiShellQballReconstructionImageFilter<short, short, float, 6, 252>;
extern template class itk::DiffusionMultiShellQballReconstructionImageFilter<short, short, float, 8, 252>;
extern template class itk::DiffusionMultiShellQballReconstructionImageFilter<short, short, float, 10, 252>;
extern template class itk::DiffusionMultiShellQballReconstructionImageFilter<short, short, float, 12, 252>;

#endif
