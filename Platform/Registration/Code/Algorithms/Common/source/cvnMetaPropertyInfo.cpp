/*
 * Describes one property of an algorithm: its name, its type and whether it may be read or
 * written. The values are handed over once, in New(), and printed by PrintSelf().
 */
#include "cvnMetaPropertyInfo.h"

namespace cvn
{
  namespace algorithm
  {
    MetaPropertyInfo::Pointer MetaPropertyInfo::New(const std::string &name,
                                                    const std::type_info &typeInfo,
                                                    bool isReadable,
                                                    bool isWritable)
    {
      Pointer info = new MetaPropertyInfo(name, typeInfo, isReadable, isWritable);
      // A new ITK object starts with a reference count of 1 and the smart pointer raises it to 2.
      // Dropping one leaves the pointer as the sole owner; without this the object would never be
      // freed.
      info->UnRegister();
      return info;
    }

    MetaPropertyInfo::MetaPropertyInfo(const std::string &name,
                                       const std::type_info &typeInfo,
                                       bool isReadable,
                                       bool isWritable)
      : m_Name(name), m_TypeInfo(typeInfo), m_IsReadable(isReadable), m_IsWritable(isWritable)
    {
    }

    MetaPropertyInfo::~MetaPropertyInfo() = default;

    void MetaPropertyInfo::PrintSelf(std::ostream &os, ::itk::Indent indent) const
    {
      Superclass::PrintSelf(os, indent);
      os << indent << "Name: " << m_Name << std::endl;
      os << indent << "Type: " << m_TypeInfo.name() << std::endl;
      os << indent << "Readable: " << m_IsReadable << std::endl;
      os << indent << "Writable: " << m_IsWritable << std::endl;
    }
  } // namespace algorithm
} // namespace cvn
