#ifndef vornItkImageIOFactoryRegistration_h
#define vornItkImageIOFactoryRegistration_h

namespace vorn
{
  /** Registers ITK's NRRD, NIfTI, GDCM, Bruker and MetaImage image IO factories
   *  with ITK's object factory, once per process. libVornCore does this when it
   *  loads, so every target linked with it can run itk::ImageFileReader and
   *  itk::ImageFileWriter on those formats; calling it again does nothing. */
  void RegisterItkImageIOFactories();
} // namespace vorn

#endif
