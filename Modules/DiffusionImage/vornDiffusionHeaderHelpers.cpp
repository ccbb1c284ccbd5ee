/*
 * Number conversion and class naming shared by the diffusion header code. Numbers are parsed with
 * a fixed locale passed to each call, so the process locale is neither read nor changed.
 */
#include "vornDiffusionHeaderHelpers.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include <locale.h>

double vorn::diffusionheader::ParseNumberPrefix(const std::string &text)
{
  // One "C" locale object for the process; never freed, as it may be in use
  // by any thread until exit.
  static const locale_t classic = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return strtod_l(text.c_str(), nullptr, classic);
}

bool vorn::diffusionheader::ToUnsigned(double rounded, std::uint32_t &value)
{
  // The check has to precede the cast, since converting an out-of-range double to an integer is
  // undefined. NaN would slip through both comparisons, hence isfinite.
  if (!std::isfinite(rounded) || rounded < 0 ||
      rounded > static_cast<double>(std::numeric_limits<std::uint32_t>::max()))
    return false;
  value = static_cast<std::uint32_t>(rounded);
  return true;
}

std::string vorn::diffusionheader::ExternalClassName(const std::type_info &type)
{
  std::string name = type.name();
  if (!name.empty() && name[0] == '*')
    name.erase(0, 1);
  return name;
}

std::vector<std::string> vorn::diffusionheader::PrependClassName(const char *name,
                                                                 std::vector<std::string> baseHierarchy)
{
  baseHierarchy.insert(baseHierarchy.begin(), name);
  return baseHierarchy;
}
