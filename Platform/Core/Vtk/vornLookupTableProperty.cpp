/*
 * Holds a lookup table as a property value and counts changes of the table as changes of the
 * property. Setting and assigning share the table pointer, while copy construction clones the
 * table, so the copy's colours can change independently of the source.
 */
#include "vornLookupTableProperty.h"

vorn::LookupTableProperty::LookupTableProperty() = default;

vorn::LookupTableProperty::LookupTableProperty(LookupTable *table) : m_LookupTable(table) {}

vorn::LookupTableProperty::LookupTableProperty(const LookupTableProperty &other)
    : BaseProperty(other), m_LookupTable(other.m_LookupTable ? other.m_LookupTable->Clone() : nullptr)
{
}

vorn::LookupTableProperty::~LookupTableProperty() = default;

void vorn::LookupTableProperty::SetLookupTable(LookupTable *table)
{
  // Compares pointers, not contents: an equal but distinct table still replaces the held one and
  // marks the property modified.
  if (m_LookupTable == table)
    return;
  m_LookupTable = table;
  this->Modified();
}

std::string vorn::LookupTableProperty::GetValueAsString() const
{
  if (m_LookupTable.IsNull())
    return "none";
  switch (m_LookupTable->GetActiveType())
  {
  case LookupTable::GRAYSCALE:
    return "GRAYSCALE";
  case LookupTable::INVERSE_GRAYSCALE:
    return "INVERSE_GRAYSCALE";
  case LookupTable::HOT_IRON:
    return "HOT_IRON";
  case LookupTable::JET:
    return "JET";
  case LookupTable::JET_TRANSPARENT:
    return "JET_TRANSPARENT";
  case LookupTable::PLASMA:
    return "PLASMA";
  case LookupTable::INFERNO:
    return "INFERNO";
  case LookupTable::VIRIDIS:
    return "VIRIDIS";
  case LookupTable::MAGMA:
    return "MAGMA";
  case LookupTable::COOL_WARM:
    return "COOL_WARM";
  case LookupTable::RAINBOW:
    return "RAINBOW";
  case LookupTable::MULTILABEL:
    return "MULTILABEL";
  }
  return "unknown";
}

itk::ModifiedTimeType vorn::LookupTableProperty::GetMTime() const
{
  // The table carries its own time stamp, so the later one counts: property 10 and table 15 give
  // 15.
  const itk::ModifiedTimeType time = Superclass::GetMTime();
  return m_LookupTable ? std::max(time, m_LookupTable->GetMTime()) : time;
}

bool vorn::LookupTableProperty::IsEqual(const BaseProperty &other) const
{
  // The cast is unchecked, so other must be a LookupTableProperty. Two null tables are equal; a
  // null and a table are not.
  const LookupTable *table = static_cast<const LookupTableProperty &>(other).m_LookupTable;
  if (m_LookupTable.GetPointer() == table)
    return true;
  return m_LookupTable && table && *m_LookupTable == *table;
}

bool vorn::LookupTableProperty::Assign(const BaseProperty &other)
{
  LookupTable *table = static_cast<const LookupTableProperty &>(other).m_LookupTable;
  if (m_LookupTable == table)
    return false;
  // Unlike SetLookupTable, this does not call Modified; the result tells whether the pointer
  // changed.
  m_LookupTable = table;
  return true;
}
