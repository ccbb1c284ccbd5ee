#ifndef cvnMetaPropertyAccessor_h
#define cvnMetaPropertyAccessor_h

#include "cvnMetaPropertyAccessInterface.h"
#include "cvnMetaPropertyBase.h"

namespace cvn
{
  namespace core
  {
    /** Takes a typed value out of a type-erased property. */
    template <typename TValue>
    class MetaPropertyAccessor
    {
    public:
      using ValueType = TValue;

      /** True and value set when property holds exactly a TValue (decided by a
       *  cross-cast, without any conversion); false and value untouched when the
       *  property is null or of another type. */
      static bool unwrapPropertyValue(const MetaPropertyBase *property, ValueType &value)
      {
        if (!property)
          return false;
        const auto *access = dynamic_cast<const MetaPropertyAccessInterface<ValueType> *>(property);
        if (!access)
          return false;
        value = access->getValue();
        return true;
      }
    };
  } // namespace core
} // namespace cvn

#endif
