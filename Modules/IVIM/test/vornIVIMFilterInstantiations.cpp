/*
 * Emits the filter code that the header's extern declarations promise, so both lists must match or
 * tests can fail to link.
 */
#include "vornIVIMFilterInstantiations.h"

// Each line instantiates a whole class, so even members no test calls must compile for these
// types.
template class itk::DiffusionIntravoxelIncoherentMotionReconstructionImageFilter<short, float>;
template class itk::DiffusionKurtosisReconstructionImageFilter<short, float>;
template class itk::DiffusionKurtosisReconstructionImageFilter<short, double>;
template class itk::RegularizedIVIMReconstructionFilter<double, double, float>;
template class itk::RegularizedIVIMReconstructionSingleIteration<double, double, float>;
template class itk::RegularizedIVIMLocalVariationImageFilter<itk::Image<itk::Vector<double, 3>, 3>,
                                                             itk::Image<float, 3>>;
