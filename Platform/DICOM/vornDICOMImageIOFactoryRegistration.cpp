#include "vornDICOMImageIO.h"

namespace
{
  // ITK's DICOM image IO comes with this library rather than with the core,
  // so that only programs that handle DICOM load the DICOM toolkits; ITK's
  // readers that pick their IO by the file get the one that checks the DICOM
  // library's preconditions first.
  const bool registeredOnLoad = (vorn::DICOMImageIOFactory::RegisterOneFactory(), true);
} // namespace
