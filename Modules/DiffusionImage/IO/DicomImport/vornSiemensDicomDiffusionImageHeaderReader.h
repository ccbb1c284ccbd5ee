#ifndef vornSiemensDicomDiffusionImageHeaderReader_h
#define vornSiemensDicomDiffusionImageHeaderReader_h

#include "vornDicomDiffusionImageHeaderReader.h"

namespace vorn
{
  /** Legacy reader of classic Siemens series: the diffusion values of each
   *  volume's first file from its CSA block, or else from the private elements
   *  (0019,100C) and (0019,100E); the record keeps those of the last volume. */
  class SiemensDicomDiffusionImageHeaderReader : public DicomDiffusionImageHeaderReader
  {
  public:
    using Self = SiemensDicomDiffusionImageHeaderReader;
    using Superclass = DicomDiffusionImageHeaderReader;
    using Pointer = itk::SmartPointer<Self>;
    using ConstPointer = itk::SmartPointer<const Self>;

    itkFactorylessNewMacro(Self);
    itkTypeMacro(SiemensDicomDiffusionImageHeaderReader, DicomDiffusionImageHeaderReader);

    std::vector<std::string> GetClassHierarchy() const override;

    void Update() override;

    /** Appends the values of the first element of that name at or after start
     *  and returns their number; 0 when no such element follows. Throws
     *  vorn::Exception for a damaged element. */
    int ExtractSiemensDiffusionInformation(std::string tagString,
                                           std::string nameString,
                                           std::vector<double> &valueArray,
                                           int startPos);

    /** Tries the elements of that name in turn until one holds three values;
     *  the values of every element tried are appended. Returns the last count. */
    int ExtractSiemensDiffusionGradientInformation(std::string tagString,
                                                   std::string nameString,
                                                   std::vector<double> &valueArray);

  protected:
    SiemensDicomDiffusionImageHeaderReader();
    ~SiemensDicomDiffusionImageHeaderReader() override;

  private:
    SiemensDicomDiffusionImageHeaderReader(const Self &) = delete;
    void operator=(const Self &) = delete;
  };
} // namespace vorn

#endif
