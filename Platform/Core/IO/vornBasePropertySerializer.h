#ifndef vornBasePropertySerializer_h
#define vornBasePropertySerializer_h

#include "vornBaseProperty.h"

#include <itkObject.h>

namespace tinyxml2
{
  class XMLDocument;
  class XMLElement;
} // namespace tinyxml2

namespace vorn
{
  /** Base of the scene serializers of properties: a property as an XML
   *  element and back. A scene writer creates the serializer of a property
   *  class by name, the class name followed by "Serializer"
   *  ("BValueMapPropertySerializer"), through ITK's object factory (register
   *  one with VORN_REGISTER_SERIALIZER). */
  class BasePropertySerializer : public itk::Object
  {
  public:
    vornClassMacroItkParent(BasePropertySerializer, itk::Object);

    /** The property to write; the serializer holds a reference. */
    void SetProperty(const BaseProperty *property);
    const BaseProperty *GetProperty() const { return m_Property; }

    /** Creates the element of the property in the document and returns it
     *  (the caller inserts it), or null when there is nothing to write. Base:
     *  null. */
    virtual tinyxml2::XMLElement *Serialize(tinyxml2::XMLDocument &document);

    /** A new property read from the element, or null. Base: null. */
    virtual BaseProperty::Pointer Deserialize(const tinyxml2::XMLElement *element);

  protected:
    BasePropertySerializer();
    ~BasePropertySerializer() override;

  private:
    BaseProperty::ConstPointer m_Property;
  };
} // namespace vorn

#endif
