// The one place where the test program compiles the filter templates.
#include "vornDiffusionPreprocessingInstances.h"

template class itk::ExtractDwiChannelFilter<short>;
template class itk::RemoveDwiChannelFilter<short>;
template class itk::B0ImageExtractionImageFilter<short, short>;
template class itk::B0ImageExtractionToSeparateImageFilter<short, short>;
template class itk::MergeDiffusionImagesFilter<short>;
template class itk::ResampleDwiImageFilter<short>;
template class itk::ResampleDwiImageFilter<double>;
template class itk::ElectrostaticRepulsionDiffusionGradientReductionFilter<short, short>;
