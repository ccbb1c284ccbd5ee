#ifndef vornFiberQuantification_h
#define vornFiberQuantification_h

#include "vornBaseData.h"
#include "vornFiberBundle.h"
#include "vornImage.h"
#include "vornLookupTable.h"

#include <string>

namespace vorn
{
  /** The outputs of the quantification view's "Fiber-derived images" list, by index. */
  enum FiberDerivedKind : int
  {
    TractDensity = 0,
    NormalizedTractDensity = 1,
    BinaryEnvelope = 2,
    FiberBundleImage = 3,
    FiberEndingsImage = 4,
    FiberEndingsPointSet = 5,
    DistanceMap = 6,
    BinarySkeleton = 7,
    VisitationCount = 8,
    FiberPointSet = 9
  };

  /** What the kind appends to the tractogram's name ("" for the bundle image and an unknown kind). */
  std::string FiberDerivedSuffix(int kind);

  /** The output of the kind for the tractogram: images on the reference's
   *  grid (when given) or on the tractogram's, refined by the upsampling
   *  factor; point sets of the fiber endings or of every fiber point. The
   *  binary envelope with a reference becomes a segmentation
   *  (EnvelopeSegmentation, `tractName` naming its segment). Null for an
   *  index outside 0 to 9. Filter failures pass as exceptions. */
  BaseData::Pointer DeriveFromTractogram(FiberBundle *bundle,
                                         int kind,
                                         float upsampling,
                                         Image *reference,
                                         const std::string &tractName);

  /** The envelope as a label-set image whose label 1, named "Tractogram",
   *  carries the segment's coded description (type meaning `tractName`).
   *  An envelope without a voxel of value 1 has no label to describe: it is
   *  returned as it is, and an Info line says so. */
  BaseData::Pointer EnvelopeSegmentation(Image *envelope, const std::string &tractName);

  /** Principal fiber directions per voxel. */
  struct FiberDirectionSettings
  {
    double angularThresholdDegrees = 30;
    int normalization = 0;
    float peakThreshold = 0.3f;
    int maxDirections = 3;
    bool numDirectionsImage = false;
  };
  struct FiberDirections
  {
    Image::Pointer numDirections; ///< null unless asked for
    Image::Pointer directions;    ///< a vorn::PeakImage
  };
  /** The angular threshold handed to the filter: cos(degrees x pi / 180) in double, stored as float. */
  float FiberDirectionCosine(double degrees);
  /** Runs the tracts-to-vector filter; the mask (may be null) gives only its grid. */
  FiberDirections ExtractFiberDirections(FiberBundle *bundle, Image *mask, const FiberDirectionSettings &settings);

  /** The lookup table of the colouring choices by item index: "JET",
   *  "HOT_IRON", "PLASMA", "INFERNO", "VIRIDIS", "MAGMA", "GRAYSCALE",
   *  "MULTILABEL"; any other index is "JET". */
  LookupTable::LookupTableType LookupTableTypeForIndex(int index);
} // namespace vorn

#endif
