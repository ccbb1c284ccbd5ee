/*
 * Turns gradient directions into b-values and holds a map of volumes by b-value. The static
 * functions work apart from the stored map: one rounds the b-value of a single direction, the
 * other groups a whole container. The grouping starts from unrounded b-values, so a map key need
 * not equal the rounded b-value of any volume under it.
 */
#include "vornBValueMapProperty.h"

#include "vornBValueShells.h"

#include <cmath>

void vorn::BValueMapProperty::SetBValueMap(const BValueMapType &map)
{
  if (&map != &m_BValueMap)
    m_BValueMap = map;
}

bool vorn::BValueMapProperty::ToJSON(nlohmann::json &) const
{
  return false;
}

bool vorn::BValueMapProperty::FromJSON(const nlohmann::json &)
{
  return false;
}

bool vorn::BValueMapProperty::IsEqual(const BaseProperty &other) const
{
  // The cast is unchecked, so `other` must be a BValueMapProperty; the same holds in Assign.
  return m_BValueMap == static_cast<const Self &>(other).m_BValueMap;
}

bool vorn::BValueMapProperty::Assign(const BaseProperty &other)
{
  m_BValueMap = static_cast<const Self &>(other).m_BValueMap;
  return true;
}

float vorn::BValueMapProperty::GetBValueOfGradientDirection(unsigned int index,
                                                            float referenceBValue,
                                                            const GradientDirectionsContainerType *directions)
{
  if (directions == nullptr || index >= directions->Size())
    return -1;
  const GradientDirectionType &g = directions->ElementAt(index);
  // Written as "not greater" so that a NaN direction counts as b = 0 too.
  if (!(std::fabs(g[0]) + std::fabs(g[1]) + std::fabs(g[2]) > 0))
    return 0;

  const double length = g.magnitude();
  // With a reference of 1000 and g = (0.5, 0.5, 0), |g|² is 0.5 and b is 500.
  const double b = static_cast<double>(referenceBValue) * length * length;
  // Halves away from zero. From 2^52 on every double is an integer already,
  // and adding 0.5 could round it up by one.
  constexpr double exact = 4503599627370496.0;
  double rounded = b;
  // Each sign moves away from zero: 2.5 gives floor(3.0) = 3, and -2.5 gives ceil(-3.0) = -3.
  if (b >= 0)
  {
    if (b + 0.5 < exact)
      rounded = std::floor(b + 0.5);
  }
  else if (b - 0.5 > -exact)
    rounded = std::ceil(b - 0.5);
  return static_cast<float>(rounded);
}

vorn::BValueMapType vorn::BValueMapProperty::CreateBValueMap(const GradientDirectionsContainerType *directions,
                                                             float referenceBValue)
{
  return GroupShells(directions, referenceBValue);
}
