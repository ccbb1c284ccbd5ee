/*
 * Stores each frame with its scanned values in a vector that keeps scan order, and finds them
 * again through a map from frame pointer to vector position.
 */
#include "vornDICOMTagCache.h"

vorn::DICOMTagCache::DICOMTagCache() = default;

vorn::DICOMTagCache::~DICOMTagCache() = default;

void vorn::DICOMTagCache::AddFrame(DICOMImageFrameInfo *frame, const TagValues &values)
{
  // The index is taken before push_back, when the size equals the new entry's position; the first
  // frame gets 0.
  m_Index[frame] = m_Entries.size();
  m_Entries.push_back({frame, values});
  this->Modified();
}

vorn::DICOMDatasetAccessingImageFrameList vorn::DICOMTagCache::GetFrameInfoList() const
{
  DICOMDatasetAccessingImageFrameList frames;
  frames.reserve(m_Entries.size());
  for (const Entry &entry : m_Entries)
    frames.push_back(DICOMDatasetAccessingImageFrameInfo::New(entry.frame, this));
  return frames;
}

std::string vorn::DICOMTagCache::GetTagValue(const DICOMImageFrameInfo *frame, const DICOMTag &tag) const
{
  const auto entry = m_Index.find(frame);
  if (entry == m_Index.end())
    return std::string();
  const TagValues &values = m_Entries[entry->second].values;
  const auto value = values.find(tag);
  return value != values.end() ? value->second : std::string();
}
