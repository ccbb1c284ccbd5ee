/*
 * Groups frames by the values of their distinguishing tags, then orders each group with the
 * criterion chain. Sort reads values through the frames, so the tags from GetTagsOfInterest have
 * to be available there beforehand. Sorting leaves the sorter and the input list unchanged and
 * returns new lists.
 */
#include "vornDICOMTagBasedSorter.h"

#include <algorithm>
#include <map>
#include <ostream>

vorn::DICOMTagBasedSorter::DICOMTagBasedSorter() = default;

vorn::DICOMTagBasedSorter::~DICOMTagBasedSorter() = default;

void vorn::DICOMTagBasedSorter::AddDistinguishingTag(const DICOMTag &tag, TagValueProcessor *processor)
{
  // The shared_ptr deletes the processor with its last owner, so it must come from new, and the
  // same pointer must not be passed for two tags: each call starts a separate count.
  m_DistinguishingTags.push_back({tag, std::shared_ptr<const TagValueProcessor>(processor)});
}

std::vector<vorn::DICOMTag> vorn::DICOMTagBasedSorter::GetDistinguishingTags() const
{
  std::vector<DICOMTag> tags;
  for (const Distinguishing &entry : m_DistinguishingTags)
    tags.push_back(entry.tag);
  return tags;
}

std::vector<vorn::DICOMTag> vorn::DICOMTagBasedSorter::GetTagsOfInterest() const
{
  std::vector<DICOMTag> tags = this->GetDistinguishingTags();
  if (m_SortCriterion.IsNotNull())
  {
    const std::vector<DICOMTag> criterionTags = m_SortCriterion->GetTagsOfInterest();
    tags.insert(tags.end(), criterionTags.begin(), criterionTags.end());
  }
  return tags;
}

std::vector<vorn::DICOMDatasetAccessingImageFrameList> vorn::DICOMTagBasedSorter::Sort(
  const DICOMDatasetAccessingImageFrameList &frames) const
{
  std::vector<DICOMDatasetAccessingImageFrameList> blocks;
  std::map<std::vector<std::string>, std::size_t> blockOfValues;
  for (const DICOMDatasetAccessingImageFrameInfo::Pointer &frame : frames)
  {
    // The key holds one text per distinguishing tag, in the order added. Without such tags every
    // key is empty and all frames share one block.
    std::vector<std::string> values;
    for (const Distinguishing &entry : m_DistinguishingTags)
    {
      const std::string value = frame->GetTagValueAsString(entry.tag);
      values.push_back(entry.processor ? (*entry.processor)(value) : value);
    }
    // Offers the next free index, which emplace ignores if the key is known. Keys A, B, A give
    // indices 0, 1, 0, so the first block gets frames one and three.
    const auto found = blockOfValues.emplace(values, blocks.size());
    if (found.second)
      blocks.emplace_back();
    blocks[found.first->second].push_back(frame);
  }
  if (m_SortCriterion.IsNotNull())
  {
    // Stable: frames equal to the end of the chain keep their input order.
    for (DICOMDatasetAccessingImageFrameList &block : blocks)
      std::stable_sort(block.begin(),
                       block.end(),
                       [this](const DICOMDatasetAccessingImageFrameInfo::Pointer &left,
                              const DICOMDatasetAccessingImageFrameInfo::Pointer &right)
                       { return m_SortCriterion->IsLeftBefore(left, right); });
  }
  return blocks;
}

void vorn::DICOMTagBasedSorter::PrintConfiguration(std::ostream &os) const
{
  os << "Distinguishing tags:";
  for (const Distinguishing &entry : m_DistinguishingTags)
    os << " " << entry.tag.ToString();
  os << "\nSort criteria:\n";
  if (m_SortCriterion.IsNotNull())
    m_SortCriterion->PrintChain(os);
}
