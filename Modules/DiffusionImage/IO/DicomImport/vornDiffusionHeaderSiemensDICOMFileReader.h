#ifndef vornDiffusionHeaderSiemensDICOMFileReader_h
#define vornDiffusionHeaderSiemensDICOMFileReader_h

#include "vornDiffusionHeaderDICOMFileReader.h"

#include <cstddef>
#include <string>
#include <vector>

namespace vorn
{
  /** Layout constants of one variant of the Siemens CSA header. */
  struct Siemens_Header_Format
  {
    /** Offset of an element's value-count byte from the start of its name. */
    std::size_t nameFieldLength;
    std::string label;
    std::size_t valueMultiplicitySize;
    std::size_t valueRepresentationSize;
    std::size_t dataTypeSize;
    std::size_t itemCountSize;
  };

  /** The index of the layout entry for a CSA block: 1 for a block with the
   *  "SV10" signature, else 0. */
  unsigned int GetHeaderType(std::string text);

  /** Reads the values of the CSA element whose name starts at the first
   *  character of input and appends them to values. True when values is not
   *  empty afterwards.
   *
   *  A CSA element is a 64-byte name, the low byte of its value count at the
   *  name field length, and from offset 84 on one 16-byte item header per value
   *  (the low byte of the value's length at +4) followed by the value text,
   *  padded to a multiple of 4 bytes. A value running past the end of input is
   *  clipped. Throws vorn::Exception when the count byte or an item header lies
   *  outside input, or a count or length byte reads negative: the block is
   *  damaged and its values cannot be trusted. */
  bool ParseInputString(const std::string &input, std::vector<double> &values, Siemens_Header_Format format);

  /** Reads the b-value and gradient direction of Siemens files: from the CSA
   *  image header (0029,1010) of classic single-frame files, otherwise from the
   *  per-frame functional groups of enhanced multi-frame files. */
  class DiffusionHeaderSiemensDICOMFileReader : public DiffusionHeaderDICOMFileReader
  {
  public:
    using Self = DiffusionHeaderSiemensDICOMFileReader;
    using Superclass = DiffusionHeaderDICOMFileReader;
    using Pointer = itk::SmartPointer<Self>;
    using ConstPointer = itk::SmartPointer<const Self>;

    itkNewMacro(Self);
    itkTypeMacro(DiffusionHeaderSiemensDICOMFileReader, DiffusionHeaderDICOMFileReader);

    std::vector<std::string> GetClassHierarchy() const override;

    /** Appends one record per readable file and returns true; a file GDCM
     *  cannot read, or whose CSA block is damaged, is refused (Error naming the
     *  file, nothing appended, false). A CSA block without usable diffusion
     *  elements still gives a record (b-value 0), as does an enhanced file
     *  without diffusion elements (b-value 0, direction (1, 0, -1)). */
    bool ReadDiffusionHeader(std::string filename) override;
    bool ReadDiffusionHeaderOf(const std::string &filename, const gdcm::DataSet &dataset) override;

    /** Fills the record from the CSA block text. False when the block holds no
     *  b-value, or a non-zero b-value without a usable three-value direction;
     *  the record may then be partly filled. Throws vorn::Exception for a
     *  damaged block (see ParseInputString) or a b-value no record can hold. */
    bool ExtractSiemensDiffusionTagInformation(std::string tagString,
                                               DiffusionImageDICOMHeaderInformation &headerInformation);

  protected:
    DiffusionHeaderSiemensDICOMFileReader();
    ~DiffusionHeaderSiemensDICOMFileReader() override;

    /** Indexed by GetHeaderType(): without and with the "SV10" signature. */
    std::vector<Siemens_Header_Format> m_SiemensFormatsCollection;

  private:
    DiffusionHeaderSiemensDICOMFileReader(const Self &) = delete;
    void operator=(const Self &) = delete;
  };
} // namespace vorn

#endif
