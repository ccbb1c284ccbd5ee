#ifndef vornDiffusionHeaderStandardDICOMFileReader_h
#define vornDiffusionHeaderStandardDICOMFileReader_h

#include "vornDiffusionHeaderDICOMFileReader.h"

namespace vorn
{
  /** Reads the diffusion information of a maker without a header reader of
   *  its own from the standard elements alone: Diffusion b-value
   *  (0018,9087) and Diffusion Gradient Orientation (0018,9089), in patient
   *  coordinates. */
  class DiffusionHeaderStandardDICOMFileReader : public DiffusionHeaderDICOMFileReader
  {
  public:
    using Self = DiffusionHeaderStandardDICOMFileReader;
    using Superclass = DiffusionHeaderDICOMFileReader;
    using Pointer = itk::SmartPointer<Self>;
    using ConstPointer = itk::SmartPointer<const Self>;

    itkNewMacro(Self);
    itkTypeMacro(DiffusionHeaderStandardDICOMFileReader, DiffusionHeaderDICOMFileReader);

    std::vector<std::string> GetClassHierarchy() const override;

    /** Appends one record and returns true when the file's standard elements
     *  give a b-value; otherwise appends nothing and returns false. */
    bool ReadDiffusionHeader(std::string filename) override;
    bool ReadDiffusionHeaderOf(const std::string &filename, const gdcm::DataSet &dataset) override;

  protected:
    DiffusionHeaderStandardDICOMFileReader();
    ~DiffusionHeaderStandardDICOMFileReader() override;

  private:
    DiffusionHeaderStandardDICOMFileReader(const Self &) = delete;
    void operator=(const Self &) = delete;
  };
} // namespace vorn

#endif
