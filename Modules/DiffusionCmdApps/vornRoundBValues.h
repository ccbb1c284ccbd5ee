#ifndef vornRoundBValues_h
#define vornRoundBValues_h

// B-value rounding of the apps that reconstruct from shells.

#include "itkDwiGradientLengthCorrectionFilter.h"
#include "vornDiffusionPropertyHelper.h"

namespace vorn
{
  /** Rounds the DWI's b-values to multiples of rounding, so shells acquired a
   *  few s/mm² apart become one: the reference b-value becomes the smallest
   *  rounded one, the directions are rescaled to it and the b-value table is
   *  rebuilt. The properties are made the image's own before the new
   *  directions go in, or the rebuild would bring the unrounded ones back. */
  inline void RoundBValues(Image *dwi, int rounding)
  {
    using Helper = DiffusionPropertyHelper;
    auto correction = itk::DwiGradientLengthCorrectionFilter::New();
    correction->SetRoundingValue(rounding);
    correction->SetReferenceBValue(Helper::GetReferenceBValue(dwi));
    correction->SetReferenceGradientDirectionContainer(Helper::GetGradientContainer(dwi));
    correction->Update();
    Helper::SetReferenceBValue(dwi, static_cast<float>(correction->GetNewBValue()));
    Helper::CopyProperties(dwi, dwi, true);
    Helper::SetGradientContainer(dwi, correction->GetOutputGradientDirectionContainer());
    Helper::InitializeImage(dwi);
  }
} // namespace vorn

#endif
