#ifndef vornSiemensMosaicDicomDiffusionImageHeaderReader_h
#define vornSiemensMosaicDicomDiffusionImageHeaderReader_h

#include "vornDicomDiffusionImageHeaderReader.h"

namespace vorn
{
  /** Legacy reader of Siemens mosaic series, one volume per file: the slice
   *  count and slice order from the first file's CSA block, the diffusion
   *  values of each file; the record keeps those of the last file. */
  class SiemensMosaicDicomDiffusionImageHeaderReader : public DicomDiffusionImageHeaderReader
  {
  public:
    using Self = SiemensMosaicDicomDiffusionImageHeaderReader;
    using Superclass = DicomDiffusionImageHeaderReader;
    using Pointer = itk::SmartPointer<Self>;
    using ConstPointer = itk::SmartPointer<const Self>;

    itkFactorylessNewMacro(Self);
    itkTypeMacro(SiemensMosaicDicomDiffusionImageHeaderReader, DicomDiffusionImageHeaderReader);

    std::vector<std::string> GetClassHierarchy() const override;

    void Update() override;

    /** The values of the first element of that name; their number. */
    int
    ExtractSiemensDiffusionInformation(std::string tagString, std::string nameString, std::vector<double> &valueArray);

  protected:
    SiemensMosaicDicomDiffusionImageHeaderReader();
    ~SiemensMosaicDicomDiffusionImageHeaderReader() override;

  private:
    SiemensMosaicDicomDiffusionImageHeaderReader(const Self &) = delete;
    void operator=(const Self &) = delete;
  };
} // namespace vorn

#endif
