/*
 * Compares two frames by the text of one tag, read from each through GetTagValueAsString. Compare
 * ranks both texts with Kind and looks at the values themselves only when the ranks agree. A
 * result of 0 lets the base class ask the secondary criterion.
 */
#include "vornDICOMSortByTag.h"

#include "vornDICOMNumbers.h"

namespace
{
  /** Where a value falls in the order: absent, one number, other text. Ranking
   *  the kinds first keeps the order transitive when numbers and text mix. */
  int Kind(const std::string &value, double &number)
  {
    if (value.empty())
      return 0;
    std::vector<double> numbers;
    // Text that parses to several numbers ranks as other text, since no single number could order
    // it.
    if (vorn::ParseDICOMNumbers(value, numbers) && numbers.size() == 1)
    {
      number = numbers[0];
      return 1;
    }
    return 2;
  }
} // namespace

vorn::DICOMSortByTag::Pointer vorn::DICOMSortByTag::New(const DICOMTag &tag,
                                                        const DICOMSortCriterion *secondaryCriterion)
{
  Pointer criterion = new DICOMSortByTag(tag, secondaryCriterion);
  // An itk::LightObject starts with one reference and the smart pointer adds another; dropping the
  // first lets the pointer's release free the object.
  criterion->UnRegister();
  return criterion;
}

vorn::DICOMSortByTag::DICOMSortByTag(const DICOMTag &tag, const DICOMSortCriterion *secondaryCriterion)
  : DICOMSortCriterion(secondaryCriterion), m_Tag(tag)
{
}

vorn::DICOMSortByTag::~DICOMSortByTag() = default;

int vorn::DICOMSortByTag::Compare(const DICOMDatasetAccessingImageFrameInfo *left,
                                  const DICOMDatasetAccessingImageFrameInfo *right) const
{
  const std::string leftValue = left->GetTagValueAsString(m_Tag);
  const std::string rightValue = right->GetTagValueAsString(m_Tag);
  double leftNumber = 0;
  double rightNumber = 0;
  const int leftKind = Kind(leftValue, leftNumber);
  const int rightKind = Kind(rightValue, rightNumber);
  if (leftKind != rightKind)
    return leftKind < rightKind ? -1 : 1;
  // Numbers need this branch because text order would put "10" before "9".
  if (leftKind == 1)
    return leftNumber < rightNumber ? -1 : (rightNumber < leftNumber ? 1 : 0);
  return leftValue.compare(rightValue) < 0 ? -1 : (leftValue == rightValue ? 0 : 1);
}

std::vector<vorn::DICOMTag> vorn::DICOMSortByTag::GetOwnTagsOfInterest() const
{
  return {m_Tag};
}

std::string vorn::DICOMSortByTag::Describe() const
{
  return "Tag " + m_Tag.ToString();
}
