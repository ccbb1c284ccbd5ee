#ifndef vornDICOMSegmentationConstants_h
#define vornDICOMSegmentationConstants_h

#include "vornDICOMTagPath.h"

namespace vorn
{
  /** Tag paths of the attributes of a segment (an item of the Segment
   *  Sequence (0062,0002) of a DICOM Segmentation), under which a label
   *  keeps its coded description. */
  struct DICOMSegmentationConstants
  {
    static DICOMTagPath SEGMENT_SEQUENCE_PATH();
    static DICOMTagPath SEGMENT_NUMBER_PATH();
    static DICOMTagPath SEGMENT_LABEL_PATH();
    static DICOMTagPath SEGMENT_ALGORITHM_TYPE_PATH();

    static DICOMTagPath ANATOMIC_REGION_SEQUENCE_PATH();

    static DICOMTagPath SEGMENT_CATEGORY_CODE_SEQUENCE_PATH();
    static DICOMTagPath SEGMENT_CATEGORY_CODE_VALUE_PATH();
    static DICOMTagPath SEGMENT_CATEGORY_CODE_SCHEME_PATH();
    static DICOMTagPath SEGMENT_CATEGORY_CODE_MEANING_PATH();

    static DICOMTagPath SEGMENT_TYPE_CODE_SEQUENCE_PATH();
    static DICOMTagPath SEGMENT_TYPE_CODE_VALUE_PATH();
    static DICOMTagPath SEGMENT_TYPE_CODE_SCHEME_PATH();
    static DICOMTagPath SEGMENT_TYPE_CODE_MEANING_PATH();

    static DICOMTagPath SEGMENT_MODIFIER_CODE_SEQUENCE_PATH();
    static DICOMTagPath SEGMENT_MODIFIER_CODE_VALUE_PATH();
    static DICOMTagPath SEGMENT_MODIFIER_CODE_SCHEME_PATH();
    static DICOMTagPath SEGMENT_MODIFIER_CODE_MEANING_PATH();
  };
} // namespace vorn

#endif
