/*
 * Holds the instantiation definitions that the header's extern template declarations rely on at
 * link time.
 */
#include "vornIVIMViewFilters.h"

template class itk::DiffusionIntravoxelIncoherentMotionReconstructionImageFilter<short, float>;
template class itk::DiffusionKurtosisReconstructionImageFilter<short, float>;
