#ifndef vornRoundBValues_h
#define vornRoundBValues_h

// B-value rounding by hand (the Q-ball app's --round_bvalues). Without it the
// toolkit's one rule forms shells of b-values up to 80 s/mm² apart
// (vorn::GroupShells); rounding merges shells farther apart than that.

#include "itkDwiGradientLengthCorrectionFilter.h"
#include "vornDiffusionPropertyHelper.h"

#include <limits>

namespace vorn
{
  /** Rounds the DWI's b-values to multiples of rounding: the reference
   *  b-value becomes the smallest rounded one that is not a baseline, the
   *  directions are rescaled to it and the b-value table is rebuilt by the
   *  one grouping rule (baselines b <= 20, vorn::GroupShells). A DWI without
   *  any weighted volume after rounding keeps its reference b-value. The
   *  properties are made the image's own before the new directions go in, or
   *  the rebuild would bring the unrounded ones back. */
  inline void RoundBValues(Image *dwi, int rounding)
  {
    using Helper = DiffusionPropertyHelper;
    auto correction = itk::DwiGradientLengthCorrectionFilter::New();
    correction->SetRoundingValue(rounding);
    correction->SetReferenceBValue(Helper::GetReferenceBValue(dwi));
    correction->SetReferenceGradientDirectionContainer(Helper::GetGradientContainer(dwi));
    correction->Update();
    if (correction->GetNewBValue() < std::numeric_limits<float>::max())
      Helper::SetReferenceBValue(dwi, static_cast<float>(correction->GetNewBValue()));
    Helper::CopyProperties(dwi, dwi, true);
    Helper::SetGradientContainer(dwi, correction->GetOutputGradientDirectionContainer());
    Helper::InitializeImage(dwi);
  }
} // namespace vorn

#endif
