/*
 * Describes one algorithm property in a reference-counted object whose data is fixed at
 * construction, so that one description can be shared by several holders without being changed
 * under them.
 */
#ifndef cvnMetaPropertyInfo_h
#define cvnMetaPropertyInfo_h

#include <string>
#include <typeinfo>

#include "itkLightObject.h"
#include "itkObjectFactory.h"

namespace cvn
{
  namespace algorithm
  {
    /** Description of one published algorithm property: name, value type and
     *  access. */
    class MetaPropertyInfo : public ::itk::LightObject
    {
    public:
      using Self = MetaPropertyInfo;
      using Superclass = ::itk::LightObject;
      using Pointer = ::itk::SmartPointer<Self>;
      using ConstPointer = ::itk::SmartPointer<const Self>;

      itkTypeMacro(MetaPropertyInfo, ::itk::LightObject);

      static Pointer New(const std::string &name, const std::type_info &typeInfo, bool isReadable, bool isWritable);

      const std::string &getName() const { return m_Name; }
      const std::type_info &getTypeInfo() const { return m_TypeInfo; }
      // The text of type_info::name() depends on the compiler and may be mangled, so it suits
      // messages; compare types through getTypeInfo().
      const char *getTypeName() const { return m_TypeInfo.name(); }
      bool isReadable() const { return m_IsReadable; }
      bool isWritable() const { return m_IsWritable; }

    protected:
      MetaPropertyInfo(const std::string &name, const std::type_info &typeInfo, bool isReadable, bool isWritable);
      ~MetaPropertyInfo() override;

      void PrintSelf(std::ostream &os, ::itk::Indent indent) const override;

    private:
      const std::string m_Name;
      // A reference is enough here: type_info cannot be copied, and the object that typeid yields
      // lives until the program ends.
      const std::type_info &m_TypeInfo;
      const bool m_IsReadable;
      const bool m_IsWritable;

      MetaPropertyInfo(const Self &) = delete;
      void operator=(const Self &) = delete;
    };
  } // namespace algorithm
} // namespace cvn

#endif
