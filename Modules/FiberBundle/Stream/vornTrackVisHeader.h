#ifndef vornTrackVisHeader_h
#define vornTrackVisHeader_h

#include <cstddef>
#include <cstdint>

namespace vorn
{
  /** The 1000-byte header of a TrackVis ".trk" tractogram file, field by field
   *  as the published layout has it. The natural layout of the struct is the
   *  file layout, so one block read or write of 1000 bytes fills or stores it;
   *  a header read from a file is written back byte for byte, reserved and
   *  padding bytes included. Numbers are held in the host's byte order, which
   *  is the files' little-endian order (see the check below).
   *
   *  A fiber bundle caches one (FiberBundle::TrackVis_header); there hdr_size 0
   *  marks a record that has not been derived or set yet. */
  struct TrackVisHeader
  {
    char id_string[6];                  // "TRACK" and a NUL
    std::int16_t dim[3];                // image size in voxels
    float voxel_size[3];                // voxel size in mm
    float origin[3];                    // image origin
    std::int16_t n_scalars;             // scalars per point
    char scalar_name[10][20];           // their names
    std::int16_t n_properties;          // properties per fiber
    char property_name[10][20];         // their names
    float vox_to_ras[4][4];             // voxel-millimetre to RAS world matrix, row-major
    char reserved[444];                 // reserved by the format
    char voxel_order[4];                // three axis letters and a NUL, e.g. "RAS"
    char pad2[4];                       // padding of the format
    float image_orientation_patient[6]; // two direction cosine triples
    char pad1[2];                       // padding of the format
    std::uint8_t invert_x;
    std::uint8_t invert_y;
    std::uint8_t invert_z;
    std::uint8_t swap_xy;
    std::uint8_t swap_yz;
    std::uint8_t swap_zx;
    std::int32_t n_count; // fibers stored in the file (0: not recorded)
    std::int32_t version;
    std::int32_t hdr_size; // 1000 in a valid file
  };

  // The in-memory record is the file record.
  static_assert(sizeof(TrackVisHeader) == 1000, "TrackVis header must be 1000 bytes");
  static_assert(offsetof(TrackVisHeader, id_string) == 0);
  static_assert(offsetof(TrackVisHeader, dim) == 6);
  static_assert(offsetof(TrackVisHeader, voxel_size) == 12);
  static_assert(offsetof(TrackVisHeader, origin) == 24);
  static_assert(offsetof(TrackVisHeader, n_scalars) == 36);
  static_assert(offsetof(TrackVisHeader, scalar_name) == 38);
  static_assert(offsetof(TrackVisHeader, n_properties) == 238);
  static_assert(offsetof(TrackVisHeader, property_name) == 240);
  static_assert(offsetof(TrackVisHeader, vox_to_ras) == 440);
  static_assert(offsetof(TrackVisHeader, reserved) == 504);
  static_assert(offsetof(TrackVisHeader, voxel_order) == 948);
  static_assert(offsetof(TrackVisHeader, pad2) == 952);
  static_assert(offsetof(TrackVisHeader, image_orientation_patient) == 956);
  static_assert(offsetof(TrackVisHeader, pad1) == 980);
  static_assert(offsetof(TrackVisHeader, invert_x) == 982);
  static_assert(offsetof(TrackVisHeader, invert_y) == 983);
  static_assert(offsetof(TrackVisHeader, invert_z) == 984);
  static_assert(offsetof(TrackVisHeader, swap_xy) == 985);
  static_assert(offsetof(TrackVisHeader, swap_yz) == 986);
  static_assert(offsetof(TrackVisHeader, swap_zx) == 987);
  static_assert(offsetof(TrackVisHeader, n_count) == 988);
  static_assert(offsetof(TrackVisHeader, version) == 992);
  static_assert(offsetof(TrackVisHeader, hdr_size) == 996);
  // .trk files are little-endian; the record is copied to and from them unchanged.
  static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the TrackVis record assumes a little-endian host");
} // namespace vorn

#endif
