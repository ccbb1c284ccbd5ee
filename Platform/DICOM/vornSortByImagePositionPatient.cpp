/*
 * Orders frames by where their position lies along the slice normal. Compare gets one distance per
 * frame from GetSliceDistance, which computes it afresh from the two geometry tags at each call,
 * and reports a tie when neither frame has one.
 */
#include "vornSortByImagePositionPatient.h"

#include "vornDICOMNumbers.h"

#include <cmath>

namespace
{
  using vorn::DICOMTags::ImageOrientationPatient;
  using vorn::DICOMTags::ImagePositionPatient;
} // namespace

vorn::SortByImagePositionPatient::Pointer vorn::SortByImagePositionPatient::New(
  const DICOMSortCriterion *secondaryCriterion)
{
  Pointer criterion = new SortByImagePositionPatient(secondaryCriterion);
  criterion->UnRegister();
  return criterion;
}

vorn::SortByImagePositionPatient::SortByImagePositionPatient(const DICOMSortCriterion *secondaryCriterion)
  : DICOMSortCriterion(secondaryCriterion)
{
}

vorn::SortByImagePositionPatient::~SortByImagePositionPatient() = default;

bool vorn::SortByImagePositionPatient::GetSliceDistance(const DICOMDatasetAccessingImageFrameInfo *frame,
                                                        double &distance)
{
  std::vector<double> position;
  std::vector<double> orientation;
  if (!ParseDICOMNumbers(frame->GetTagValueAsString(ImagePositionPatient), position) || position.size() != 3 ||
      !ParseDICOMNumbers(frame->GetTagValueAsString(ImageOrientationPatient), orientation) ||
      orientation.size() != 6)
    return false;
  const double *row = &orientation[0];
  const double *column = &orientation[3];
  // Cross product of the row and column directions. Row (1,0,0) and column (0,1,0) give (0,0,1),
  // so position (10,20,35.5) lies at 35.5.
  const double normal[3] = {row[1] * column[2] - row[2] * column[1],
                            row[2] * column[0] - row[0] * column[2],
                            row[0] * column[1] - row[1] * column[0]};
  const double length = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
  // Parallel or zero directions leave a length near 0, which the division below could not use; the
  // negated test also rejects NaN.
  if (!(length > 1e-6))
    return false;
  const double along = (normal[0] * position[0] + normal[1] * position[1] + normal[2] * position[2]) / length;
  // Both 12.49998 and 12.50004 become 12.5. Rounding each value, unlike comparing with a
  // tolerance, keeps equality transitive, which the sort's ordering depends on.
  distance = std::round(along * 1e4) / 1e4;
  return true;
}

int vorn::SortByImagePositionPatient::Compare(const DICOMDatasetAccessingImageFrameInfo *left,
                                              const DICOMDatasetAccessingImageFrameInfo *right) const
{
  double leftDistance = 0;
  double rightDistance = 0;
  const bool leftKnown = GetSliceDistance(left, leftDistance);
  const bool rightKnown = GetSliceDistance(right, rightDistance);
  if (leftKnown != rightKnown)
    return leftKnown ? -1 : 1;
  if (!leftKnown || leftDistance == rightDistance)
    return 0;
  return leftDistance < rightDistance ? -1 : 1;
}

std::vector<vorn::DICOMTag> vorn::SortByImagePositionPatient::GetOwnTagsOfInterest() const
{
  // Both tags are needed: without the orientation GetSliceDistance returns false, and the position
  // alone orders nothing.
  return {ImagePositionPatient, ImageOrientationPatient};
}

std::string vorn::SortByImagePositionPatient::Describe() const
{
  return "Image Position (Patient) along the slice normal";
}
