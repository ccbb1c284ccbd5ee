#ifndef vornDiffusionImageHelperFunctions_h
#define vornDiffusionImageHelperFunctions_h

#include "vornDiffusionPropertyTypes.h"
#include "vornImageSegmentIntersection.h"

#include <itkContinuousIndex.h>
#include <itkIndex.h>
#include <itkVector.h>
#include <vnl/vnl_matrix.h>
#include <vnl/vnl_vector_fixed.h>

#include <string>
#include <utility>
#include <vector>

namespace vorn
{
  /** Free functions on diffusion gradient directions. In a container read from
   *  or written to FSL text files a direction's length encodes its b-value:
   *  b = round(b_ref * |g|^2), the zero vector standing for b = 0. */
  namespace gradients
  {
    /** Reads an FSL b-values file and b-vectors file (the b-vectors file is
     *  checked first) into a new container, one direction per b-value, each
     *  scaled to encode its b-value. referenceBValue becomes the largest
     *  b-value, or -1 for an empty b-values file.
     *
     *  The b-vectors may come as three rows (x, y and z of every volume) or as
     *  one line of three numbers per volume; three rows win when both fit (three
     *  volumes), and any other layout holding exactly 3 x N numbers is read in
     *  row order. A volume with b-value 0 gets the zero vector whatever its
     *  b-vector holds ("nan" included).
     *
     *  Unit b-vectors (within the writing precision, |g|^2 within 1e-2 of 1)
     *  leave the b-values as they stand. A table with weighted b-vectors that
     *  are not unit has its b-values in their lengths (DSI exports: every
     *  weighted b-value bmax, |g|^2 = b / bmax): each weighted volume is then
     *  read at b x |g|^2, a zero vector as a baseline, referenceBValue is the
     *  largest such b-value, and one warning names the file and the number of
     *  volumes whose vectors are not unit.
     *
     *  Throws vorn::Exception for a missing or unreadable file, an entry that is
     *  not a number (or a b-value that is negative or not finite), a b-vector
     *  count other than 3 x N (with the image's volume count given, the file whose
     *  count differs from it is named), or a non-finite b-vector of a volume with b > 0. */
    GradientDirectionsContainerType::Pointer ReadBvalsBvecs(std::string bvalsPath,
                                                            std::string bvecsPath,
                                                            double &referenceBValue,
                                                            std::size_t volumes = 0);

    /** The frame of the directions FSL stores with a NIfTI image (bvecs, and
     *  the tensors dtifit writes): they run along the image's voxel axes, x
     *  negated when the voxel-to-world matrix has a positive determinant (the
     *  determinant of the LPS direction matrix has the same sign: the RAS-LPS
     *  flip has determinant 1). Returns that flip, diag(-1, 1, 1) or the
     *  identity, for the image direction `direction`: world = direction * flip
     *  * v. The flip is its own inverse. */
    MeasurementFrameType FslAxesFlip(const MeasurementFrameType &direction);

    /** Refuses directions that cannot be computed with: one whose squared
     *  length is not finite (normalising or squaring it would give inf or
     *  NaN) or underflows to 0 while a component is not 0, or whose b-value referenceBValue * |g|^2 (when referenceBValue
     *  > 0) is not finite or beyond the range of whole numbers (unsigned int)
     *  the b-value map keeps b-values in.
     *  Throws vorn::Exception naming fileName, the volume and the value. */
    void CheckDirections(const GradientDirectionsContainerType *directions,
                         double referenceBValue,
                         const std::string &fileName);

    /** Writes the FSL b-values file (one line, every number followed by a blank,
     *  no final line end) and the b-vectors file (three rows of unit directions,
     *  a zero direction written 0 0 0). Throws vorn::Exception naming the file
     *  when a file cannot be opened or written, and removes what it wrote, so
     *  that no half-written or mismatched pair is left behind. */
    void WriteBvalsBvecs(std::string bvalsPath,
                         std::string bvecsPath,
                         const GradientDirectionsContainerType *directions,
                         double referenceBValue);

    /** The volume indices of the distinct directions over all shells (the b = 0
     *  shell skipped when there are others), last index of each shell first;
     *  opposite directions count as the same. Directions are compared by
     *  orientation only, whatever their lengths. */
    std::vector<unsigned int> GetAllUniqueDirections(const BValueMapType &bValueMap,
                                                     const GradientDirectionsContainerType *directions);

    /** The distinct directions as in GetAllUniqueDirections, normalised, in a
     *  new container; led by the zero vector when the map has a b = 0 shell
     *  and others. */
    GradientDirectionsContainerType::Pointer CreateNormalizedUniqueGradientDirectionContainer(
      const BValueMapType &bValueMap, const GradientDirectionsContainerType *directions);

    /** True when the shells (b = 0 aside) do not list the same orientations at
     *  the same positions, or differ in size. */
    bool CheckForDifferingShellDirections(const BValueMapType &bValueMap,
                                          const GradientDirectionsContainerType *directions);

    /** A 3 x n matrix, column i holding (azimuth, polar angle, radius) of the
     *  normalised direction indices[i] (radius 1, or 0 for a zero vector). */
    vnl_matrix<double> ComputeSphericalFromCartesian(const std::vector<unsigned int> &indices,
                                                     const GradientDirectionsContainerType *directions);

    /** Spherical coordinates of (x, y, z): out = (azimuth atan2(y, x), polar
     *  angle acos(z / r) from +z, radius r). A vector shorter than the
     *  toolkit's tolerance vorn::eps has no direction: (pi/2, pi/2, r). */
    void Cart2Sph(double x, double y, double z, double *out);

    /** The Cartesian vector of the given polar angle, azimuth and radius. Note
     *  the order: polar angle first, the reverse of what Cart2Sph writes. */
    vnl_vector_fixed<double, 3> Sph2Cart(const double &theta, const double &phi, const double &radius);
  } // namespace gradients
} // namespace vorn

#endif
