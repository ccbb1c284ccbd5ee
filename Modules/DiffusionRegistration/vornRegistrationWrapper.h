#ifndef vornRegistrationWrapper_h
#define vornRegistrationWrapper_h

#include "vornImage.h"

namespace vorn
{
  /** Rigid alignment of two images, DWIs included, with the pyramid
   *  registration: GetTransformation estimates, ApplyTransformationToImage
   *  applies in place. Rigid parameters: 6 doubles (angles about x, y, z in
   *  radians, then the translation in mm; centre the world origin; fixed
   *  points into the moving image). Aligned origin: 3 doubles, (0, 0, 0) for
   *  none. The arrays cannot be checked: rigidParameters must hold 6 values
   *  and alignedOrigin 3. Null images throw vorn::Exception. */
  class RegistrationWrapper
  {
  public:
    RegistrationWrapper() = delete;

    /** Registers moving onto fixed rigidly (Mattes mutual information); a DWI
     *  is represented by its b0 image. With alignCenters the moving image's
     *  centre is first moved onto the fixed one and the shifted origin is
     *  written to alignedOrigin, else (0, 0, 0). A given fixedMask restricts
     *  the metric as the pyramid registration does. Neither image changes. */
    static void GetTransformation(Image::Pointer fixed,
                                  Image::Pointer moving,
                                  double rigidParameters[6],
                                  double alignedOrigin[3],
                                  bool alignCenters = false,
                                  const Image *fixedMask = nullptr);

    /** Applies a result to image in place: new origin R^-1(departure) (the
     *  aligned origin when given, else the image's own) and direction M D,
     *  M = R's matrix inverse. A DWI keeps its voxels (as 16-bit integers)
     *  and has its gradient directions turned once by the rotation part of M;
     *  a tensor, SH or peak image keeps its voxel type and has its vectors
     *  turned the same way (TurnWorldVectors); it cannot be resampled onto a
     *  reference here (vorn::Exception). Other images become doubles, on
     *  their own grid, or resampled (linear or nearest) onto referenceImage's
     *  grid. */
    static void ApplyTransformationToImage(Image::Pointer image,
                                           double *const &rigidParameters,
                                           const double alignedOrigin[3],
                                           const Image *referenceImage = nullptr,
                                           bool useNearestNeighbor = false);
  };
} // namespace vorn

#endif
