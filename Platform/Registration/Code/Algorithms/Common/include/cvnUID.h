/*
 * Identifies an algorithm by four strings that are set once at construction and can only be read
 * afterwards, so one reference-counted instance can be shared by many holders.
 */
#ifndef cvnUID_h
#define cvnUID_h

#include <string>

#include "itkLightObject.h"
#include "itkObjectFactory.h"

namespace cvn
{
  namespace algorithm
  {
    /** Immutable identifier of an algorithm: namespace, name, version and build
     *  tag. */
    class UID : public ::itk::LightObject
    {
    public:
      using Self = UID;
      using Superclass = ::itk::LightObject;
      using Pointer = ::itk::SmartPointer<Self>;
      using ConstPointer = ::itk::SmartPointer<const Self>;

      itkTypeMacro(UID, ::itk::LightObject);

      // Takes all four parts at once, since there are no setters to supply one later.
      static Pointer New(const std::string &ns,
                         const std::string &name,
                         const std::string &version,
                         const std::string &buildTag);

      // The getters return references into this object, so a caller must keep the UID alive while
      // using them or copy the string.
      const std::string &getNamespace() const { return m_Namespace; }
      const std::string &getName() const { return m_Name; }
      const std::string &getVersion() const { return m_Version; }
      const std::string &getBuildTag() const { return m_BuildTag; }

      /** The four parts joined by "::": namespace::name::version::buildTag,
       *  for example "org.vorn::MultiModal.rigid.default::1.0.0::<build tag>". */
      std::string toStr() const;

    protected:
      UID(const std::string &ns, const std::string &name, const std::string &version, const std::string &buildTag);
      ~UID() override;

      void PrintSelf(std::ostream &os, ::itk::Indent indent) const override;

    private:
      // The const members enforce the immutability even inside the class, so a different
      // identifier needs a new object.
      const std::string m_Namespace;
      const std::string m_Name;
      const std::string m_Version;
      const std::string m_BuildTag;

      UID(const Self &) = delete;
      void operator=(const Self &) = delete;
    };
  } // namespace algorithm
} // namespace cvn

#endif
