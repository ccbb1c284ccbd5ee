/*
 * Declares explicit instantiations of the filter templates, so that a test source which includes
 * this header uses the shared compiled code instead of generating its own.
 */
#ifndef vornDiffusionPreprocessingInstances_h
#define vornDiffusionPreprocessingInstances_h

// The filter instances the tests use: compiled once, in
// vornDiffusionPreprocessingInstantiation.cpp, and declared here for the rest.

#include "itkB0ImageExtractionImageFilter.h"
#include "itkB0ImageExtractionToSeparateImageFilter.h"
#include "itkElectrostaticRepulsionDiffusionGradientReductionFilter.h"
#include "itkExtractDwiChannelFilter.h"
#include "itkMergeDiffusionImagesFilter.h"
#include "itkRemoveDwiChannelFilter.h"
#include "itkResampleDwiImageFilter.h"

// Each declaration needs a matching definition in the instantiation source, or the tests that use
// it fail to link. A new pixel type has to be added in both places.
extern template class itk::ExtractDwiChannelFilter<short>;
extern template class itk::RemoveDwiChannelFilter<short>;
extern template class itk::B0ImageExtractionImageFilter<short, short>;
extern template class itk::B0ImageExtractionToSeparateImageFilter<short, short>;
extern template class itk::MergeDiffusionImagesFilter<short>;
extern template class itk::ResampleDwiImageFilter<short>;
extern template class itk::ResampleDwiImageFilter<double>;
extern template class itk::ElectrostaticRepulsionDiffusionGradientReductionFilter<short, short>;

#endif
