#ifndef vornDiffusionHeaderDICOMFileReader_h
#define vornDiffusionHeaderDICOMFileReader_h

#include "vornDiffusionImageDICOMHeaderInformation.h"

#include <gdcmDataSet.h>
#include <gdcmTag.h>
#include <itkLightObject.h>
#include <itkObjectFactory.h>

#include <cstddef>
#include <string>
#include <vector>

namespace vorn
{
  /** Base of the vendor diffusion-header readers. A reader serves one series
   *  output: it is handed one file of every volume, in volume order, and
   *  collects one record per volume it could read. */
  class DiffusionHeaderDICOMFileReader : public itk::LightObject
  {
  public:
    using Self = DiffusionHeaderDICOMFileReader;
    using Superclass = itk::LightObject;
    using Pointer = itk::SmartPointer<Self>;
    using ConstPointer = itk::SmartPointer<const Self>;
    using HeaderInformationList = std::vector<DiffusionImageDICOMHeaderInformation>;

    itkTypeMacro(DiffusionHeaderDICOMFileReader, itk::LightObject);

    /** The class's name followed by those of its bases. */
    virtual std::vector<std::string> GetClassHierarchy() const;

    /** Reads the diffusion information of one file and appends its record.
     *  True when the file's record was taken; each vendor says more. */
    virtual bool ReadDiffusionHeader(std::string filename);

    /** The same from the data set of the file, already read whole by GDCM's
     *  reader: the file is not read again (the vendors' readers). A reader
     *  that has no such path reads the file. */
    virtual bool ReadDiffusionHeaderOf(const std::string &filename, const gdcm::DataSet &dataset);

    /** Whether the vendor's gradient directions run along the image axes
     *  (row, column, slice normal) rather than in patient coordinates. The
     *  standard Diffusion Gradient Orientation (0018,9089), Siemens' CSA
     *  "DiffusionGradientDirection" and its enhanced files' (0021,1146) are
     *  patient (LPS) directions: false. */
    virtual bool GradientsAlongImageAxes() const { return false; }

    /** A copy of the records collected so far, in call order. */
    HeaderInformationList GetHeaderInformation();

  protected:
    DiffusionHeaderDICOMFileReader();
    ~DiffusionHeaderDICOMFileReader() override;

    HeaderInformationList m_HeaderInformationList;

  private:
    DiffusionHeaderDICOMFileReader(const Self &) = delete;
    void operator=(const Self &) = delete;
  };

  /** The raw value of a top-level element of the data set, byte for byte
   *  (padding and zero bytes kept). False, target untouched, when the element
   *  is missing or holds a sequence rather than bytes. */
  bool RevealBinaryTag(gdcm::Tag tag, const gdcm::DataSet &dataset, std::string &target);

  /** Copies the raw value bytes of a top-level element into the first bytes
   *  of target, at most capacity of them; the rest of the buffer keeps what the
   *  caller put there, so callers pre-fill it with their default. False, buffer
   *  untouched, when the element is missing or holds a sequence. */
  bool RevealBinaryTagC(gdcm::Tag tag, const gdcm::DataSet &dataset, char *target, std::size_t capacity);
} // namespace vorn

#endif
