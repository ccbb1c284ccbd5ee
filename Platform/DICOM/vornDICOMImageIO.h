#ifndef vornDICOMImageIO_h
#define vornDICOMImageIO_h

#include <itkGDCMImageIO.h>
#include <itkObjectFactoryBase.h>

#include <memory>
#include <string>

namespace vorn
{
  /** ITK's DICOM image IO that asks the DICOM library's preconditions
   *  (DICOMReadPreconditions) of a file before the library reads it: a file
   *  that breaks one is refused with the reason, naming the file, the element
   *  and the rule, where ITK's IO would end the process. CanReadFile is false
   *  for a file that is no sound DICOM file, and true for a DICOM file whose
   *  image the preconditions refuse, so that its reading says why. The
   *  verdict on a file is kept while the file is unchanged. */
  class DICOMImageIO : public itk::GDCMImageIO
  {
  public:
    ITK_DISALLOW_COPY_AND_MOVE(DICOMImageIO);
    using Self = DICOMImageIO;
    using Superclass = itk::GDCMImageIO;
    using Pointer = itk::SmartPointer<Self>;
    itkNewMacro(Self);
    itkTypeMacro(DICOMImageIO, GDCMImageIO);

    bool CanReadFile(const char *path) override;
    void ReadImageInformation() override;
    void Read(void *buffer) override;

  protected:
    DICOMImageIO();
    ~DICOMImageIO() override;

    /** Throws vorn::Exception naming the rule where the file given to the IO
     *  breaks a precondition. */
    void RequirePreconditions();

  private:
    struct Verdict;
    /** The preconditions' verdict on the file at path, taken once while the
     *  file is unchanged. */
    const Verdict &VerdictOn(const std::string &path);

    std::unique_ptr<Verdict> m_Verdict;
  };

  /** Creates DICOMImageIO for ITK's readers that pick their IO by the file. */
  class DICOMImageIOFactory : public itk::ObjectFactoryBase
  {
  public:
    ITK_DISALLOW_COPY_AND_MOVE(DICOMImageIOFactory);
    using Self = DICOMImageIOFactory;
    using Superclass = itk::ObjectFactoryBase;
    using Pointer = itk::SmartPointer<Self>;
    itkFactorylessNewMacro(Self);
    itkTypeMacro(DICOMImageIOFactory, itk::ObjectFactoryBase);

    const char *GetITKSourceVersion() const override;
    const char *GetDescription() const override;

    /** Registers one factory with ITK, once per process. */
    static void RegisterOneFactory();

  protected:
    DICOMImageIOFactory();
    ~DICOMImageIOFactory() override;
  };
} // namespace vorn

#endif
