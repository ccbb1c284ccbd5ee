/*
 * Ties a frame to the tag cache it was scanned into, so that tag lookups go through the cache with
 * the frame as key, and turns lists of such pairs back into bare frames.
 */
#include "vornDICOMDatasetAccessingImageFrameInfo.h"

#include "vornDICOMTagCache.h"

vorn::DICOMDatasetAccessingImageFrameInfo::Pointer vorn::DICOMDatasetAccessingImageFrameInfo::New(
  DICOMImageFrameInfo *frame, const DICOMTagCache *cache)
{
  // A new ITK object starts with one reference and the smart pointer adds a second. UnRegister()
  // drops the first, so the returned pointer is the sole owner; without it the object would never
  // be freed.
  Pointer info = new DICOMDatasetAccessingImageFrameInfo(frame, cache);
  info->UnRegister();
  return info;
}

vorn::DICOMDatasetAccessingImageFrameInfo::DICOMDatasetAccessingImageFrameInfo(DICOMImageFrameInfo *frame,
                                                                               const DICOMTagCache *cache)
  : m_Frame(frame), m_Cache(cache)
{
}

vorn::DICOMDatasetAccessingImageFrameInfo::~DICOMDatasetAccessingImageFrameInfo() = default;

std::string vorn::DICOMDatasetAccessingImageFrameInfo::GetFilenameIfAvailable() const
{
  return m_Frame.IsNotNull() ? m_Frame->Filename : std::string();
}

std::string vorn::DICOMDatasetAccessingImageFrameInfo::GetTagValueAsString(const DICOMTag &tag) const
{
  return m_Cache.IsNotNull() ? m_Cache->GetTagValue(m_Frame, tag) : std::string();
}

vorn::DICOMImageFrameList vorn::ConvertToDICOMImageFrameList(const DICOMDatasetAccessingImageFrameList &frames)
{
  DICOMImageFrameList result;
  result.reserve(frames.size());
  for (const DICOMDatasetAccessingImageFrameInfo::Pointer &frame : frames)
    result.push_back(frame->GetFrameInfo());
  return result;
}
