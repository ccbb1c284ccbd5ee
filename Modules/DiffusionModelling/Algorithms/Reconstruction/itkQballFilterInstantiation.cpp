// The one place where the Q-ball reconstruction filters and the ODF measure
// filter are compiled; their headers declare these instances extern.
#include "itkAnalyticalDiffusionQballReconstructionImageFilter.hxx"
#include "itkDiffusionOdfGeneralizedFaImageFilter.hxx"
#include "itkDiffusionQballReconstructionImageFilter.hxx"

namespace itk
{
  template class AnalyticalDiffusionQballReconstructionImageFilter<short, short, float, 2, 252>;
  template class AnalyticalDiffusionQballReconstructionImageFilter<short, short, float, 4, 252>;
  template class AnalyticalDiffusionQballReconstructionImageFilter<short, short, float, 6, 252>;
  template class AnalyticalDiffusionQballReconstructionImageFilter<short, short, float, 8, 252>;
  template class AnalyticalDiffusionQballReconstructionImageFilter<short, short, float, 10, 252>;
  template class AnalyticalDiffusionQballReconstructionImageFilter<short, short, float, 12, 252>;
  template class DiffusionQballReconstructionImageFilter<short, short, float, 252, 252>;
  template class DiffusionOdfGeneralizedFaImageFilter<float, float, 252>;
} // namespace itk
