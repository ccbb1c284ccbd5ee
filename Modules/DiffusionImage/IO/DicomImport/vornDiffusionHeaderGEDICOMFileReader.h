#ifndef vornDiffusionHeaderGEDICOMFileReader_h
#define vornDiffusionHeaderGEDICOMFileReader_h

#include "vornDiffusionHeaderDICOMFileReader.h"

namespace vorn
{
  /** Reads the b-value (0043,1039) and the gradient direction (0019,10BB),
   *  (0019,10BC), (0019,10BD) that GE writes as text into private elements. */
  class DiffusionHeaderGEDICOMFileReader : public DiffusionHeaderDICOMFileReader
  {
  public:
    using Self = DiffusionHeaderGEDICOMFileReader;
    using Superclass = DiffusionHeaderDICOMFileReader;
    using Pointer = itk::SmartPointer<Self>;
    using ConstPointer = itk::SmartPointer<const Self>;

    itkNewMacro(Self);
    itkTypeMacro(DiffusionHeaderGEDICOMFileReader, DiffusionHeaderDICOMFileReader);

    std::vector<std::string> GetClassHierarchy() const override;

    /** Appends one record and returns true when all four elements are present;
     *  otherwise appends nothing and returns false. */
    bool ReadDiffusionHeader(std::string filename) override;
    bool ReadDiffusionHeaderOf(const std::string &filename, const gdcm::DataSet &dataset) override;

    /** GE's private gradient elements are taken as GE describes them: in the
     *  frame of the prescribed image (along its row, column and slice-normal
     *  axes), not the magnet's, so the image rotation turns them into patient
     *  directions. */
    bool GradientsAlongImageAxes() const override { return true; }

  protected:
    DiffusionHeaderGEDICOMFileReader();
    ~DiffusionHeaderGEDICOMFileReader() override;

  private:
    DiffusionHeaderGEDICOMFileReader(const Self &) = delete;
    void operator=(const Self &) = delete;
  };
} // namespace vorn

#endif
