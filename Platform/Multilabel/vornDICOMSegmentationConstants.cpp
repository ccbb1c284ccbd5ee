/*
 * Builds the tag paths that lead from a DICOM Segmentation to the attributes of its segments. Each
 * path starts with any item of the Segment Sequence, so it names an attribute for segments in
 * general and not for one numbered segment. Paths to single values come from three helpers, one
 * for each nesting depth, while paths to sequences are written out and end in an item selection
 * instead of an element. Every call makes a new path, and no state is shared.
 */
#include "vornDICOMSegmentationConstants.h"

namespace
{
  // Code Value, Coding Scheme Designator, Code Meaning of a code sequence item.
  constexpr std::uint16_t CodeGroup = 0x0008;
  // Element numbers within group 0008, where DICOM keeps the parts of a code even when the
  // enclosing sequence belongs to group 0062.
  constexpr std::uint16_t CodeValue = 0x0100;
  constexpr std::uint16_t CodingScheme = 0x0102;
  constexpr std::uint16_t CodeMeaning = 0x0104;

  // For example, 0x0005 gives any item of (0062,0002), then the element (0062,0005).
  vorn::DICOMTagPath InSegment(std::uint16_t element)
  {
    return vorn::DICOMTagPath().AddAnySelection(0x0062, 0x0002).AddElement(0x0062, element);
  }
  // The sequence argument is an element number in group 0062. For example, 0x0003 with CodeValue
  // gives any item of (0062,0002), any item of (0062,0003), then (0008,0100).
  vorn::DICOMTagPath InCodeSequence(std::uint16_t sequence, std::uint16_t element)
  {
    return vorn::DICOMTagPath()
      .AddAnySelection(0x0062, 0x0002)
      .AddAnySelection(0x0062, sequence)
      .AddElement(CodeGroup, element);
  }
  vorn::DICOMTagPath InModifierSequence(std::uint16_t element)
  {
    // The modifier sequence is an attribute of the type code's item.
    return vorn::DICOMTagPath()
      .AddAnySelection(0x0062, 0x0002)
      .AddAnySelection(0x0062, 0x000F)
      .AddAnySelection(0x0062, 0x0011)
      .AddElement(CodeGroup, element);
  }
} // namespace

vorn::DICOMTagPath vorn::DICOMSegmentationConstants::SEGMENT_SEQUENCE_PATH()
{
  return DICOMTagPath().AddAnySelection(0x0062, 0x0002);
}
vorn::DICOMTagPath vorn::DICOMSegmentationConstants::SEGMENT_NUMBER_PATH() { return InSegment(0x0004); }
vorn::DICOMTagPath vorn::DICOMSegmentationConstants::SEGMENT_LABEL_PATH() { return InSegment(0x0005); }
vorn::DICOMTagPath vorn::DICOMSegmentationConstants::SEGMENT_ALGORITHM_TYPE_PATH() { return InSegment(0x0008); }
vorn::DICOMTagPath vorn::DICOMSegmentationConstants::ANATOMIC_REGION_SEQUENCE_PATH()
{
  // This sequence is in group 0008, so the helpers, which assume group 0062 below the segment,
  // cannot build its path.
  return DICOMTagPath().AddAnySelection(0x0062, 0x0002).AddAnySelection(0x0008, 0x2218);
}
vorn::DICOMTagPath vorn::DICOMSegmentationConstants::SEGMENT_CATEGORY_CODE_SEQUENCE_PATH()
{
  return DICOMTagPath().AddAnySelection(0x0062, 0x0002).AddAnySelection(0x0062, 0x0003);
}
vorn::DICOMTagPath vorn::DICOMSegmentationConstants::SEGMENT_CATEGORY_CODE_VALUE_PATH()
{
  return InCodeSequence(0x0003, CodeValue);
}
vorn::DICOMTagPath vorn::DICOMSegmentationConstants::SEGMENT_CATEGORY_CODE_SCHEME_PATH()
{
  return InCodeSequence(0x0003, CodingScheme);
}
vorn::DICOMTagPath vorn::DICOMSegmentationConstants::SEGMENT_CATEGORY_CODE_MEANING_PATH()
{
  return InCodeSequence(0x0003, CodeMeaning);
}
vorn::DICOMTagPath vorn::DICOMSegmentationConstants::SEGMENT_TYPE_CODE_SEQUENCE_PATH()
{
  // 0x000F is the type code sequence; InModifierSequence passes through the same one, so the two
  // must agree.
  return DICOMTagPath().AddAnySelection(0x0062, 0x0002).AddAnySelection(0x0062, 0x000F);
}
vorn::DICOMTagPath vorn::DICOMSegmentationConstants::SEGMENT_TYPE_CODE_VALUE_PATH()
{
  return InCodeSequence(0x000F, CodeValue);
}
vorn::DICOMTagPath vorn::DICOMSegmentationConstants::SEGMENT_TYPE_CODE_SCHEME_PATH()
{
  return InCodeSequence(0x000F, CodingScheme);
}
vorn::DICOMTagPath vorn::DICOMSegmentationConstants::SEGMENT_TYPE_CODE_MEANING_PATH()
{
  return InCodeSequence(0x000F, CodeMeaning);
}
vorn::DICOMTagPath vorn::DICOMSegmentationConstants::SEGMENT_MODIFIER_CODE_SEQUENCE_PATH()
{
  // The same three levels as in InModifierSequence, without the final element; a change to one has
  // to be made in the other.
  return DICOMTagPath()
    .AddAnySelection(0x0062, 0x0002)
    .AddAnySelection(0x0062, 0x000F)
    .AddAnySelection(0x0062, 0x0011);
}
vorn::DICOMTagPath vorn::DICOMSegmentationConstants::SEGMENT_MODIFIER_CODE_VALUE_PATH()
{
  return InModifierSequence(CodeValue);
}
vorn::DICOMTagPath vorn::DICOMSegmentationConstants::SEGMENT_MODIFIER_CODE_SCHEME_PATH()
{
  return InModifierSequence(CodingScheme);
}
vorn::DICOMTagPath vorn::DICOMSegmentationConstants::SEGMENT_MODIFIER_CODE_MEANING_PATH()
{
  return InModifierSequence(CodeMeaning);
}
