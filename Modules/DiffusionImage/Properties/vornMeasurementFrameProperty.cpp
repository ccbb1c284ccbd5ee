/*
 * Compares and assigns the 3 x 3 matrix by value, so two properties never share one; both casts
 * are unchecked and need `other` to be a MeasurementFrameProperty.
 */
#include "vornMeasurementFrameProperty.h"

bool vorn::MeasurementFrameProperty::ToJSON(nlohmann::json &) const
{
  return false;
}

bool vorn::MeasurementFrameProperty::FromJSON(const nlohmann::json &)
{
  return false;
}

bool vorn::MeasurementFrameProperty::IsEqual(const BaseProperty &other) const
{
  return m_MeasurementFrame == static_cast<const Self &>(other).m_MeasurementFrame;
}

bool vorn::MeasurementFrameProperty::Assign(const BaseProperty &other)
{
  m_MeasurementFrame = static_cast<const Self &>(other).m_MeasurementFrame;
  return true;
}
