#ifndef vornRoundBValues_h
#define vornRoundBValues_h

// B-value rounding by hand (the Q-ball app's --round_bvalues, the
// preprocessing view's rounding). Without it the toolkit's one rule forms
// shells of b-values close by their size (vorn::GroupShells); rounding merges
// shells farther apart than that.

namespace vorn
{
  class Image;

  /** Rounds the DWI's b-values to multiples of rounding
   *  (itk::DwiGradientLengthCorrectionFilter): the reference b-value becomes
   *  the smallest rounded one that is not a baseline, the directions are
   *  rescaled to it and the b-value table is rebuilt by the one grouping rule
   *  (baselines b <= 20, vorn::GroupShells). A DWI without any weighted volume
   *  after rounding keeps its reference b-value. The as-acquired directions
   *  are dropped: the rounded ones become the DWI's own (a rebuild from the
   *  old ones would bring the unrounded b-values back). Throws as the filter
   *  does. */
  void RoundBValues(Image *dwi, int rounding);
} // namespace vorn

#endif
