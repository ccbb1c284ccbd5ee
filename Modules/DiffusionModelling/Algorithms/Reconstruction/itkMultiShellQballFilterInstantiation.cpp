// The one place where the multi-shell Q-ball filter is compiled; its header
// declares these instances extern.
#include "itkDiffusionMultiShellQballReconstructionImageFilter.h"

namespace itk
{
  template class DiffusionMultiShellQballReconstructionImageFilter<short, short, float, 2, 252>;
  template class DiffusionMultiShellQballReconstructionImageFilter<short, short, float, 4, 252>;
  template class DiffusionMultiShellQballReconstructionImageFilter<short, short, float, 6, 252>;
  template class DiffusionMultiShellQballReconstructionImageFilter<short, short, float, 8, 252>;
  template class DiffusionMultiShellQballReconstructionImageFilter<short, short, float, 10, 252>;
  template class DiffusionMultiShellQballReconstructionImageFilter<short, short, float, 12, 252>;
} // namespace itk
