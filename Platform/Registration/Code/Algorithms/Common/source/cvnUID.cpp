/*
 * Identifies an algorithm by namespace, name, version and build tag, which are stored on creation
 * and joined by toStr().
 */
#include "cvnUID.h"

namespace cvn
{
  namespace algorithm
  {
    UID::Pointer UID::New(const std::string &ns,
                          const std::string &name,
                          const std::string &version,
                          const std::string &buildTag)
    {
      // The raw object already counts one reference and the smart pointer adds a second.
      // UnRegister() removes the surplus, so the object dies with its last pointer.
      Pointer uid = new UID(ns, name, version, buildTag);
      uid->UnRegister();
      return uid;
    }

    UID::UID(const std::string &ns, const std::string &name, const std::string &version, const std::string &buildTag)
      : m_Namespace(ns), m_Name(name), m_Version(version), m_BuildTag(buildTag)
    {
    }

    UID::~UID() = default;

    std::string UID::toStr() const { return m_Namespace + "::" + m_Name + "::" + m_Version + "::" + m_BuildTag; }

    void UID::PrintSelf(std::ostream &os, ::itk::Indent indent) const
    {
      Superclass::PrintSelf(os, indent);
      os << indent << "UID: " << toStr() << std::endl;
    }
  } // namespace algorithm
} // namespace cvn
