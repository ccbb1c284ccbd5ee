#ifndef cvnMetaProperty_h
#define cvnMetaProperty_h

#include <ostream>
#include <typeinfo>

#include "itkArray.h"
#include "itkOptimizerParameters.h"

#include "cvnMetaPropertyAccessInterface.h"
#include "cvnMetaPropertyBase.h"

namespace cvn
{
  namespace core
  {
    namespace detail
    {
      /** Copies a value into a property's own storage. Vectors are copied
       *  element by element into storage the property owns (resized first when
       *  the lengths differ); the parameters' helper of the source is not
       *  taken over. */
      template <typename TValue>
      void copyMetaPropertyValue(TValue &target, const TValue &source)
      {
        target = source;
      }

      template <typename TElement>
      void copyMetaPropertyVector(::itk::Array<TElement> &target, const ::itk::Array<TElement> &source)
      {
        if (&target == &source)
          return;
        if (target.Size() != source.Size())
          target.SetSize(source.Size());
        for (unsigned int i = 0; i < source.Size(); ++i)
          target[i] = source[i];
      }

      inline void copyMetaPropertyValue(::itk::Array<double> &target, const ::itk::Array<double> &source)
      {
        copyMetaPropertyVector(target, source);
      }

      inline void copyMetaPropertyValue(::itk::OptimizerParameters<double> &target,
                                        const ::itk::OptimizerParameters<double> &source)
      {
        copyMetaPropertyVector<double>(target, source);
      }

      template <typename TValue>
      void printMetaPropertyValue(std::ostream &os, const TValue &value)
      {
        os << value;
      }

      inline void printMetaPropertyValue(std::ostream &os, const ::itk::OptimizerParameters<double> &value)
      {
        os << static_cast<const ::itk::Array<double> &>(value);
      }
    } // namespace detail

    /** A reference-counted property holding one value of type TValue (by value;
     *  vectors are deep copies). New always constructs directly. */
    template <typename TValue>
    class MetaProperty : public MetaPropertyBase, public MetaPropertyAccessInterface<TValue>
    {
    public:
      using Self = MetaProperty<TValue>;
      using Superclass = MetaPropertyBase;
      using Pointer = ::itk::SmartPointer<Self>;
      using ConstPointer = ::itk::SmartPointer<const Self>;
      using ValueType = TValue;

      itkTypeMacro(MetaProperty, MetaPropertyBase);

      static Pointer New(const ValueType &value)
      {
        Pointer property = new Self(value);
        property->UnRegister();
        return property;
      }

      /** A new property holding a copy of the current value. */
      ::itk::LightObject::Pointer CreateAnother() const override { return New(m_Value).GetPointer(); }

      const ValueType &getValue() const override { return m_Value; }
      void setValue(const ValueType &value) override { detail::copyMetaPropertyValue(m_Value, value); }

      const char *getMetaPropertyTypeName() const override { return typeid(ValueType).name(); }
      const std::type_info &getMetaPropertyTypeInfo() const override { return typeid(ValueType); }

    protected:
      explicit MetaProperty(const ValueType &value) { detail::copyMetaPropertyValue(m_Value, value); }
      ~MetaProperty() override = default;

      /** Two lines, without the base's output: the type, then the value. */
      void PrintSelf(std::ostream &os, ::itk::Indent indent) const override
      {
        os << indent << "MetaProperty [" << getMetaPropertyTypeName() << "]: " << std::endl;
        os << indent.GetNextIndent();
        detail::printMetaPropertyValue(os, m_Value);
        os << std::endl;
      }

      ::itk::LightObject::Pointer InternalClone() const override { return New(m_Value).GetPointer(); }

    private:
      ValueType m_Value{};

      MetaProperty(const Self &) = delete;
      void operator=(const Self &) = delete;
    };
  } // namespace core
} // namespace cvn

#endif
