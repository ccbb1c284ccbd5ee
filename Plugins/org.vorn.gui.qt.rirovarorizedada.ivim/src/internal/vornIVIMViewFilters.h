#ifndef vornIVIMViewFilters_h
#define vornIVIMViewFilters_h

// The IVIM and kurtosis filters the IVIM view runs. They are instantiated
// once, in vornIVIMViewFilters.cpp; the extern declarations keep every other
// source of the plug-in from compiling them again.

#include "itkDiffusionIntravoxelIncoherentMotionReconstructionImageFilter.h"
#include "itkDiffusionKurtosisReconstructionImageFilter.h"

extern template class itk::DiffusionIntravoxelIncoherentMotionReconstructionImageFilter<short, float>;
extern template class itk::DiffusionKurtosisReconstructionImageFilter<short, float>;

namespace vorn
{
  using IvimFilterType = itk::DiffusionIntravoxelIncoherentMotionReconstructionImageFilter<short, float>;
  using KurtosisFilterType = itk::DiffusionKurtosisReconstructionImageFilter<short, float>;
} // namespace vorn

#endif
