#ifndef vornDiffusionHeaderPhilipsDICOMFileReader_h
#define vornDiffusionHeaderPhilipsDICOMFileReader_h

#include "vornDiffusionHeaderDICOMFileReader.h"

namespace vorn
{
  /** Reads the b-value Philips stores as a float in (2001,1003) and the
   *  standard Diffusion Gradient Orientation (0018,9089). */
  class DiffusionHeaderPhilipsDICOMFileReader : public DiffusionHeaderDICOMFileReader
  {
  public:
    using Self = DiffusionHeaderPhilipsDICOMFileReader;
    using Superclass = DiffusionHeaderDICOMFileReader;
    using Pointer = itk::SmartPointer<Self>;
    using ConstPointer = itk::SmartPointer<const Self>;

    itkNewMacro(Self);
    itkTypeMacro(DiffusionHeaderPhilipsDICOMFileReader, DiffusionHeaderDICOMFileReader);

    std::vector<std::string> GetClassHierarchy() const override;

    /** Appends one record and returns true when the file has a b-value;
     *  otherwise warns, appends nothing and returns false. */
    bool ReadDiffusionHeader(std::string filename) override;
    bool ReadDiffusionHeaderOf(const std::string &filename, const gdcm::DataSet &dataset) override;

  protected:
    DiffusionHeaderPhilipsDICOMFileReader();
    ~DiffusionHeaderPhilipsDICOMFileReader() override;

  private:
    DiffusionHeaderPhilipsDICOMFileReader(const Self &) = delete;
    void operator=(const Self &) = delete;
  };
} // namespace vorn

#endif
