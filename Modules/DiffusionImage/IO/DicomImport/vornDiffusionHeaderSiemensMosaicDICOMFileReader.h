#ifndef vornDiffusionHeaderSiemensMosaicDICOMFileReader_h
#define vornDiffusionHeaderSiemensMosaicDICOMFileReader_h

#include "vornDiffusionHeaderSiemensDICOMFileReader.h"
#include "vornMosaicDescriptor.h"

namespace vorn
{
  /** Reads Siemens mosaic files, one volume per file with its slices tiled
   *  into one image: the diffusion record from the CSA block, and how the
   *  mosaic is built. */
  class DiffusionHeaderSiemensMosaicDICOMFileReader : public DiffusionHeaderSiemensDICOMFileReader
  {
  public:
    using Self = DiffusionHeaderSiemensMosaicDICOMFileReader;
    using Superclass = DiffusionHeaderSiemensDICOMFileReader;
    using Pointer = itk::SmartPointer<Self>;
    using ConstPointer = itk::SmartPointer<const Self>;

    itkNewMacro(Self);
    itkTypeMacro(DiffusionHeaderSiemensMosaicDICOMFileReader, DiffusionHeaderSiemensDICOMFileReader);

    std::vector<std::string> GetClassHierarchy() const override;

    /** Appends the file's record and takes the slice count and slice-normal
     *  sign of its CSA block (0029,1010), or else (0029,1110), into the
     *  descriptor. A missing, negative, non-finite or oversized slice count
     *  gives 0. False without a record when the block has no usable diffusion
     *  information, or is damaged, or the file cannot be read (the last two
     *  with an Error naming the file). A readable file without a CSA block
     *  appends nothing and returns whether earlier files gave records. */
    bool ReadDiffusionHeader(std::string filename) override;
    bool ReadDiffusionHeaderOf(const std::string &filename, const gdcm::DataSet &dataset) override;

    /** Reads the file's record and the whole descriptor, including the voxel
     *  spacing from (0028,0030) and (0018,0088) and element (0028,0032). */
    void RetrieveMosaicInformation(std::string filename);

    MosaicDescriptor GetMosaicDescriptor() const { return m_MosaicDescriptor; }

  protected:
    DiffusionHeaderSiemensMosaicDICOMFileReader();
    ~DiffusionHeaderSiemensMosaicDICOMFileReader() override;

    MosaicDescriptor m_MosaicDescriptor;

  private:
    DiffusionHeaderSiemensMosaicDICOMFileReader(const Self &) = delete;
    void operator=(const Self &) = delete;
  };
} // namespace vorn

#endif
