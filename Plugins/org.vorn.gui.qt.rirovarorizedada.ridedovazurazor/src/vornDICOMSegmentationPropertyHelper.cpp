/*
 * Describes a label-set image for DICOM as string properties: six fixed image-level values first,
 * then one group per label. Control passes from the image function to the label function once for
 * each label. There the label's name is the key into two preset tables, and the results are stored
 * under property names derived from DICOM tags or tag paths.
 */
#include "vornDICOMSegmentationPropertyHelper.h"

#include "vornAnatomicalStructureColorPresets.h"
#include "vornDICOMSegmentationConstants.h"
#include "vornDICOMTagPath.h"
#include "vornLabelSetImage.h"
#include "vornTemporoSpatialStringProperty.h"

#include <string>

void vorn::DICOMSegmentationPropertyHelper::DeriveDICOMSegmentationProperties(LabelSetImage *image)
{
  // A null image is ignored without a message, and so is a null label below.
  if (image == nullptr)
    return;
  PropertyList *properties = image->GetPropertyList();
  auto write = [properties](unsigned int group, unsigned int element, const char *value)
  { properties->SetProperty(GeneratePropertyNameForDICOMTag(group, element), TemporoSpatialStringProperty::New(value)); };
  write(0x0008, 0x0060, "SEG");
  write(0x0008, 0x103E, "Vorn Segmentation");
  write(0x0070, 0x0084, "Vorn");
  write(0x0012, 0x0071, "Session 1");
  write(0x0012, 0x0050, "0");
  write(0x0012, 0x0060, "Unknown");

  for (const Label::Pointer &label : image->GetLabels())
    SetDICOMSegmentProperties(label);
}

void vorn::DICOMSegmentationPropertyHelper::SetDICOMSegmentProperties(Label *label)
{
  if (label == nullptr)
    return;
  // The presets are created and loaded anew for each label, so the cost grows with the number of
  // labels.
  AnatomicalStructureColorPresets::Pointer presets = AnatomicalStructureColorPresets::New();
  presets->LoadPreset();

  // Category and type are looked up independently, so a name found in one table alone still gets
  // that table's codes.
  AnatomicalStructureColorPresets::Category category;
  const auto &categories = presets->GetCategoryPresets();
  const auto foundCategory = categories.find(label->GetName());
  if (foundCategory != categories.end())
    category = foundCategory->second;

  AnatomicalStructureColorPresets::Type type;
  const auto &types = presets->GetTypePresets();
  const auto foundType = types.find(label->GetName());
  if (foundType != types.end())
    type = foundType->second;

  auto write = [label](const DICOMTagPath &path, const std::string &value)
  { label->SetProperty(DICOMTagPathToPropertyName(path), TemporoSpatialStringProperty::New(value), "", false); };
  // An empty code produces no property at all, so this call does not put an empty string on the
  // label.
  auto writeCode = [&write](const DICOMTagPath &path, const std::string &value)
  {
    if (!value.empty())
      write(path, value);
  };

  using C = DICOMSegmentationConstants;
  // The segment number is the label's pixel value as text: value 3 becomes "3".
  write(C::SEGMENT_NUMBER_PATH(), std::to_string(label->GetValue()));
  write(C::SEGMENT_LABEL_PATH(), label->GetName());
  write(C::SEGMENT_ALGORITHM_TYPE_PATH(), "SEMIAUTOMATIC");
  writeCode(C::SEGMENT_CATEGORY_CODE_VALUE_PATH(), category.codeValue);
  writeCode(C::SEGMENT_CATEGORY_CODE_SCHEME_PATH(), category.codeScheme);
  writeCode(C::SEGMENT_CATEGORY_CODE_MEANING_PATH(), category.codeName);
  writeCode(C::SEGMENT_TYPE_CODE_VALUE_PATH(), type.codeValue);
  writeCode(C::SEGMENT_TYPE_CODE_SCHEME_PATH(), type.codeScheme);
  writeCode(C::SEGMENT_TYPE_CODE_MEANING_PATH(), type.codeName);
  writeCode(C::SEGMENT_MODIFIER_CODE_VALUE_PATH(), type.modifier.codeValue);
  writeCode(C::SEGMENT_MODIFIER_CODE_SCHEME_PATH(), type.modifier.codeScheme);
  writeCode(C::SEGMENT_MODIFIER_CODE_MEANING_PATH(), type.modifier.codeName);
}
