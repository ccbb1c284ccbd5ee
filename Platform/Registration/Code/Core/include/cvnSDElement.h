#ifndef cvnSDElement_h
#define cvnSDElement_h

#include <map>
#include <string>
#include <vector>

#include "itkObject.h"
#include "itkObjectFactory.h"

namespace cvn
{
  namespace structuredData
  {
    /** One element of a structured-data tree: a tag, a text value, text
     *  attributes and an ordered list of sub-elements. */
    class Element : public ::itk::Object
    {
    public:
      using Self = Element;
      using Superclass = ::itk::Object;
      using Pointer = ::itk::SmartPointer<Self>;
      using ConstPointer = ::itk::SmartPointer<const Self>;
      using SubElementVectorType = std::vector<Pointer>;
      using SubElementIteratorType = SubElementVectorType::iterator;
      using ConstSubElementIteratorType = SubElementVectorType::const_iterator;
      using AttributeMapType = std::map<std::string, std::string>;

      itkNewMacro(Self);
      itkTypeMacro(Element, ::itk::Object);

      void setTag(const std::string &tag);
      const std::string &getTag() const;

      void setValue(const std::string &value);
      const std::string &getValue() const;

      /** Sets an attribute. With mustBeNew true an attribute that exists keeps
       *  its text and the result is false. */
      bool setAttribute(const std::string &name, const std::string &value, bool mustBeNew = false);
      /** The attribute's text; empty when the attribute is missing. */
      std::string getAttribute(const std::string &name) const;
      bool attributeExists(const std::string &name) const;
      const AttributeMapType &getAttributes() const;

      /** Appends a sub-element (null is ignored); the parent keeps a reference. */
      void addSubElement(Element *pElement);
      SubElementIteratorType getSubElementBegin();
      SubElementIteratorType getSubElementEnd();
      ConstSubElementIteratorType getSubElementBegin() const;
      ConstSubElementIteratorType getSubElementEnd() const;
      SubElementVectorType::size_type getSubElementsCount() const;

    protected:
      Element();
      ~Element() override;

      void PrintSelf(std::ostream &os, ::itk::Indent indent) const override;

    private:
      std::string m_Tag;
      std::string m_Value;
      AttributeMapType m_Attributes;
      SubElementVectorType m_SubElements;

      Element(const Self &) = delete;
      void operator=(const Self &) = delete;
    };

    /** The first sub-element in [begin, end) whose tag is tag and, when
     *  attributeName is not empty, whose attribute of that name reads
     *  attributeValue; end when there is none. */
    Element::ConstSubElementIteratorType findNextSubElement(Element::ConstSubElementIteratorType begin,
                                                             Element::ConstSubElementIteratorType end,
                                                             const std::string &tag,
                                                             const std::string &attributeName = "",
                                                             const std::string &attributeValue = "");
  } // namespace structuredData
} // namespace cvn

#endif
