#ifndef vornDICOMTag_h
#define vornDICOMTag_h

#include <cstdint>
#include <string>

namespace vorn
{
  /** A DICOM element address (group, element); ordered group first. */
  class DICOMTag
  {
  public:
    DICOMTag(std::uint16_t group, std::uint16_t element) : m_Group(group), m_Element(element) {}

    std::uint16_t GetGroup() const { return m_Group; }
    std::uint16_t GetElement() const { return m_Element; }

    /** "(gggg,eeee)" in upper-case hexadecimal, as log lines show tags. */
    std::string ToString() const;

    bool operator==(const DICOMTag &other) const { return m_Group == other.m_Group && m_Element == other.m_Element; }
    bool operator!=(const DICOMTag &other) const { return !(*this == other); }
    bool operator<(const DICOMTag &other) const
    {
      return m_Group < other.m_Group || (m_Group == other.m_Group && m_Element < other.m_Element);
    }

  private:
    std::uint16_t m_Group;
    std::uint16_t m_Element;
  };

  /** The geometry tags the series readers and sorters share. */
  namespace DICOMTags
  {
    inline const DICOMTag ImagePositionPatient(0x0020, 0x0032);
    inline const DICOMTag ImageOrientationPatient(0x0020, 0x0037);
  } // namespace DICOMTags
} // namespace vorn

#endif
