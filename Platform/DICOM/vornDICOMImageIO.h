#ifndef vornDICOMImageIO_h
#define vornDICOMImageIO_h

#include <itkGDCMImageIO.h>
#include <itkObjectFactoryBase.h>

#include <cstddef>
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
   *  verdict on a file is kept while the file is unchanged. A header whose
   *  spacing, position or orientation is not finite or has no inverse is
   *  refused as soon as it is read (ITK's readers build the index-to-world
   *  matrix right afterwards, and its numerics end the process on such a
   *  matrix; GDCM puts defaults in place of values it cannot read and says so
   *  only on the console, so the elements as the file gives them are checked
   *  too), and pixels the codec cannot decode are refused naming the file and
   *  its transfer syntax. */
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

    /** Whether the text of a geometry element is count finite numbers: 2 for
     *  a spacing (both > 0), 3 for a position, 6 for an orientation (its two
     *  axes neither zero nor parallel). */
    static bool UsableGeometry(const std::string &text, std::size_t count);

  protected:
    DICOMImageIO();
    ~DICOMImageIO() override;

    /** Throws vorn::Exception naming the rule where the file given to the IO
     *  breaks a precondition. */
    void RequirePreconditions();

    /** An element the file holds (key "gggg|eeee") must be count usable
     *  numbers (UsableGeometry); otherwise vorn::Exception naming it. */
    void CheckGeometryElement(const char *key, const char *name, std::size_t count) const;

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
