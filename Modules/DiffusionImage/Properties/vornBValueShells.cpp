/*
 * Sorts volumes into baselines and shells of similar b-value, and words the result for messages.
 * Both overloads of GroupShells share one pass: set the baselines aside, sort the rest by b-value,
 * and cut the sorted row wherever a step or the span grows too large. Key 0 is kept for the
 * baselines, and WeightedShellsText relies on that when it counts.
 */
#include "vornBValueShells.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <sstream>

vorn::BValueMapType vorn::GroupShells(const std::vector<double> &bValues)
{
  BValueMapType map;
  std::vector<unsigned int> weighted;
  for (unsigned int i = 0; i < bValues.size(); ++i)
  {
    // Values that are not finite leave here with the baselines, so the sort and the differences
    // below see finite numbers only.
    if (IsBaselineBValue(bValues[i]))
      map[0].push_back(i);
    else
      weighted.push_back(i);
  }
  // By b-value; volumes of equal b-value keep their order.
  std::stable_sort(weighted.begin(), weighted.end(),
                   [&](unsigned int a, unsigned int b) { return bValues[a] < bValues[b]; });

  auto store = [&](std::vector<unsigned int>::const_iterator first, std::vector<unsigned int>::const_iterator last)
  {
    double sum = 0;
    for (auto it = first; it != last; ++it)
      sum += bValues[*it];
    const double mean = std::round(sum / static_cast<double>(last - first));
    const double largest = static_cast<double>(std::numeric_limits<unsigned int>::max());
    // A key of 0 would make a weighted shell a baseline: it starts at 1.
    const unsigned int key = static_cast<unsigned int>(std::clamp(mean, 1.0, largest));
    std::vector<unsigned int> &shell = map[key];
    // The key may already be in use, since means beyond the unsigned range are all clamped to the
    // same one; appending keeps the earlier volumes. The run arrives in order of b-value, hence
    // the sort by index afterwards.
    shell.insert(shell.end(), first, last);
    std::sort(shell.begin(), shell.end());
  };
  auto start = weighted.cbegin();
  // For 100, 104, 108, 112 the tolerance is 5: each step of 4 passes, but 112 lies 12 above the
  // start, more than 10, so it opens a new shell and the first three are stored under 104.
  for (auto it = weighted.cbegin(); it != weighted.cend(); ++it)
    if (it != start && (bValues[*it] - bValues[*std::prev(it)] > ShellTolerance(bValues[*it]) ||
                        bValues[*it] - bValues[*start] > 2 * ShellTolerance(bValues[*it])))
    {
      store(start, it);
      start = it;
    }
  // A run is stored only when the next one starts, so the last is still open here.
  if (start != weighted.cend())
    store(start, weighted.cend());
  return map;
}

vorn::BValueMapType vorn::GroupShells(const GradientDirectionsContainerType *directions, double referenceBValue)
{
  std::vector<double> bValues;
  if (directions != nullptr)
    for (const GradientDirectionType &g : directions->CastToSTLConstContainer())
      bValues.push_back(BValueOfDirection(g, referenceBValue));
  return GroupShells(bValues);
}

std::string vorn::WeightedShellsText(const BValueMapType &shells)
{
  const std::size_t weighted = shells.size() - shells.count(0);
  std::ostringstream text;
  text << weighted << (weighted == 1 ? " shell" : " shells");
  if (weighted > 0)
  {
    text << " (b =";
    const char *separator = " ";
    for (const auto &shell : shells)
      if (shell.first != 0)
      {
        text << separator << shell.first;
        separator = ", ";
      }
    text << ")";
  }
  return text.str();
}
