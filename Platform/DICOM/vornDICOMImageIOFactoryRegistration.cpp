#include <itkGDCMImageIOFactory.h>

namespace
{
  // ITK's DICOM image IO comes with this library rather than with the core,
  // so that only programs that handle DICOM load the DICOM toolkits.
  const bool registeredOnLoad = (itk::GDCMImageIOFactory::RegisterOneFactory(), true);
} // namespace
