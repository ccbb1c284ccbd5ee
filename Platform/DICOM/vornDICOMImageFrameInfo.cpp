/*
 * Creates reference-counted records of a file name and frame number.
 */
#include "vornDICOMImageFrameInfo.h"

vorn::DICOMImageFrameInfo::Pointer vorn::DICOMImageFrameInfo::New(const std::string &filename, unsigned int frameNo)
{
  Pointer frame = new DICOMImageFrameInfo(filename, frameNo);
  // The object starts with a count of one; without this it would never be freed.
  frame->UnRegister();
  return frame;
}

vorn::DICOMImageFrameInfo::DICOMImageFrameInfo(const std::string &filename, unsigned int frameNo)
  : Filename(filename), FrameNo(frameNo)
{
}

vorn::DICOMImageFrameInfo::~DICOMImageFrameInfo() = default;
