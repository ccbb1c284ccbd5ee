#ifndef vornDICOMTagPath_h
#define vornDICOMTagPath_h

#include <cstdint>
#include <string>
#include <vector>

namespace vorn
{
  /** A path to a DICOM attribute through nested sequences: a list of tags,
   *  each either a plain element or a sequence whose every item is meant
   *  ("[*]"). */
  class DICOMTagPath
  {
  public:
    struct Node
    {
      std::uint16_t group = 0;
      std::uint16_t element = 0;
      bool anyItem = false;
      bool operator==(const Node &other) const
      {
        return group == other.group && element == other.element && anyItem == other.anyItem;
      }
    };

    DICOMTagPath() = default;
    DICOMTagPath(std::uint16_t group, std::uint16_t element) { this->AddElement(group, element); }

    DICOMTagPath &AddElement(std::uint16_t group, std::uint16_t element);
    /** A sequence of which every item is meant. */
    DICOMTagPath &AddAnySelection(std::uint16_t group, std::uint16_t element);

    const std::vector<Node> &GetNodes() const { return m_Nodes; }
    bool IsEmpty() const { return m_Nodes.empty(); }
    bool operator==(const DICOMTagPath &other) const { return m_Nodes == other.m_Nodes; }

  private:
    std::vector<Node> m_Nodes;
  };

  /** The property name of a DICOM tag: "DICOM.", the group and the element
   *  as four upper-case hexadecimal digits each, joined by a dot; for
   *  example "DICOM.0008.0060". */
  std::string GeneratePropertyNameForDICOMTag(unsigned int group, unsigned int element);

  /** The property name of a tag path: "DICOM" followed, for each node, by
   *  ".GGGG.EEEE" and, for a sequence of any item, ".[*]"; for example
   *  "DICOM.0062.0002.[*].0062.0004". An empty path gives "". */
  std::string DICOMTagPathToPropertyName(const DICOMTagPath &path);
} // namespace vorn

#endif
