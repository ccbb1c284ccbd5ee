#ifndef vornBValueShells_h
#define vornBValueShells_h

// What counts as a baseline and what forms a shell, for every reader,
// reconstruction and fit of the toolkit: one rule, so that a DWI whose
// baselines are stored at a small b-value, or whose shells are jittered by the
// scanner, means the same thing everywhere.

#include "vornDiffusionPropertyTypes.h"

#include <cmath>
#include <string>
#include <vector>

namespace vorn
{
  /** A volume whose b-value is at most this (s/mm²) counts as b = 0: scanners
   *  and converters write baselines as b = 5, 10 or 15. */
  constexpr double ZeroBValueThreshold = 20.0;

  /** Weighted b-values that lie at most this far (s/mm²) above the next lower
   *  one of the DWI form one shell: a scanner's b = 990 ... 1010 is one shell,
   *  1000 and 2000 are two. */
  constexpr double ShellTolerance = 80.0;

  /** The two rules in words, for the apps' help. */
  inline std::string BaselineAndShellRule()
  {
    return "Volumes with b <= " + std::to_string(static_cast<int>(ZeroBValueThreshold)) +
           " s/mm² count as baselines (b = 0); b-values up to " + std::to_string(static_cast<int>(ShellTolerance)) +
           " s/mm² apart form one shell.";
  }

  /** b <= ZeroBValueThreshold; a b-value that is not finite counts as 0 too. A b-value formed from a direction's
   *  length (b_ref x |g|²) carries rounding: one within a thousandth of the threshold still counts. */
  inline bool IsBaselineBValue(double b) { return !(b > ZeroBValueThreshold + 1e-3) || std::isinf(b); }

  /** The b-value a direction stands for: reference b-value x |g|². */
  inline double BValueOfDirection(const GradientDirectionType &g, double referenceBValue)
  {
    return referenceBValue * g.squared_magnitude();
  }

  /** Whether shells at b1, b2 and b3 above the baseline b0 lie at b, 2b and 3b, each within ShellTolerance: the
   *  three equidistant shells of the multi-shell reconstructions. */
  inline bool AreEquidistantShells(double b0, double b1, double b2, double b3)
  {
    return std::abs((b2 - b0) - 2 * (b1 - b0)) <= ShellTolerance &&
           std::abs((b3 - b0) - 3 * (b1 - b0)) <= ShellTolerance;
  }

  /** The volumes by shell: the baselines under 0, every other group of
   *  b-values (sorted, each at most ShellTolerance above the one before) under
   *  its mean rounded to an integer. Index lists ascend. */
  BValueMapType GroupShells(const std::vector<double> &bValues);

  /** The same for the directions of a DWI and its reference b-value. */
  BValueMapType GroupShells(const GradientDirectionsContainerType *directions, double referenceBValue);

  /** The diffusion-weighted shells of a grouping in words, for the messages
   *  of the fits' acquisition checks: "1 shell (b = 994)", "2 shells (b =
   *  1000, 2000)", "0 shells". The baselines are not counted. */
  std::string WeightedShellsText(const BValueMapType &shells);
} // namespace vorn

#endif
