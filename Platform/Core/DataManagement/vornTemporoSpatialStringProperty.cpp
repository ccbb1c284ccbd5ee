/*
 * Keeps texts in a map keyed by (time step, slice). Lookups use find and count, so reading a
 * missing key does not create an entry.
 */
#include "vornTemporoSpatialStringProperty.h"

std::string vorn::TemporoSpatialStringProperty::GetValue() const
{
  // Keys are ordered by time step, then slice: (0, 5) comes before (1, 0).
  return m_Values.empty() ? std::string() : m_Values.begin()->second;
}

std::string vorn::TemporoSpatialStringProperty::GetValue(TimeStepType timeStep, IndexValueType zSlice) const
{
  const auto it = m_Values.find({timeStep, zSlice});
  return it == m_Values.end() ? std::string() : it->second;
}

bool vorn::TemporoSpatialStringProperty::HasValue(TimeStepType timeStep, IndexValueType zSlice) const
{
  return m_Values.count({timeStep, zSlice}) > 0;
}

void vorn::TemporoSpatialStringProperty::SetValue(TimeStepType timeStep, IndexValueType zSlice, const std::string &value)
{
  auto &slot = m_Values[{timeStep, zSlice}];
  // The lookup above creates a missing entry as an empty text, so an empty value cannot show
  // whether the entry is new and counts as a change.
  if (slot == value && !value.empty())
    return;
  slot = value;
  this->Modified();
}

bool vorn::TemporoSpatialStringProperty::IsEqual(const BaseProperty &other) const
{
  // The cast is unchecked: the other property must be of this class.
  return m_Values == static_cast<const Self &>(other).m_Values;
}

bool vorn::TemporoSpatialStringProperty::Assign(const BaseProperty &other)
{
  const auto &values = static_cast<const Self &>(other).m_Values;
  if (m_Values == values)
    return false;
  m_Values = values;
  return true;
}
