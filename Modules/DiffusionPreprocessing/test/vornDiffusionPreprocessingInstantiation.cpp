// The one place where the test program compiles the filter templates.
#include "itkB0ImageExtractionImageFilter.h"
#include "itkB0ImageExtractionToSeparateImageFilter.h"
#include "itkElectrostaticRepulsionDiffusionGradientReductionFilter.h"
#include "itkExtractDwiChannelFilter.h"
#include "itkMergeDiffusionImagesFilter.h"
#include "itkRemoveDwiChannelFilter.h"
#include "itkResampleDwiImageFilter.h"

template class itk::ExtractDwiChannelFilter<short>;
template class itk::RemoveDwiChannelFilter<short>;
template class itk::B0ImageExtractionImageFilter<short, short>;
template class itk::B0ImageExtractionToSeparateImageFilter<short, short>;
template class itk::MergeDiffusionImagesFilter<short>;
template class itk::ResampleDwiImageFilter<short>;
template class itk::ResampleDwiImageFilter<double>;
template class itk::ElectrostaticRepulsionDiffusionGradientReductionFilter<short, short>;
