#ifndef vornMosaicDescriptor_h
#define vornMosaicDescriptor_h

#include <cstdint>

namespace vorn
{
  /** How a Siemens mosaic file tiles the slices of one volume. */
  struct MosaicDescriptor
  {
    /** Slices tiled into one mosaic image; 0 when the file does not say. */
    std::uint32_t imagesInMosaic = 0;
    /** The z component of the slice normal is greater than 0. */
    bool sliceNormalPositive = false;
    /** Voxel spacing: x and y from Pixel Spacing (column, row spacing), z
     *  from Spacing Between Slices. */
    double spacing[3] = {0, 0, 0};
    double matrix[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    /** The CSA "SliceNormalVector": the patient direction in which the tile
     *  (slice) number grows; (0, 0, 0) when the file does not say. */
    double sliceNormal[3] = {0, 0, 0};
    /** From element (0028,0032). */
    float zoomCenter[3] = {0, 0, 0};
  };
} // namespace vorn

#endif
