/*
 * Runs a chain of criteria in which each one decides by its own Compare and passes a tie to the
 * secondary criterion. Tag collection and printing follow the same links.
 */
#include "vornDICOMSortCriterion.h"

#include <ostream>

vorn::DICOMSortCriterion::DICOMSortCriterion(const DICOMSortCriterion *secondaryCriterion)
  : m_SecondaryCriterion(secondaryCriterion)
{
}

vorn::DICOMSortCriterion::~DICOMSortCriterion() = default;

std::vector<vorn::DICOMTag> vorn::DICOMSortCriterion::GetTagsOfInterest() const
{
  std::vector<DICOMTag> tags = this->GetOwnTagsOfInterest();
  if (m_SecondaryCriterion.IsNotNull())
  {
    const std::vector<DICOMTag> next = m_SecondaryCriterion->GetTagsOfInterest();
    // Tags are appended in chain order, and one used by two criteria appears twice.
    tags.insert(tags.end(), next.begin(), next.end());
  }
  return tags;
}

bool vorn::DICOMSortCriterion::IsLeftBefore(const DICOMDatasetAccessingImageFrameInfo *left,
                                            const DICOMDatasetAccessingImageFrameInfo *right) const
{
  const int order = this->Compare(left, right);
  if (order != 0)
    return order < 0;
  // A tie at the chain's end gives false in both directions, as std::stable_sort requires of equal
  // frames.
  return m_SecondaryCriterion.IsNotNull() && m_SecondaryCriterion->IsLeftBefore(left, right);
}

void vorn::DICOMSortCriterion::PrintChain(std::ostream &os) const
{
  os << this->Describe() << "\n";
  if (m_SecondaryCriterion.IsNotNull())
    m_SecondaryCriterion->PrintChain(os);
}
