#ifndef vornBValueShells_h
#define vornBValueShells_h

// What counts as a baseline and what forms a shell, for every reader,
// reconstruction and fit of the toolkit: one rule, so that a DWI whose
// baselines are stored at a small b-value, or whose shells are jittered by the
// scanner, means the same thing everywhere.

#include "vornDiffusionPropertyTypes.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace vorn
{
  /** A volume whose b-value is at most this (s/mm²) counts as b = 0: scanners
   *  and converters write baselines as b = 5, 10 or 15. */
  constexpr double ZeroBValueThreshold = 20.0;

  /** How far apart two weighted b-values of one shell may lie, judged
   *  against the b-value's size: a scanner's jitter grows with b (b = 987
   *  ... 1003 in one shell of 64 directions, 2980 ... 3010 at b = 3000),
   *  while a protocol's steps are small only at low b (10 s/mm² at b = 30,
   *  50 s/mm² at b = 1000 are two shells each). The tolerance at b is
   *  ShellToleranceFraction x b, at least ShellToleranceFloor s/mm². */
  constexpr double ShellToleranceFraction = 0.015;
  constexpr double ShellToleranceFloor = 5.0;

  /** The tolerance at the b-value b: max(ShellToleranceFloor, ShellToleranceFraction x b). */
  inline double ShellTolerance(double b) { return std::max(ShellToleranceFloor, ShellToleranceFraction * b); }

  /** The two rules in words, for the apps' help. */
  inline std::string BaselineAndShellRule()
  {
    return "Volumes with b <= " + std::to_string(static_cast<int>(ZeroBValueThreshold)) +
           " s/mm² count as baselines (b = 0); a weighted b-value belongs to the shell of the next lower one when "
           "it lies at most 1.5 % of its b-value (at least 5 s/mm²) above that one and at most twice that above "
           "the shell's lowest b-value.";
  }

  /** b <= ZeroBValueThreshold; a b-value that is not finite counts as 0 too. A b-value formed from a direction's
   *  length (b_ref x |g|²) carries rounding: one within a thousandth of the threshold still counts. */
  inline bool IsBaselineBValue(double b) { return !(b > ZeroBValueThreshold + 1e-3) || std::isinf(b); }

  /** The b-value a direction stands for: reference b-value x |g|². */
  inline double BValueOfDirection(const GradientDirectionType &g, double referenceBValue)
  {
    return referenceBValue * g.squared_magnitude();
  }

  /** Whether shells at b1, b2 and b3 above the baseline b0 lie at b, 2b and 3b, each within the shell tolerance
   *  at its b-value: the three equidistant shells of the multi-shell reconstructions. */
  inline bool AreEquidistantShells(double b0, double b1, double b2, double b3)
  {
    return std::abs((b2 - b0) - 2 * (b1 - b0)) <= ShellTolerance(b2) &&
           std::abs((b3 - b0) - 3 * (b1 - b0)) <= ShellTolerance(b3);
  }

  /** The volumes by shell: the baselines under 0, every other group of
   *  b-values under its mean rounded to an integer. The weighted b-values are
   *  taken in ascending order; one joins the shell of the one before it when
   *  it lies at most ShellTolerance(b) above that one and at most twice that
   *  above the shell's lowest b-value (so that a ramp of small steps is not
   *  chained into one wide shell); otherwise it starts a shell. Index lists
   *  ascend. */
  BValueMapType GroupShells(const std::vector<double> &bValues);

  /** The same for the directions of a DWI and its reference b-value. */
  BValueMapType GroupShells(const GradientDirectionsContainerType *directions, double referenceBValue);

  /** The diffusion-weighted shells of a grouping in words, for the messages
   *  of the fits' acquisition checks: "1 shell (b = 994)", "2 shells (b =
   *  1000, 2000)", "0 shells". The baselines are not counted. */
  std::string WeightedShellsText(const BValueMapType &shells);
} // namespace vorn

#endif
