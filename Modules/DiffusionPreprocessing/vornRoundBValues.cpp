/*
 * Runs the gradient length correction on an image's reference b-value and gradients, then writes
 * the results back into the same image and initialises it again.
 */
#include "vornRoundBValues.h"

#include "itkDwiGradientLengthCorrectionFilter.h"
#include "vornDiffusionPropertyHelper.h"
#include "vornImage.h"

#include <limits>

void vorn::RoundBValues(Image *dwi, int rounding)
{
  using Helper = DiffusionPropertyHelper;
  auto correction = itk::DwiGradientLengthCorrectionFilter::New();
  correction->SetRoundingValue(rounding);
  correction->SetReferenceBValue(Helper::GetReferenceBValue(dwi));
  correction->SetReferenceGradientDirectionContainer(Helper::GetGradientContainer(dwi));
  correction->Update();
  // A result that is NaN or not below the largest float is not stored, and this step then leaves
  // the b-value alone.
  if (correction->GetNewBValue() < std::numeric_limits<float>::max())
    Helper::SetReferenceBValue(dwi, static_cast<float>(correction->GetNewBValue()));
  Helper::CopyProperties(dwi, dwi, true);
  Helper::SetGradientContainer(dwi, correction->GetOutputGradientDirectionContainer());
  Helper::InitializeImage(dwi);
}
