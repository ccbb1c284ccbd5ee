/*
 * Lets settings of different value types be held and counted through one base pointer; the typed
 * subclass answers the type queries, and MetaPropertyAccessor gets the value back by a cross-cast.
 */
#ifndef cvnMetaPropertyBase_h
#define cvnMetaPropertyBase_h

#include <string>
#include <typeinfo>

#include "itkLightObject.h"

namespace cvn
{
  namespace core
  {
    /** Type-erased, reference-counted carrier of one setting value. The typed
     *  form is MetaProperty<T>. */
    class MetaPropertyBase : public ::itk::LightObject
    {
    public:
      using Self = MetaPropertyBase;
      using Superclass = ::itk::LightObject;
      using Pointer = ::itk::SmartPointer<Self>;
      using ConstPointer = ::itk::SmartPointer<const Self>;

      itkTypeMacro(MetaPropertyBase, ::itk::LightObject);

      // MetaProperty takes this text from typeid, so its spelling depends on the compiler.
      virtual const char *getMetaPropertyTypeName() const = 0;
      virtual const std::type_info &getMetaPropertyTypeInfo() const = 0;

    protected:
      MetaPropertyBase();
      // Protected, so holders release their reference instead of calling delete.
      ~MetaPropertyBase() override;

    private:
      MetaPropertyBase(const Self &) = delete;
      void operator=(const Self &) = delete;
    };
  } // namespace core
} // namespace cvn

#endif
