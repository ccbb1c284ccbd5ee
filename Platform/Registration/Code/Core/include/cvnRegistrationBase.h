#ifndef cvnRegistrationBase_h
#define cvnRegistrationBase_h

#include <map>
#include <string>

#include "itkObject.h"

namespace cvn
{
  namespace core
  {
    /** Base of the registration objects: an ITK object with a dictionary of
     *  tags (for example "AlgorithmUID"). */
    class RegistrationBase : public ::itk::Object
    {
    public:
      using Self = RegistrationBase;
      using Superclass = ::itk::Object;
      using Pointer = ::itk::SmartPointer<Self>;
      using ConstPointer = ::itk::SmartPointer<const Self>;
      using TagMapType = std::map<std::string, std::string>;

      itkTypeMacro(RegistrationBase, ::itk::Object);

      virtual void setTagValues(const TagMapType &tags);
      virtual const TagMapType &getTagValues() const;

    protected:
      RegistrationBase();
      ~RegistrationBase() override;

      void PrintSelf(std::ostream &os, ::itk::Indent indent) const override;

    private:
      TagMapType m_Tags;

      RegistrationBase(const Self &) = delete;
      void operator=(const Self &) = delete;
    };
  } // namespace core
} // namespace cvn

#endif
