#ifndef vornNiftiHeader_h
#define vornNiftiHeader_h

#include "vornImageIOCheckSupport.h"
#include "vornReadField.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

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

    /** b^2 + c^2 + d^2 of the qform's quaternion (quatern_b, quatern_c,
     *  quatern_d), at most 1 for a rotation. */
    double QuaternionNorm() const
    {
      const double b = Value(m_Fields.quatern, 0), c = Value(m_Fields.quatern, 1), d = Value(m_Fields.quatern, 2);
      return b * b + c * c + d * d;
    }

    /** Whether the qform places the image: its code is > 0 and its
     *  quaternion is a rotation, b^2 + c^2 + d^2 at most 1 give or take float
     *  rounding (3 float epsilons, as nibabel allows a NIfTI-1 header). A
     *  quaternion beyond that is no rotation: nibabel drops such a qform
     *  where an sform places the image and refuses the file where none does;
     *  the NIfTI library would turn it into some half turn. */
    bool QformPlaces() const
    {
      return Code(m_Fields.qformCode) > 0 && QuaternionNorm() <= 1.0 + 3.0 * std::numeric_limits<float>::epsilon();
    }

    /** intent_code (NIfTI-1 offset 68, NIfTI-2 offset 504). */
    long IntentCode() const { return Code(m_Fields.twoByteCodes ? 68 : 504); }

    /** descrip (80 bytes at NIfTI-1 offset 148, NIfTI-2 offset 240), up to its first NUL. */
    std::string Description() const
    {
      const char *text = reinterpret_cast<const char *>(m_Bytes + (m_Fields.twoByteCodes ? 148 : 240));
      std::size_t length = 0;
      while (length < 80 && text[length] != '\0')
        ++length;
      return std::string(text, length);
    }

    const NiftiFields &Fields() const { return m_Fields; }

  private:
    const unsigned char *m_Bytes;
    NiftiFields m_Fields;
    bool m_Swap;
  };

  /** The first bytes of a NIfTI file, as ReadNiftiHeader finds them: the
   *  header record that every check and route of one read takes, so that
   *  they all judge the same header. */
  struct NiftiHeaderBytes
  {
    unsigned char bytes[540] = {};
    const NiftiFields *fields = nullptr; // null: no NIfTI-1 or NIfTI-2 header (Analyze 7.5, other files)
    bool swap = false;
    bool opened = false;     ///< the file could be opened and read
    bool compressed = false; ///< the file is a gzip stream
    std::uint64_t fileSize = 0;   ///< bytes of the file as it lies (compressed, where it is)
    IOCheck::FileIdentity identity; ///< the file the record was read from

    NiftiHeader Header() const { return NiftiHeader(bytes, *fields, swap); }
  };

  /** Reads the header of a ".nii", ".nii.gz" or ".hdr" file (zlib reads plain
   *  files as they are) and tells NIfTI-1 from NIfTI-2 as the NIfTI library
   *  does: by the magic, not by sizeof_hdr, and the byte order by whether
   *  dim[0] reads as 1 to 7. The file is opened once for the record. */
  NiftiHeaderBytes ReadNiftiHeader(const std::string &path);

  /** The same for the first `count` bytes of a file (inflated, where it is
   *  compressed). */
  NiftiHeaderBytes ReadNiftiHeader(const unsigned char *bytes, std::size_t count);

  /** Bytes of one value of a NIfTI datatype, 0 for a code the IO refuses. */
  unsigned int NiftiValueSize(int datatype);

  /** What a NIfTI-1 or NIfTI-2 header says of its pixels, decided once for
   *  every reader of the toolkit: the completeness check, the one-pass
   *  streams, the size check before ITK's IO and the DWI reader all take
   *  their fields from here. A NIfTI-2 header must say its size (540) and
   *  end its magic in "\r\n\032\n" (or zeros, as nibabel allows). Where the
   *  format leaves room the rules are nibabel's: the pixels of a single file
   *  begin at vox_offset, which must
   *  be a byte offset past the header and its extensions' minimum (352 for
   *  NIfTI-1, 544 for NIfTI-2; its fraction dropped), every extent of the
   *  dimensions used is at least 1, and a scl_slope of 0 or not finite means
   *  the values are stored unscaled. */
  struct NiftiLayout
  {
    bool singleFile = false;            ///< "n+1" or "n+2": the pixels follow the header in the same file
    std::vector<std::uint64_t> extents; ///< dim[1] to dim[dim[0]]
    int datatype = 0;                   ///< the stored type's code
    int intent = 0;                     ///< intent_code (NIFTI_INTENT_SYMMATRIX 1005, NIFTI_INTENT_VECTOR 1007, ...)
    unsigned int valueSize = 0;         ///< bytes of one stored value
    std::uint64_t voxOffset = 0;        ///< where the pixels begin (in the file, or in the ".img" of a pair)
    std::uint64_t pixelBytes = 0;       ///< bytes of stored pixels the header promises (valueSize > 0)
    bool scaled = false;                ///< the stored values are scaled by slope and inter
    double slope = 1, inter = 0;        ///< as applied: 1 and 0 when unscaled
    std::string refusal;                ///< why no reader may take the file ("its NIfTI header ..."), else ""
  };

  /** The layout of a NIfTI header (read.fields set). */
  NiftiLayout ReadNiftiLayout(const NiftiHeaderBytes &read);
} // namespace vorn

#endif
