#include "vornItkImageIOFactoryRegistration.h"

#include "vornCheckedMetaImageIO.h"

#include <itkBruker2dseqImageIOFactory.h>
#include <itkMetaImageIOFactory.h>
#include <itkNiftiImageIOFactory.h>
#include <itkNrrdImageIOFactory.h>
#include <itkObjectFactoryBase.h>
#include <itkVersion.h>

#include <mutex>

namespace
{
  /** Makes every itk::MetaImageIO::New() (ITK's image IO factory, the
   *  toolkit's readers and writers alike) a vorn::CheckedMetaImageIO. */
  class CheckedMetaImageIOOverride : public itk::ObjectFactoryBase
  {
  public:
    using Self = CheckedMetaImageIOOverride;
    using Pointer = itk::SmartPointer<Self>;
    itkFactorylessNewMacro(Self);
    itkTypeMacro(CheckedMetaImageIOOverride, itk::ObjectFactoryBase);

    const char *GetITKSourceVersion() const override { return ITK_SOURCE_VERSION; }
    const char *GetDescription() const override { return "MetaImage IO whose reads are checked"; }

  protected:
    CheckedMetaImageIOOverride()
    {
      RegisterOverride(typeid(itk::MetaImageIO).name(),
                       typeid(vorn::CheckedMetaImageIO).name(),
                       "MetaImage IO whose reads are checked",
                       true,
                       itk::CreateObjectFunction<vorn::CheckedMetaImageIO>::New());
    }
  };
} // namespace

void vorn::RegisterItkImageIOFactories()
{
  static std::once_flag once;
  std::call_once(once, [] {
    itk::ObjectFactoryBase::RegisterFactory(CheckedMetaImageIOOverride::New(),
                                            itk::ObjectFactoryBase::InsertionPositionEnum::INSERT_AT_FRONT);
    itk::NrrdImageIOFactory::RegisterOneFactory();
    itk::NiftiImageIOFactory::RegisterOneFactory();
    itk::Bruker2dseqImageIOFactory::RegisterOneFactory();
    itk::MetaImageIOFactory::RegisterOneFactory();
  });
}

namespace
{
  // Targets of this project are not built with ITK's generated factory
  // registration, so the library that everything links does it on load.
  const bool registeredOnLoad = (vorn::RegisterItkImageIOFactories(), true);
} // namespace
