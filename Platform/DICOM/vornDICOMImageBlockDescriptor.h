#ifndef vornDICOMImageBlockDescriptor_h
#define vornDICOMImageBlockDescriptor_h

#include "vornDICOMImageFrameInfo.h"
#include "vornImage.h"

#include <map>
#include <string>

namespace vorn
{
  /** One output of a DICOM series reader: its ordered frames, integer
   *  properties such as "timesteps", and the image loaded for it. A value:
   *  copies share the frames and the loaded image but not the properties. */
  class DICOMImageBlockDescriptor
  {
  public:
    void SetImageFrameList(const DICOMImageFrameList &frames) { m_Frames = frames; }
    const DICOMImageFrameList &GetImageFrameList() const { return m_Frames; }

    void SetIntProperty(const std::string &key, int value) { m_IntProperties[key] = value; }
    /** The property's value, or defaultValue when the block has no such key. */
    int GetIntProperty(const std::string &key, int defaultValue) const;

    void SetVornImage(Image *image) { m_Image = image; }
    /** The loaded image; null before loading. */
    Image::Pointer GetVornImage() const { return m_Image; }

  private:
    DICOMImageFrameList m_Frames;
    std::map<std::string, int> m_IntProperties;
    Image::Pointer m_Image;
  };
} // namespace vorn

#endif
