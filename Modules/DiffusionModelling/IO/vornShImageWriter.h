#ifndef vornShImageWriter_h
#define vornShImageWriter_h

#include "vornAbstractFileWriter.h"

namespace vorn
{
  class ShImage;

  /** Writes a vorn::ShImage as a 4-D float image whose fourth axis holds the
   *  coefficients: compressed NRRD for ".shi", otherwise the image IO that the
   *  name selects. NRRD holds the coefficients as they are (world LPS); NIfTI
   *  holds MRtrix3's (ModelFileConvention). The SH convention is not written
   *  (NIfTI files are converted by it). A missing input or
   *  location, an unsupported coefficient count ("SH order larger 12 not
   *  supported") or a failed write throws vorn::Exception. */
  class ShImageWriter : public AbstractFileWriter
  {
  public:
    ShImageWriter();
    ShImageWriter(const ShImageWriter &other);
    ~ShImageWriter() override;

    /** Supported for an SH image, else Unsupported. */
    ConfidenceLevel GetConfidenceLevel() const override;
    void Write() override;
    ShImageWriter *Clone() const override;

    template <int L>
    void WriteShImage(itk::SmartPointer<const ShImage> image);
  };
} // namespace vorn

#endif
