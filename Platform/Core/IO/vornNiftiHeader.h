#ifndef vornNiftiHeader_h
#define vornNiftiHeader_h

#include "vornReadField.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace vorn
{
  /** Where the fields the toolkit reads itself stand in a NIfTI-1 or NIfTI-2
   *  header, and the type of its floating-point fields. */
  struct NiftiFields
  {
    std::size_t dim, pixdim, qformCode, sformCode, quatern, srow;
    bool twoByteCodes; // NIfTI-1: short codes, float values; NIfTI-2: int codes, double values
  };

  constexpr NiftiFields Nifti1 = {40, 76, 252, 254, 256, 280, true};
  constexpr NiftiFields Nifti2 = {16, 104, 344, 348, 352, 400, false};

  class NiftiHeader
  {
  public:
    NiftiHeader(const unsigned char *bytes, const NiftiFields &fields, bool swap)
        : m_Bytes(bytes), m_Fields(fields), m_Swap(swap)
    {
    }

    /** Floating-point field i of the run that starts at offset. */
    double Value(std::size_t offset, unsigned int i) const
    {
      return m_Fields.twoByteCodes ? ReadField<float>(m_Bytes, offset + 4 * i, m_Swap)
                                   : ReadField<double>(m_Bytes, offset + 8 * i, m_Swap);
    }

    long long Dim(unsigned int i) const
    {
      return m_Fields.twoByteCodes ? ReadField<std::int16_t>(m_Bytes, m_Fields.dim + 2 * i, m_Swap)
                                   : ReadField<std::int64_t>(m_Bytes, m_Fields.dim + 8 * i, m_Swap);
    }

    long Code(std::size_t offset) const
    {
      return m_Fields.twoByteCodes ? ReadField<std::int16_t>(m_Bytes, offset, m_Swap)
                                   : ReadField<std::int32_t>(m_Bytes, offset, m_Swap);
    }

    const NiftiFields &Fields() const { return m_Fields; }

  private:
    const unsigned char *m_Bytes;
    NiftiFields m_Fields;
    bool m_Swap;
  };

  /** The first bytes of a NIfTI file, as ReadNiftiHeader finds them. */
  struct NiftiHeaderBytes
  {
    unsigned char bytes[540] = {};
    const NiftiFields *fields = nullptr; // null: no NIfTI-1 or NIfTI-2 header (Analyze 7.5, other files)
    bool swap = false;

    NiftiHeader Header() const { return NiftiHeader(bytes, *fields, swap); }
  };

  /** Reads the header of a ".nii", ".nii.gz" or ".hdr" file (zlib reads plain
   *  files as they are) and tells NIfTI-1 from NIfTI-2 as the NIfTI library
   *  does: by the magic, not by sizeof_hdr, and the byte order by whether
   *  dim[0] reads as 1 to 7. */
  NiftiHeaderBytes ReadNiftiHeader(const std::string &path);
} // namespace vorn

#endif
