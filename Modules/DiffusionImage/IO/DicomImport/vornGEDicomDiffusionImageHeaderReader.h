#ifndef vornGEDicomDiffusionImageHeaderReader_h
#define vornGEDicomDiffusionImageHeaderReader_h

#include "vornDicomDiffusionImageHeaderReader.h"

namespace vorn
{
  /** Legacy reader of GE series: the b-value (0043,1039) and direction (0019,10BB..BD)
   *  of each volume's first file; the record keeps those of the last volume. */
  class GEDicomDiffusionImageHeaderReader : public DicomDiffusionImageHeaderReader
  {
  public:
    using Self = GEDicomDiffusionImageHeaderReader;
    using Superclass = DicomDiffusionImageHeaderReader;
    using Pointer = itk::SmartPointer<Self>;
    using ConstPointer = itk::SmartPointer<const Self>;

    itkFactorylessNewMacro(Self);
    itkTypeMacro(GEDicomDiffusionImageHeaderReader, DicomDiffusionImageHeaderReader);

    std::vector<std::string> GetClassHierarchy() const override;

    void Update() override;

  protected:
    GEDicomDiffusionImageHeaderReader();
    ~GEDicomDiffusionImageHeaderReader() override;

  private:
    GEDicomDiffusionImageHeaderReader(const Self &) = delete;
    void operator=(const Self &) = delete;
  };
} // namespace vorn

#endif
