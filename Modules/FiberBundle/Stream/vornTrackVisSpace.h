#ifndef vornTrackVisSpace_h
#define vornTrackVisSpace_h

#include "vornTrackVisHeader.h"

#include <array>
#include <string>

namespace vorn
{
  class BaseGeometry;

  /** Where the points of a TrackVis file lie in the toolkit's world.
   *
   *  A .trk file stores each point in "voxmm": millimetres along the voxel
   *  axes of the header's grid, counted from the corner of voxel (0, 0, 0), so
   *  (continuous voxel index + 0.5) x voxel size. vox_to_ras maps a voxel
   *  index to RAS millimetres; the toolkit's world is LPS, which is RAS with x
   *  and y negated. voxel_order names the axis directions of the grid the
   *  points are stored in. Where it differs from the axis letters of
   *  vox_to_ras, the stored grid is the matrix's grid with its axes permuted
   *  and mirrored within the header's dim, as other TrackVis readers take it.
   *
   *  Without a recorded matrix (MatrixRecorded), or when the caller does
   *  not apply it, points are millimetres from the grid corner along world
   *  axes, each negated where its voxel-order letter is 'R', 'A' or 'I' (so
   *  "RAS" points turn into LPS, "LPS" points stay as they are). */
  namespace TrackVisSpace
  {
    /** 4x4 matrix of doubles, row-major. */
    using Matrix = std::array<std::array<double, 4>, 4>;

    /** The axis letters of the voxel axes of a voxel-to-RAS matrix (rows 0 to
     *  2, columns 0 to 2 used), e.g. "LAS": for each voxel axis, in turn, the
     *  world axis it runs along most once scale and shear are taken off,
     *  R/A/S for a positive direction and L/P/I for a negative one. Empty for
     *  a matrix that is not finite or whose columns do not span space. */
    std::string AxisCodes(const Matrix &voxelToRas);

    /** Whether the header records its vox_to_ras matrix: not in format
     *  version 1, whose header reserved those bytes, nor where element [3][3]
     *  is 0 (left unset by the writer); other readers take both as no matrix. */
    bool MatrixRecorded(const TrackVisHeader &header);

    /** The header's problem in words, or empty when it can place points:
     *  voxel sizes finite; with `applyMatrix` and a recorded matrix, every
     *  vox_to_ras element finite and the matrix invertible. */
    std::string CheckHeader(const TrackVisHeader &header, bool applyMatrix);

    /** The voxel sizes points are scaled by: a size that is not positive
     *  counts as 1 (`substituted` tells whether any did). Sizes must be finite
     *  (CheckHeader). */
    std::array<float, 3> VoxelSizes(const TrackVisHeader &header, bool &substituted);

    /** The matrix that maps a file point minus half a voxel to the toolkit's
     *  LPS world point, given a header that passes CheckHeader. Without
     *  `applyMatrix`, or without a recorded matrix, the voxel-order signs
     *  alone (see above). `voxelOrderNote` receives a note when the voxel
     *  order cannot be used as it stands (empty: taken as "LPS"; not three
     *  axis letters: the matrix's own order is taken). */
    Matrix VoxmmToWorld(const TrackVisHeader &header,
                        const std::array<float, 3> &voxelSizes,
                        bool applyMatrix,
                        std::string *voxelOrderNote = nullptr);

    /** Fills a header for the voxel grid of a geometry: id "TRACK", dim from
     *  the extent, voxel_size from the spacing, origin from the origin,
     *  vox_to_ras the index-to-world matrix with rows 0 and 1 negated (LPS to
     *  RAS), voxel_order its axis letters, image_orientation_patient the first
     *  two direction cosines (LPS, as DICOM has them), version 2, hdr_size
     *  1000, every other field 0. */
    void FillFromGeometry(const BaseGeometry &geometry, TrackVisHeader &header);
  } // namespace TrackVisSpace
} // namespace vorn

#endif
