/*
 * Wraps a shared container of gradient directions as a property. Construction from a container,
 * copying and Assign only pass the pointer on, while construction from a std::vector and
 * GetGradientDirectionsContainerCopy fill a new container. Code that wants to alter directions for
 * itself alone has to start from that copy.
 */
#include "vornGradientDirectionsProperty.h"

vorn::GradientDirectionsProperty::GradientDirectionsProperty()
    : m_GradientDirectionsContainer(GradientDirectionsContainerType::New())
{
}

// The constness is cast away to fit the member, so a container passed as const can be changed
// through this property.
vorn::GradientDirectionsProperty::GradientDirectionsProperty(const GradientDirectionsContainerType *directions)
    : m_GradientDirectionsContainer(const_cast<GradientDirectionsContainerType *>(directions))
{
}

vorn::GradientDirectionsProperty::GradientDirectionsProperty(GradientDirectionsContainerType *directions)
    : m_GradientDirectionsContainer(directions)
{
}

vorn::GradientDirectionsProperty::GradientDirectionsProperty(const GradientDirectionsVectorType &directions)
    : m_GradientDirectionsContainer(GradientDirectionsContainerType::New())
{
  // Reserve, unlike that of std::vector, creates the elements, and SetElement needs them to exist
  // already.
  m_GradientDirectionsContainer->Reserve(static_cast<unsigned int>(directions.size()));
  unsigned int index = 0;
  for (const itk::Vector<double, 3> &v : directions)
    m_GradientDirectionsContainer->SetElement(index++, GradientDirectionType(v[0], v[1], v[2]));
}

vorn::GradientDirectionsProperty::GradientDirectionsProperty(const GradientDirectionsProperty &other)
    : BaseProperty(other), m_GradientDirectionsContainer(other.m_GradientDirectionsContainer)
{
}

vorn::GradientDirectionsProperty::~GradientDirectionsProperty() = default;

vorn::GradientDirectionsContainerType::Pointer
vorn::GradientDirectionsProperty::GetGradientDirectionsContainerCopy() const
{
  auto copy = GradientDirectionsContainerType::New();
  if (m_GradientDirectionsContainer.IsNotNull())
    copy->CastToSTLContainer() = m_GradientDirectionsContainer->CastToSTLConstContainer();
  return copy;
}

bool vorn::GradientDirectionsProperty::ToJSON(nlohmann::json &) const
{
  return false;
}

bool vorn::GradientDirectionsProperty::FromJSON(const nlohmann::json &)
{
  return false;
}

bool vorn::GradientDirectionsProperty::IsEqual(const BaseProperty &other) const
{
  const GradientDirectionsContainerType *mine = m_GradientDirectionsContainer;
  const GradientDirectionsContainerType *theirs = static_cast<const Self &>(other).m_GradientDirectionsContainer;
  // With at least one side null, comparing the pointers gives true only when both are.
  if (mine == nullptr || theirs == nullptr)
    return mine == theirs;
  // vnl's == compares every component exactly.
  return mine->CastToSTLConstContainer() == theirs->CastToSTLConstContainer();
}

bool vorn::GradientDirectionsProperty::Assign(const BaseProperty &other)
{
  // The former container loses one reference and lives on if others still hold it.
  m_GradientDirectionsContainer = static_cast<const Self &>(other).m_GradientDirectionsContainer;
  return true;
}
