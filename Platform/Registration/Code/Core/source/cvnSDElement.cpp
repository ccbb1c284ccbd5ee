/*
 * A tree node holding a tag, a value, named string attributes and an ordered list of sub elements,
 * with a free search function over such a list. Readers walk the children through the begin and
 * end iterators, or hand those iterators to findNextSubElement to filter by tag and attribute. The
 * iterators refer to the live list, not to a snapshot of it.
 */
#include "cvnSDElement.h"

namespace cvn
{
  namespace structuredData
  {
    Element::Element() = default;
    Element::~Element() = default;

    void Element::setTag(const std::string &tag) { m_Tag = tag; }
    const std::string &Element::getTag() const { return m_Tag; }
    void Element::setValue(const std::string &value) { m_Value = value; }
    const std::string &Element::getValue() const { return m_Value; }

    // The test is on the name alone, so an attribute that holds an empty string counts as
    // existing. With mustBeNew such a clash keeps the old value and returns false; without it the
    // value is overwritten.
    bool Element::setAttribute(const std::string &name, const std::string &value, bool mustBeNew)
    {
      if (mustBeNew && m_Attributes.count(name) != 0)
        return false;
      m_Attributes[name] = value;
      return true;
    }

    // A missing attribute and one with an empty value both give an empty string; attributeExists
    // tells them apart.
    std::string Element::getAttribute(const std::string &name) const
    {
      const auto found = m_Attributes.find(name);
      return found == m_Attributes.end() ? std::string() : found->second;
    }

    bool Element::attributeExists(const std::string &name) const { return m_Attributes.count(name) != 0; }

    const Element::AttributeMapType &Element::getAttributes() const { return m_Attributes; }

    // Null is dropped silently, which lets findNextSubElement dereference the entries unchecked.
    // The same element added twice is listed twice.
    void Element::addSubElement(Element *pElement)
    {
      if (pElement)
        m_SubElements.push_back(pElement);
    }

    Element::SubElementIteratorType Element::getSubElementBegin() { return m_SubElements.begin(); }
    Element::SubElementIteratorType Element::getSubElementEnd() { return m_SubElements.end(); }
    Element::ConstSubElementIteratorType Element::getSubElementBegin() const { return m_SubElements.begin(); }
    Element::ConstSubElementIteratorType Element::getSubElementEnd() const { return m_SubElements.end(); }
    Element::SubElementVectorType::size_type Element::getSubElementsCount() const { return m_SubElements.size(); }

    void Element::PrintSelf(std::ostream &os, ::itk::Indent indent) const
    {
      Superclass::PrintSelf(os, indent);
      os << indent << "Tag: " << m_Tag << std::endl;
      os << indent << "Value: " << m_Value << std::endl;
      for (const auto &attribute : m_Attributes)
        os << indent << "Attribute " << attribute.first << ": " << attribute.second << std::endl;
      // Only the count is printed, so a dump does not descend into the tree.
      os << indent << "Sub elements: " << m_SubElements.size() << std::endl;
    }

    // Linear search that returns the first match, or end when there is none. To find further
    // matches, call it again with begin set one past the last result.
    Element::ConstSubElementIteratorType findNextSubElement(Element::ConstSubElementIteratorType begin,
                                                             Element::ConstSubElementIteratorType end,
                                                             const std::string &tag,
                                                             const std::string &attributeName,
                                                             const std::string &attributeValue)
    {
      for (auto pos = begin; pos != end; ++pos)
      {
        if ((*pos)->getTag() != tag)
          continue;
        // An empty attributeName matches on the tag alone and ignores attributeValue. Existence is
        // tested first because getAttribute gives an empty string for a missing attribute, which
        // would otherwise match a search for an empty value.
        if (attributeName.empty() ||
            ((*pos)->attributeExists(attributeName) && (*pos)->getAttribute(attributeName) == attributeValue))
          return pos;
      }
      return end;
    }
  } // namespace structuredData
} // namespace cvn
