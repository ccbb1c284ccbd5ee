#ifndef vornPropertyList_h
#define vornPropertyList_h

#include "vornBaseProperty.h"

#include <map>
#include <string>

namespace vorn
{
  /** Properties by key, iterated in key order.
   *
   *  Two ways to put a property in:
   *  - ReplaceProperty(key, p): p itself is stored under the key.
   *  - SetProperty(key, p): when the key holds a property of the same class,
   *    p's value is assigned into that stored object (which stays the one in
   *    the list, so others holding it see the new value); otherwise p itself
   *    is stored, as with ReplaceProperty.
   *  A null property removes the key in both cases. */
  class PropertyList : public itk::Object
  {
  public:
    vornClassMacroItkParent(PropertyList, itk::Object);
    itkFactorylessNewMacro(Self);
    itkCloneMacro(Self);

    using PropertyMap = std::map<std::string, BaseProperty::Pointer>;

    BaseProperty *GetProperty(const std::string &key) const;
    void SetProperty(const std::string &key, BaseProperty *property);
    void ReplaceProperty(const std::string &key, BaseProperty *property);
    /** Returns whether the key was there. */
    bool RemoveProperty(const std::string &key);
    void Clear();

    /** All properties, in key order. */
    const PropertyMap *GetMap() const { return &m_Properties; }
    bool IsEmpty() const { return m_Properties.empty(); }

    // Typed access. A getter returns true and fills `value` when the key holds
    // a property of that type; otherwise it returns false and leaves `value` alone.
    void SetBoolProperty(const std::string &key, bool value);
    void SetIntProperty(const std::string &key, int value);
    void SetUIntProperty(const std::string &key, unsigned int value);
    void SetFloatProperty(const std::string &key, float value);
    void SetDoubleProperty(const std::string &key, double value);
    void SetStringProperty(const std::string &key, const std::string &value);
    bool GetBoolProperty(const std::string &key, bool &value) const;
    bool GetIntProperty(const std::string &key, int &value) const;
    bool GetUIntProperty(const std::string &key, unsigned int &value) const;
    bool GetFloatProperty(const std::string &key, float &value) const;
    bool GetDoubleProperty(const std::string &key, double &value) const;
    bool GetStringProperty(const std::string &key, std::string &value) const;

    /** The latest modification of the list or of any property in it. */
    itk::ModifiedTimeType GetMTime() const override;

  protected:
    PropertyList();
    ~PropertyList() override;
    /** Each property is cloned. */
    itk::LightObject::Pointer InternalClone() const override;
    void PrintSelf(std::ostream &os, itk::Indent indent) const override;

  private:
    PropertyMap m_Properties;
  };
} // namespace vorn

#endif
