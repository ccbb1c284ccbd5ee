#ifndef vornDiffusionDICOMFileReaderHelper_h
#define vornDiffusionDICOMFileReaderHelper_h

#include "vornMosaicDescriptor.h"

#include <itkVectorImage.h>

#include <memory>
#include <string>
#include <vector>

namespace vorn
{
  class DwiVolumeSource;

  /** Loads the volumes of one DICOM diffusion series into one ITK vector
   *  image, component v of every voxel holding volume v. Compiled for short
   *  pixels in three dimensions. */
  class DiffusionDICOMFileReaderHelper
  {
  public:
    /** Volume v: its files in slice order, or its mosaic file first. */
    using VolumeFileNamesContainer = std::vector<std::vector<std::string>>;

    /** Each volume is read with ITK's series reader; output grid of volume 0.
     *  std::out_of_range without a volume; vorn::Exception " ITK Series reader
     *  failed : " + ITK's text when a volume cannot be read, and one naming the
     *  volume and both sizes when a volume's size differs from volume 0's. */
    template <typename TPixel, unsigned int VDimension>
    static typename itk::VectorImage<TPixel, VDimension>::Pointer LoadToVector(
      const VolumeFileNamesContainer &volumes);

    /** Each volume is one mosaic file whose t x t tiles (t = ceil(sqrt n), n
     *  slices of the descriptor) hold the slices row by row from the top left.
     *  Tile k lies k slices along the descriptor's slice normal from tile 0;
     *  where that normal runs against row x column the tiles are stacked in
     *  reverse, so that the grid keeps the file's right-handed orientation.
     *  Files whose voxels are not short (unsigned 16-bit, rescaled) are read
     *  as stored and converted for the whole series by the one DWI voxel
     *  conversion, as LoadToVector does.
     *  std::out_of_range without a volume or a file in a volume;
     *  vorn::Exception " ITK Image file reader failed : " + ITK's text when a
     *  file cannot be read, and one naming the file when n is 0 or the tiles
     *  come out empty, or a later mosaic's size differs from the first's. */
    template <typename TPixel, unsigned int VDimension>
    static typename itk::VectorImage<TPixel, VDimension>::Pointer LoadMosaicToVector(
      const VolumeFileNamesContainer &volumes, const MosaicDescriptor &mosaic);

    /** The volumes of a mosaic series for a writer that takes them one at a
     *  time (no DWI in memory): the grid of LoadMosaicToVector<short, 3>, and
     *  each volume cut from its mosaic when it is asked for, with the values
     *  that LoadMosaicToVector gives it (unsigned 16-bit ones converted by the
     *  series' rule once all are read). Null, with only the first file's
     *  header read and nothing logged, for files whose values are read as
     *  float (rescaled or 32-bit: their conversion needs the whole series in
     *  memory) and for 3-D mosaic frames: LoadMosaicToVector reads those.
     *  Throws what LoadMosaicToVector throws for the first file's header and
     *  the grid; each volume refuses and throws as it does. */
    static std::unique_ptr<DwiVolumeSource> StreamMosaic(const VolumeFileNamesContainer &volumes,
                                                         const MosaicDescriptor &mosaic);
  };

  extern template itk::VectorImage<short, 3>::Pointer DiffusionDICOMFileReaderHelper::LoadToVector<short, 3>(
    const VolumeFileNamesContainer &);
  extern template itk::VectorImage<short, 3>::Pointer DiffusionDICOMFileReaderHelper::LoadMosaicToVector<short, 3>(
    const VolumeFileNamesContainer &, const MosaicDescriptor &);
} // namespace vorn

#endif
