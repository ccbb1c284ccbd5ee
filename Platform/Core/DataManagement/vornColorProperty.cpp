/*
 * Builds colour properties from three separate floats or a float array, writes their value as text
 * or JSON, and reads it back from JSON. Components that arrive separately are first packed into
 * one Color, so creation ends in the one-argument New and changes end in SetValue.
 */
#include "vornColorProperty.h"

#include <nlohmann/json.hpp>

namespace
{
  vorn::Color MakeColor(float red, float green, float blue)
  {
    vorn::Color color;
    color.Set(red, green, blue);
    return color;
  }
} // namespace

vorn::ColorProperty::ColorProperty() : GenericProperty<Color>(MakeColor(0.0f, 0.0f, 0.0f)) {}

vorn::ColorProperty::ColorProperty(const Color &color) : GenericProperty<Color>(color) {}

vorn::ColorProperty::Pointer vorn::ColorProperty::New(float red, float green, float blue)
{
  return New(MakeColor(red, green, blue));
}

vorn::ColorProperty::Pointer vorn::ColorProperty::New(const float rgb[3])
{
  return New(MakeColor(rgb[0], rgb[1], rgb[2]));
}

void vorn::ColorProperty::SetColor(float red, float green, float blue)
{
  this->SetValue(MakeColor(red, green, blue));
}

std::string vorn::ColorProperty::GetValueAsString() const
{
  std::ostringstream text;
  // The classic locale keeps the decimal point a dot whatever the global locale is; (1, 0.5, 0)
  // gives "1 0.5 0".
  text.imbue(std::locale::classic());
  text << m_Value[0] << ' ' << m_Value[1] << ' ' << m_Value[2];
  return text.str();
}

bool vorn::ColorProperty::ToJSON(nlohmann::json &j) const
{
  j = nlohmann::json::array({m_Value[0], m_Value[1], m_Value[2]});
  return true;
}

bool vorn::ColorProperty::FromJSON(const nlohmann::json &j)
{
  // The checks all come before SetValue, so rejected input leaves the old colour in place.
  // Integers pass too, as in [1, 0, 0].
  if (!j.is_array() || j.size() != 3)
    return false;
  for (const auto &component : j)
    if (!component.is_number())
      return false;
  this->SetValue(MakeColor(j[0].get<float>(), j[1].get<float>(), j[2].get<float>()));
  return true;
}
