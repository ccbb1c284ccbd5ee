/*
 * Stores a plane as a point and a normal, with the normal doubling as the on/off switch. Setters
 * and Assign first compare values, so that writing equal ones does not mark the property modified.
 */
#include "vornClippingProperty.h"

#include <locale>
#include <sstream>

vorn::ClippingProperty::ClippingProperty()
{
  // The zero normal means a default property starts with clipping off.
  m_Origin.Fill(0.0);
  m_Normal.Fill(0.0);
}

vorn::ClippingProperty::ClippingProperty(const Point3D &origin, const Vector3D &normal)
  : m_Origin(origin), m_Normal(normal)
{
}

vorn::ClippingProperty::ClippingProperty(const ClippingProperty &other)
  : BaseProperty(other), m_Origin(other.m_Origin), m_Normal(other.m_Normal)
{
}

void vorn::ClippingProperty::SetOrigin(const Point3D &origin)
{
  if (m_Origin == origin)
    return;
  m_Origin = origin;
  this->Modified();
}

void vorn::ClippingProperty::SetNormal(const Vector3D &normal)
{
  if (m_Normal == normal)
    return;
  m_Normal = normal;
  this->Modified();
}

bool vorn::ClippingProperty::GetClippingEnabled() const
{
  // The normal need not have unit length.
  return m_Normal.GetSquaredNorm() > 0.0;
}

std::string vorn::ClippingProperty::GetValueAsString() const
{
  std::ostringstream text;
  // The classic locale keeps the decimal point and adds no digit grouping, whatever the global
  // locale is.
  text.imbue(std::locale::classic());
  text << "origin " << m_Origin[0] << ' ' << m_Origin[1] << ' ' << m_Origin[2] << ", normal " << m_Normal[0] << ' '
       << m_Normal[1] << ' ' << m_Normal[2];
  return text.str();
}

bool vorn::ClippingProperty::IsEqual(const BaseProperty &other) const
{
  // The cast relies on the class check that BaseProperty makes before calling IsEqual or Assign.
  const auto &clipping = static_cast<const ClippingProperty &>(other);
  return m_Origin == clipping.m_Origin && m_Normal == clipping.m_Normal;
}

bool vorn::ClippingProperty::Assign(const BaseProperty &other)
{
  // Returning false tells AssignProperty not to call Modified.
  if (this->IsEqual(other))
    return false;
  const auto &clipping = static_cast<const ClippingProperty &>(other);
  m_Origin = clipping.m_Origin;
  m_Normal = clipping.m_Normal;
  return true;
}
