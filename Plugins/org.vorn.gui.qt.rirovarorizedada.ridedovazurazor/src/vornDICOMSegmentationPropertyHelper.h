#ifndef vornDICOMSegmentationPropertyHelper_h
#define vornDICOMSegmentationPropertyHelper_h

#define VORN_FIBERPROCESSING_EXPORT __attribute__((visibility("default")))

namespace vorn
{
  class Label;
  class LabelSetImage;

  /** Fills the properties that a DICOM Segmentation writer reads from a
   *  label-set image: the image-level attributes of the series and, for
   *  each label, the coded description of its segment taken from the
   *  anatomical-structure presets by the label's name. */
  class VORN_FIBERPROCESSING_EXPORT DICOMSegmentationPropertyHelper
  {
  public:
    /** Writes Modality "SEG", Series Description "Vorn Segmentation",
     *  Content Creator's Name "Vorn", Clinical Trial Series ID "Session 1",
     *  Time Point ID "0" and Coordinating Center Name "Unknown" into the
     *  image's property list, then the segment properties of every label. */
    static void DeriveDICOMSegmentationProperties(LabelSetImage *image);

    /** Writes the label's segment number, label and algorithm type
     *  ("SEMIAUTOMATIC"), then the category, type and modifier codes of the
     *  preset whose name equals the label's name (codes that are empty, or
     *  all of them when no preset matches, are not written). */
    static void SetDICOMSegmentProperties(Label *label);
  };
} // namespace vorn

#endif
