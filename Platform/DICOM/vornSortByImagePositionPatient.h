#ifndef vornSortByImagePositionPatient_h
#define vornSortByImagePositionPatient_h

#include "vornDICOMSortCriterion.h"

namespace vorn
{
  /** Orders frames by the distance of their Image Position (Patient) along
   *  the slice normal of their Image Orientation (Patient). Frames without a
   *  usable position come after those with one and tie among themselves. */
  class SortByImagePositionPatient : public DICOMSortCriterion
  {
  public:
    using Self = SortByImagePositionPatient;
    using Superclass = DICOMSortCriterion;
    using Pointer = itk::SmartPointer<Self>;
    using ConstPointer = itk::SmartPointer<const Self>;

    itkTypeMacro(SortByImagePositionPatient, DICOMSortCriterion);

    static Pointer New(const DICOMSortCriterion *secondaryCriterion = nullptr);

    /** The frame's distance along its slice normal, rounded to 0.1 micrometre
     *  so that slices written at one position compare equal. False when the
     *  frame lacks three position or six orientation numbers, or the
     *  orientation has no normal. */
    static bool GetSliceDistance(const DICOMDatasetAccessingImageFrameInfo *frame, double &distance);

  protected:
    explicit SortByImagePositionPatient(const DICOMSortCriterion *secondaryCriterion);
    ~SortByImagePositionPatient() override;

    int Compare(const DICOMDatasetAccessingImageFrameInfo *left,
                const DICOMDatasetAccessingImageFrameInfo *right) const override;
    std::vector<DICOMTag> GetOwnTagsOfInterest() const override;
    std::string Describe() const override;
  };
} // namespace vorn

#endif
