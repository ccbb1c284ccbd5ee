#ifndef vornDiffusionPropertyHelper_h
#define vornDiffusionPropertyHelper_h

#include "vornDiffusionPropertyTypes.h"

#include <string>
#include <vector>

namespace itk
{
  template <typename TPixel, unsigned int VImageDimension>
  class VectorImage;
  template <typename T>
  class SmartPointer;
} // namespace itk

namespace vorn
{
  class BaseData;
  class DataNode;
  class Image;

  /** The one place that knows the diffusion properties of a DWI: a toolkit
   *  image of short vector pixels, one channel per volume, whose property
   *  list carries the "DWMRI." keys below.
   *
   *  Readers set the acquired values (reference b-value, original or
   *  corrected directions, measurement frame, apply flags) and call
   *  InitializeImage last, which derives the rest. A direction's length
   *  encodes its b-value: b = round(b_ref * |g|^2), the zero vector standing
   *  for b = 0.
   *
   *  One frame for every direction in memory: the corrected directions
   *  ("DWMRI.GradientDirections", the ones every filter, model and tracker
   *  uses) are world directions in LPS, the frame of the image geometry.
   *  The original directions are the ones as the file stored them, and
   *
   *      world = D * (M * g)        (column vectors)
   *
   *  where g is an original direction, M the measurement frame (applied when
   *  "DWMRI.ApplyMfToGradients" is set) and D the image rotation, the
   *  geometry's columns divided by the spacing (applied only when
   *  "DWMRI.ApplyMatrixToGradients" is set, i.e. when the stored directions
   *  run along the voxel axes, as FSL bvecs do). M is held as NRRD writes
   *  it: row k of the property is the file's k-th frame vector, the k-th
   *  column of M, so that for a direction taken as a row vector M * g is
   *  g * MF. So NRRD DWIs (world = M * g) set the rotation flag off, NIfTI
   *  with FSL side files sets it on with M the FSL x flip (diag(-1, 1, 1)
   *  when the NIfTI voxel-to-world matrix has a positive determinant).
   *
   *  Setters store new property objects; a direction property refers to the
   *  container it was given, so the container stays shared with the image.
   *  Getters answer a missing or mistyped key with a null container, an
   *  empty map or 0. */
  class DiffusionPropertyHelper
  {
  public:
    using GradientDirectionType = vorn::GradientDirectionType;
    using GradientDirectionsContainerType = vorn::GradientDirectionsContainerType;
    using BValueMapType = vorn::BValueMapType;
    using MeasurementFrameType = vorn::MeasurementFrameType;
    using ItkDwiType = itk::VectorImage<short, 3>;

    static const std::string GRADIENTCONTAINERPROPERTYNAME;
    static const std::string ORIGINALGRADIENTCONTAINERPROPERTYNAME;
    static const std::string MEASUREMENTFRAMEPROPERTYNAME;
    static const std::string REFERENCEBVALUEPROPERTYNAME;
    static const std::string BVALUEMAPPROPERTYNAME;
    static const std::string MODALITY;
    static const std::string APPLY_MATRIX_TO_GRADIENTS;
    static const std::string APPLY_MF_TO_GRADIENTS;

    DiffusionPropertyHelper();
    ~DiffusionPropertyHelper();

    // Setters: each stores a new property object under its key.
    static void SetReferenceBValue(Image *image, float referenceBValue);
    static void SetBValueMap(Image *image, const BValueMapType &map);
    static void SetGradientContainer(Image *image, const GradientDirectionsContainerType *directions);
    static void SetGradientContainer(Image *image, GradientDirectionsContainerType *directions);
    static void SetOriginalGradientContainer(Image *image, const GradientDirectionsContainerType *directions);
    static void SetOriginalGradientContainer(Image *image, GradientDirectionsContainerType *directions);
    static void SetMeasurementFrame(Image *image, const MeasurementFrameType &frame);
    /** The flags go through the property list's own set. */
    static void SetApplyMatrixToGradients(Image *image, bool apply);
    static void SetApplyMfToGradients(Image *image, bool apply);

    // Getters.
    /** The corrected directions, shared with the image; null when missing. */
    static GradientDirectionsContainerType *GetGradientContainer(const Image *image);
    /** The original directions, shared with the image; null when missing. */
    static GradientDirectionsContainerType *GetOriginalGradientContainer(const Image *image);
    /** Valid while the image keeps its map property; an empty map when missing. */
    static const BValueMapType &GetBValueMap(const Image *image);
    /** 0 when missing. */
    static float GetReferenceBValue(const Image *image);
    /** The identity when missing or mistyped. */
    static MeasurementFrameType GetMeasurementFrame(const Image *image);
    /** The image rotation D of time step 0 (column j: the world LPS direction
     *  of voxel axis j). */
    static MeasurementFrameType GetImageRotation(const Image *image);

    /** The b-value of volume `index` by the corrected directions; -1 past the end. */
    static float GetB_Value(const Image *image, unsigned int index);
    /** The b-value of every volume; 0 for one that is not a finite number. */
    static std::vector<int> GetBValueVector(const Image *image);

    /** A float reference b-value and corrected directions as many as the
     *  pixel's components. */
    static bool IsDiffusionWeightedImage(const Image *image);
    static bool IsDiffusionWeightedImage(const DataNode *node);

    /** Completes a DWI after its acquired properties were set: the apply flags
     *  (true unless set), the corrected directions from the original ones when
     *  there are any (else the original ones from the corrected), the b-value
     *  map and the measurement frame (the identity when missing). */
    static void InitializeImage(Image *image);
    /** Recomputes the b-value map from the corrected directions. */
    static void UpdateBValueMap(Image *image);
    /** The target gets a clone of the source's property list, optionally
     *  without the original directions. */
    static void CopyProperties(BaseData *source, BaseData *target, bool dropOriginalDirections);
    /** Shares the source's "DICOM." properties with the target. */
    static void CopyDICOMProperties(const BaseData *source, BaseData *target);
    /** The DWI as a new ITK vector image (include itkVectorImage.h to use it). */
    static itk::SmartPointer<ItkDwiType> GetItkVectorImage(Image *image);

    /** Registers the descriptions and persistence keys of the properties with
     *  the toolkit core. */
    static void SetupProperties();

    // Gradient corrections.
    /** Whether a - b or a + b is shorter than precision (strictly). */
    static bool AreAlike(GradientDirectionType a, GradientDirectionType b, double precision);
    /** The first direction of each group of alike ones, in input order. */
    static GradientDirectionsContainerType::Pointer
    CalcAveragedDirectionSet(double precision, const GradientDirectionsContainerType *directions);
    /** Corrected directions times the matrix (columns scaled to unit length
     *  with normalizeColumns). Nothing else changes. */
    static void RotateGradients(Image *image, MeasurementFrameType matrix, bool normalizeColumns);
    /** The same on the original directions. */
    static void RotateOriginalGradients(Image *image, MeasurementFrameType matrix, bool normalizeColumns);
    /** Corrected directions = D * M * original (as the flags say). */
    static void ApplyMeasurementFrameAndRotationMatrix(Image *image);
    /** Original directions = M^-1 * D^-1 * corrected (as the flags say), the
     *  exact inverse of the apply operation. */
    static void UnApplyMeasurementFrameAndRotationMatrix(Image *image);
    /** Merges the volumes whose original directions are alike into one
     *  volume each (their mean), then re-initialises the image. */
    static void AverageRedundantGradients(Image *image, double precision);
  };
} // namespace vorn

#endif
