#ifndef vornShImageReader_h
#define vornShImageReader_h

#include "vornAbstractFileReader.h"
#include "vornImage.h"
#include "vornShConvention.h"

namespace itk
{
  template <typename TPixel, unsigned int VImageDimension>
  class Image;
} // namespace itk

namespace vorn
{
  /** Reads SH coefficient images: a 4-D scalar image whose fourth axis holds
   *  the N = 6, 15, 28, 45, 66 or 91 coefficients of one voxel (order 2 to
   *  12). ".shi" files are NRRD; other names are read by whatever image IO
   *  accepts them. NRRD coefficients are taken as they stand (world LPS);
   *  NIfTI ones are MRtrix3's and are converted (ModelFileConvention). The
   *  file carries no SH convention: the option "Assume MRtrix/Vorn style SH
   *  convention (else FSL/Dipy)" (default true) says which one applies.
   *  Failures throw itk::ImageFileReaderException. */
  class ShImageReader : public AbstractFileReader
  {
  public:
    static const std::string CONVENTION_OPTION;

    ShImageReader();
    ShImageReader(const ShImageReader &other);
    ~ShImageReader() override;

    std::vector<BaseData::Pointer> DoRead() override;
    ShImageReader *Clone() const override;

    template <int L>
    itk::SmartPointer<Image> ConvertShImage(itk::SmartPointer<itk::Image<float, 4>> image);

  private:
    /** The convention the option names; throws when it is not a bool. */
    ShConvention::SH_CONVENTION OptionConvention() const;

    us::ServiceRegistration<AbstractFileReader> m_ServiceRegistration;
  };
} // namespace vorn

#endif
