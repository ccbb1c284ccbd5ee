#ifndef TrackVisFiberReader_h
#define TrackVisFiberReader_h

#include "vornFiberBundle.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace vorn
{
  class TrackVisStreamReader;
}

/** The option of the TrackVis reader and writer that logs the file's header. */
constexpr char TrackVisPrintHeaderOption[] = "Print header";

/** Low-level access to one TrackVis ".trk" file: the 1000-byte header and the
 *  body of fibers (an int32 point count, then per point x, y, z and the
 *  file's per-point scalars, then the fiber's properties, all 32-bit).
 *
 *  File points are "voxmm": millimetres along the voxel axes from the corner
 *  of the first voxel. Reading maps a file point p to M (p - voxel_size / 2),
 *  writing maps a world point w back to M^-1 w + voxel_size / 2, where M is
 *  the file matrix of vorn::TrackVisSpace::VoxmmToWorld (voxel size, the
 *  voxel order's grid, vox_to_ras, then RAS to the toolkit's LPS) followed,
 *  on reading only, by the flips. So a file written here places every point
 *  where other TrackVis readers place it, whatever the image's orientation.
 *
 *  A matrix whose element [3][3] is 0 was not recorded: points are then
 *  millimetres of the world axes, negated where the voxel order says 'R',
 *  'A' or 'I'. A voxel size that is not positive counts as 1 (logged). A
 *  header whose voxel sizes or applied matrix are not finite, or whose
 *  matrix cannot be inverted, is refused before anything is read or written.
 *
 *  Files in either byte order are read (told by the header size field); the
 *  header kept in memory and every file written are little-endian.
 *
 *  Reading goes through vorn::TrackVisStreamReader, fiber by fiber, so the
 *  statistics of a file read without a bundle see what this class reads.
 *
 *  Reading:  open(name), read(bundle, ...).
 *  Writing:  create(name, bundle, ...), writeHdr(), write(bundle), close().
 *  Every failure throws vorn::Exception naming the file and the reason. A
 *  failed read leaves the bundle as it was; a file being written is removed
 *  when writing fails or the object is closed or destroyed before write()
 *  finished, so no partial tractogram is left behind. */
class TrackVisFiberReader
{
public:
  TrackVisFiberReader();
  /** Closes the file (removing one whose writing did not finish). */
  ~TrackVisFiberReader();

  TrackVisFiberReader(const TrackVisFiberReader &) = delete;
  TrackVisFiberReader &operator=(const TrackVisFiberReader &) = delete;

  /** Opens the file for reading and reads its header; returns 1000. Refuses a
   *  file that cannot be opened, is shorter than the header, whose header size
   *  is 1000 in neither byte order, or that announces a negative number of
   *  scalars or properties. */
  int open(std::string filename);

  /** Reads the body from the current position into the bundle, which gets
   *  the fibers and the file's header. Returns the point count of the last
   *  fiber (0 for a body without fibers). Refuses a fiber with fewer than one
   *  point and a body that ends inside a fiber; every fiber is checked against
   *  the rest of the file before it is read. */
  int read(vorn::FiberBundle *fib, bool use_matrix, bool flip_x, bool flip_y, bool flip_z, bool print_hdr);

  /** Takes the bundle's header (voxel order "LPS" with use_lps: the points
   *  are then stored in the image grid mirrored to that order, vox_to_ras
   *  unchanged; no scalars or properties, the bundle's fiber count as
   *  n_count), creates or truncates the file and writes the header. Returns 1. */
  int create(std::string filename, vorn::FiberBundle *fib, bool print_hdr, bool use_lps);

  /** Writes the header again at the start of the file. */
  void writeHdr();

  /** Appends every fiber of the bundle at the current position and flushes.
   *  Returns 0. Refuses a header that cannot place points (see above). */
  int write(const vorn::FiberBundle *fib);

  /** Writes count into the file's n_count field (the header in memory keeps its own). */
  void updateTotal(int totFibers);

  /** Closes the file; reports a file being written that could not be
   *  completed (and removes it). */
  void close();

  /** Prints the header to standard output. */
  void print_header();

  /** True when image_orientation_patient elements 0, 3 and 5 all exceed 0.001 in magnitude. */
  bool IsTransformValid();

private:
  /** Closes and removes a file being written. */
  void Discard();

  std::string filename;
  std::FILE *fp = nullptr;                              // a file being written
  std::unique_ptr<vorn::TrackVisStreamReader> m_Reader; // a file open for reading
  vorn::FiberBundle::TrackVis_header hdr;

  bool m_Writing = false;       // the open file is being written
  bool m_WriteComplete = false; // write() finished: the file is whole
};

#endif
