#ifndef vornTrackVisStreamReader_h
#define vornTrackVisStreamReader_h

#include "vornTrackVisHeader.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace vorn
{
  /** Where the points of a TrackVis file go: a file point p lands at
   *  matrix (p - voxelSizes / 2), the half voxel subtracted in single
   *  precision, the matrix applied in double. */
  struct TrackVisPlacement
  {
    std::array<float, 3> voxelSizes{};
    double matrix[4][4] = {};
  };

  /** The placement for a header (vorn::TrackVisSpace::VoxmmToWorld, then rows
   *  0, 1, 2 negated for the flips). Refuses a header that cannot place points
   *  with "Cannot <action> TrackVis file '<file>': <problem>." and logs what it
   *  substitutes (a voxel size that is not positive, an unrecorded matrix, an
   *  unusable voxel order). The one rule for reading and writing .trk files. */
  TrackVisPlacement PlaceTrackVisPoints(const TrackVisHeader &header,
                                        const std::string &file,
                                        bool applyMatrix,
                                        bool flipX,
                                        bool flipY,
                                        bool flipZ,
                                        const char *action);

  /** Reads the fibers of a TrackVis ".trk" file one at a time, so that a
   *  caller can take in a file of any size while holding one fiber: the
   *  header when constructed, then each fiber's points placed in the world.
   *  Per-point scalars and per-fiber properties are skipped. Files in either
   *  byte order are read; the header is kept in host order. The TrackVis
   *  reader reads its files through this class, so both refuse the same files
   *  with the same words: every refusal throws vorn::Exception naming the
   *  file and the reason, and no fiber is read beyond what the file holds. */
  class TrackVisStreamReader
  {
  public:
    /** Whether the path names a .trk file, as the IO registry matches it. */
    static bool IsTrackVisFile(const std::string &path);

    /** Opens the file and reads its header. Refuses a file that cannot be
     *  opened, is shorter than the header, whose header size is 1000 in
     *  neither byte order, whose format version is not 1 or 2 (3 is read as
     *  2, with a warning), or that announces a negative number of scalars or
     *  properties. */
    explicit TrackVisStreamReader(const std::string &path);
    ~TrackVisStreamReader();

    TrackVisStreamReader(const TrackVisStreamReader &) = delete;
    TrackVisStreamReader &operator=(const TrackVisStreamReader &) = delete;

    /** The file's header, numbers in host order. */
    const TrackVisHeader &GetHeader() const { return m_Header; }

    /** Sets how points are placed (PlaceTrackVisPoints): refuses a header
     *  that cannot place them. Needed before the first ReadFiber. */
    void SetPlacement(bool applyMatrix, bool flipX, bool flipY, bool flipZ);

    /** Reads the next fiber: its world points, x, y, z each, into `points`
     *  (resized). False, with `points` untouched, after the last fiber.
     *  Refuses a fiber with fewer than one point and a body that ends inside
     *  a fiber; every fiber is checked against the rest of the file before
     *  it is read. */
    bool ReadFiber(std::vector<float> &points);

    /** Goes back to the first fiber (a second pass over the file). The count
     *  check of the end of the body is not made again. */
    void Rewind();

    /** The bytes of the body (the file after its header). */
    std::int64_t BodyBytes() const { return m_BodyBytes; }

    /** The fibers read so far. */
    std::int64_t FibersRead() const { return m_Fiber; }

  private:
    std::string m_Path;
    std::FILE *m_File = nullptr;
    std::vector<char> m_FileBuffer;
    TrackVisHeader m_Header;
    bool m_SwapBytes = false;
    std::int64_t m_Remaining = 0; ///< bytes of the body not yet read
    std::int64_t m_BodyBytes = 0;
    std::int64_t m_Fiber = 0;
    bool m_EndChecked = false; ///< the fiber count compared with the header's, once
    bool m_Placed = false;
    TrackVisPlacement m_Placement;
    std::vector<float> m_Block; ///< raw values of part of a fiber
  };
} // namespace vorn

#endif
