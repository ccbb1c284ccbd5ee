/*
 * Compiles the filter once for each even order from 2 to 12; an order declared extern in the
 * header needs its definition here, or code using it fails to link.
 */
#include "itkDiffusionMultiShellQballReconstructionImageFilterInstances.h"

template class itk::DiffusionMultiShellQballReconstructionImageFilter<short, short, float, 2, 252>;
template class itk::DiffusionMultiShellQballReconstructionImageFilter<short, short, float, 4, 252>;
template class itk::DiffusionMultiShellQballReconstructionImageFilter<short, short, float, 6, 252>;
template class itk::DiffusionMultiShellQballReconstructionImageFilter<short, short, float, 8, 252>;
template class itk::DiffusionMultiShellQballReconstructionImageFilter<short, short, float, 10, 252>;
template class itk::DiffusionMultiShellQballReconstructionImageFilter<short, short, float, 12, 252>;
