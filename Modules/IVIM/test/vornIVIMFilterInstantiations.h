#ifndef vornIVIMFilterInstantiations_h
#define vornIVIMFilterInstantiations_h

// The IVIM module's filters as the tests use them. They are instantiated once,
// in vornIVIMFilterInstantiations.cpp; the extern declarations keep every
// other test file from compiling them again.

#include "itkDiffusionIntravoxelIncoherentMotionReconstructionImageFilter.h"
#include "itkDiffusionKurtosisReconstructionImageFilter.h"
#include "itkRegularizedIVIMLocalVariationImageFilter.h"
#include "itkRegularizedIVIMReconstructionFilter.h"
#include "itkRegularizedIVIMReconstructionSingleIteration.h"

extern template class itk::DiffusionIntravoxelIncoherentMotionReconstructionImageFilter<short, float>;
extern template class itk::DiffusionKurtosisReconstructionImageFilter<short, float>;
extern template class itk::DiffusionKurtosisReconstructionImageFilter<short, double>;
extern template class itk::RegularizedIVIMReconstructionFilter<double, double, float>;
extern template class itk::RegularizedIVIMReconstructionSingleIteration<double, double, float>;
extern template class itk::RegularizedIVIMLocalVariationImageFilter<itk::Image<itk::Vector<double, 3>, 3>,
                                                                    itk::Image<float, 3>>;

#endif
