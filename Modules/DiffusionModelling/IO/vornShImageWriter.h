#ifndef vornShImageWriter_h
#define vornShImageWriter_h

#include "vornModelImageWriter.h"
#include "vornShImage.h"

namespace vorn
{
  /** Writes a vorn::ShImage as a 4-D float image whose fourth axis holds the
   *  coefficients: compressed NRRD for ".shi", otherwise the image IO that the
   *  name selects. NRRD holds the coefficients as they are (world LPS); NIfTI
   *  holds MRtrix3's (ModelFileConvention). The SH convention is not written
   *  (NIfTI files are converted by it). A missing input or
   *  location, an unsupported coefficient count ("SH order larger 12 not
   *  supported") or a failed write throws vorn::Exception. */
  class ShImageWriter : public ModelImageWriter<ShImage, ShImageWriter>
  {
  public:
    ShImageWriter();
    ShImageWriter(const ShImageWriter &other) = default;

    void Write() override;

    template <int L>
    void WriteShImage(itk::SmartPointer<const ShImage> image);
  };
} // namespace vorn

#endif
