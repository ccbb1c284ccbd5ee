/*
 * Keeps a table from id to unique name together with the selected id, and translates between the
 * two. AddEnum fills the table without touching the selection; selecting by name finds the id and
 * hands it to the id overload, which refuses unknown ids and signals a change. Comparison and
 * assignment cover the table as well as the selection.
 */
#include "vornEnumerationProperty.h"

vorn::EnumerationProperty::EnumerationProperty() = default;

vorn::EnumerationProperty::EnumerationProperty(const EnumerationProperty &other)
  : BaseProperty(other), m_CurrentValue(other.m_CurrentValue), m_IdMap(other.m_IdMap)
{
}

vorn::EnumerationProperty::~EnumerationProperty() = default;

bool vorn::EnumerationProperty::AddEnum(const std::string &name, const IdType &id)
{
  // Checks both directions, since a name entered twice would make selecting by name ambiguous.
  if (m_IdMap.count(id) != 0 || this->IsValidEnumerationValue(name))
    return false;
  m_IdMap[id] = name;
  return true;
}

bool vorn::EnumerationProperty::SetValue(const std::string &name)
{
  for (const auto &entry : m_IdMap)
    if (entry.second == name)
      return this->SetValue(entry.first);
  return false;
}

bool vorn::EnumerationProperty::SetValue(const IdType &id)
{
  if (m_IdMap.count(id) == 0)
    return false;
  if (m_CurrentValue != id)
  {
    m_CurrentValue = id;
    this->Modified();
  }
  return true;
}

std::string vorn::EnumerationProperty::GetValueAsString() const
{
  // The selected id starts at 0 and may have no entry: with entries 1 and 2 alone, the text is
  // empty until SetValue succeeds.
  const auto it = m_IdMap.find(m_CurrentValue);
  return it == m_IdMap.end() ? std::string() : it->second;
}

bool vorn::EnumerationProperty::IsValidEnumerationValue(const IdType &id) const
{
  return m_IdMap.count(id) != 0;
}

bool vorn::EnumerationProperty::IsValidEnumerationValue(const std::string &name) const
{
  for (const auto &entry : m_IdMap)
    if (entry.second == name)
      return true;
  return false;
}

bool vorn::EnumerationProperty::IsEqual(const BaseProperty &other) const
{
  const auto &that = static_cast<const EnumerationProperty &>(other);
  return m_CurrentValue == that.m_CurrentValue && m_IdMap == that.m_IdMap;
}

bool vorn::EnumerationProperty::Assign(const BaseProperty &other)
{
  const auto &that = static_cast<const EnumerationProperty &>(other);
  // False tells the caller that nothing changed; Modified is not called here.
  if (m_CurrentValue == that.m_CurrentValue && m_IdMap == that.m_IdMap)
    return false;
  m_CurrentValue = that.m_CurrentValue;
  m_IdMap = that.m_IdMap;
  return true;
}
