#ifndef cvnMetaPropertyAccessInterface_h
#define cvnMetaPropertyAccessInterface_h

namespace cvn
{
  namespace core
  {
    /** Typed access to the value of a property. */
    template <typename TValue>
    class MetaPropertyAccessInterface
    {
    public:
      using ValueType = TValue;

      virtual const ValueType &getValue() const = 0;
      virtual void setValue(const ValueType &value) = 0;

      virtual ~MetaPropertyAccessInterface() = default;
    };
  } // namespace core
} // namespace cvn

#endif
