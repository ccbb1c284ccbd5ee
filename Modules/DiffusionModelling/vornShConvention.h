#ifndef vornShConvention_h
#define vornShConvention_h

namespace vorn
{
  /** Names the real spherical-harmonic basis an SH image is stored in. Every
   *  SH evaluation takes a bool that is true exactly for MRTRIX. The SH image
   *  type carries this enumeration as vorn::ShImage::SH_CONVENTION. */
  struct ShConvention
  {
    enum SH_CONVENTION
    {
      FSL = 0,   ///< orthonormal, as FSL and Dipy store it
      MRTRIX = 1 ///< as MRtrix stores it; what the toolkit's own reconstructions write
    };
  };
} // namespace vorn

#endif
