#ifndef vornClassicDICOMSeriesReader_h
#define vornClassicDICOMSeriesReader_h

#include "vornThreeDnTDICOMSeriesReader.h"

namespace vorn
{
  /** The series reader of classic single-frame and multi-frame DICOM series,
   *  the base of readers that know a kind of series and load it. */
  class ClassicDICOMSeriesReader : public ThreeDnTDICOMSeriesReader
  {
  public:
    using Self = ClassicDICOMSeriesReader;
    using Superclass = ThreeDnTDICOMSeriesReader;
    using Pointer = itk::SmartPointer<Self>;
    using ConstPointer = itk::SmartPointer<const Self>;

    itkNewMacro(Self);
    itkTypeMacro(ClassicDICOMSeriesReader, ThreeDnTDICOMSeriesReader);

    /** "ClassicDICOMSeriesReader", "DICOMITKSeriesGDCMReader", "DICOMFileReader". */
    std::vector<std::string> GetClassHierarchy() const override;

  protected:
    ClassicDICOMSeriesReader();
    ClassicDICOMSeriesReader(const Self &other);
    ~ClassicDICOMSeriesReader() override;

  private:
    void operator=(const Self &) = delete;
  };
} // namespace vorn

#endif
