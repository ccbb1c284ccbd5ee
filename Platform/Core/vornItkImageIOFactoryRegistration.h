#ifndef vornItkImageIOFactoryRegistration_h
#define vornItkImageIOFactoryRegistration_h

namespace vorn
{
  /** Registers ITK's NRRD, NIfTI, Bruker and MetaImage image IO factories
   *  with ITK's object factory, once per process, and the toolkit's checked
   *  MetaImage IO (CheckedMetaImageIO) in place of ITK's own: every
   *  itk::MetaImageIO::New() makes one. libVornCore does this when it loads,
   *  so every target linked with it can run itk::ImageFileReader and
   *  itk::ImageFileWriter on those formats; calling it again does nothing.
   *  ITK's DICOM (GDCM) image IO is registered by libVornDICOM when it loads:
   *  the DICOM toolkits take longer to load than most programs run. */
  void RegisterItkImageIOFactories();
} // namespace vorn

#endif
