#ifndef vornDiffusionImageDICOMHeaderInformation_h
#define vornDiffusionImageDICOMHeaderInformation_h

#include <vnl/vnl_vector_fixed.h>

#include <cstdint>

namespace vorn
{
  /** The diffusion information of one DICOM volume, as a vendor header reader
   *  found it. A plain value record: copied freely, no virtual members. */
  struct DiffusionImageDICOMHeaderInformation
  {
    std::uint32_t bValue = 0;
    /** As the file states it; not normalised. Holds a placeholder when
     *  isIsotropic is set. */
    vnl_vector_fixed<double, 3> gradientDirection{0.0, 0.0, 0.0};
    bool isBaseline = false;
    /** An isotropic (trace-weighted) volume without a usable direction. */
    bool isIsotropic = false;
    /** The file gave a b-value (a vendor's or the standard element); a
     *  record without one only holds the initial values. */
    bool diffusionInformationFound = false;

    /** Logs the b-value, the direction and the isotropic flag at level Info. */
    void Print() const;
  };
} // namespace vorn

#endif
