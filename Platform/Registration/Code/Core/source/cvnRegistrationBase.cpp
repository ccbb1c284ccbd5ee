/*
 * Keeps a registration's descriptive tags and prints them with the object.
 */
#include "cvnRegistrationBase.h"

namespace cvn
{
  namespace core
  {
    RegistrationBase::RegistrationBase() = default;
    RegistrationBase::~RegistrationBase() = default;

    void RegistrationBase::setTagValues(const TagMapType &tags)
    {
      // Replaces the whole map and marks the object modified even when the tags are equal.
      m_Tags = tags;
      this->Modified();
    }

    // Returns a reference to the live map, so a later setTagValues changes what the caller sees.
    const RegistrationBase::TagMapType &RegistrationBase::getTagValues() const { return m_Tags; }

    void RegistrationBase::PrintSelf(std::ostream &os, ::itk::Indent indent) const
    {
      Superclass::PrintSelf(os, indent);
      os << indent << "Tags:" << std::endl;
      for (const auto &tag : m_Tags)
        os << indent.GetNextIndent() << tag.first << ": " << tag.second << std::endl;
    }
  } // namespace core
} // namespace cvn
