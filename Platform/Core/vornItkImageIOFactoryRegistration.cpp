#include "vornItkImageIOFactoryRegistration.h"

#include <itkBruker2dseqImageIOFactory.h>
#include <itkMetaImageIOFactory.h>
#include <itkNiftiImageIOFactory.h>
#include <itkNrrdImageIOFactory.h>

#include <mutex>

void vorn::RegisterItkImageIOFactories()
{
  static std::once_flag once;
  std::call_once(once, [] {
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
