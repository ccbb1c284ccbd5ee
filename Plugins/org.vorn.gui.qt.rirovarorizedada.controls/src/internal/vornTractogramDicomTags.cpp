/*
 * Defines which DICOM properties of a tractogram are shown, which are copied from an image, and
 * which values may be entered. Display and copying both read through ValueOf, so a missing
 * property appears as "0" in either case. The key lists are built on first use and shared by later
 * calls.
 */
#include "vornTractogramDicomTags.h"

#include <algorithm>

const std::vector<std::string> &vorn::TractogramDicomTags::DisplayKeys()
{
  static const std::vector<std::string> keys{"DICOM.patient_id",
                                             "DICOM.patient_name",
                                             "DICOM.study_instance_uid",
                                             "DICOM.series_instance_uid",
                                             "DICOM.sop_instance_uid",
                                             "DICOM.frame_of_reference_uid",
                                             "DICOM.algo_family_code.value",
                                             "DICOM.algo_family_code.meaning",
                                             "DICOM.model_code.value",
                                             "DICOM.model_code.meaning",
                                             "DICOM.anatomy.value",
                                             "DICOM.anatomy.meaning"};
  return keys;
}

const std::vector<std::string> &vorn::TractogramDicomTags::CopyKeys()
{
  // Takes the first six display keys, patient id to frame of reference UID. Reordering or
  // inserting keys at the front of DisplayKeys changes what gets copied.
  static const std::vector<std::string> keys(DisplayKeys().begin(), DisplayKeys().begin() + 6);
  return keys;
}

std::string vorn::TractogramDicomTags::ValueOf(const PropertyList *properties, const std::string &key)
{
  std::string value;
  // A property that is found but empty is returned as it is; "0" stands only for a missing list or
  // key.
  if (properties != nullptr && properties->GetStringProperty(key, value))
    return value;
  return "0";
}

std::vector<std::pair<std::string, std::string>> vorn::TractogramDicomTags::Rows(const PropertyList *properties)
{
  std::vector<std::pair<std::string, std::string>> rows;
  for (const std::string &key : DisplayKeys())
    rows.emplace_back(key, ValueOf(properties, key));
  return rows;
}

void vorn::TractogramDicomTags::CopyIdentity(const PropertyList *image, PropertyList *tractogram)
{
  if (tractogram == nullptr)
    return;
  // Existing values are overwritten, and a null image writes "0" under all six keys.
  for (const std::string &key : CopyKeys())
    tractogram->SetStringProperty(key, ValueOf(image, key));
}

std::string vorn::TractogramDicomTags::ValueRepresentationProblem(const std::string &key, const std::string &value)
{
  // The rule is chosen by the key's ending: "DICOM.study_instance_uid" is checked as a UID,
  // "DICOM.patient_id" as plain text.
  const bool uid = key.size() > 4 && key.compare(key.size() - 4, 4, "_uid") == 0;
  if (value.size() > 64)
    return "At most 64 characters.";
  if (uid)
  {
    // "1.2.840" passes and "1.2a" does not; an empty value passes too, since all_of is true for an
    // empty range.
    if (!std::all_of(value.begin(), value.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; }))
      return "A UID holds digits and dots only, at most 64 characters.";
    return std::string();
  }
  // Where char is signed, bytes from 0x80 up are negative; without the cast, UTF-8 letters would
  // count as control characters.
  if (std::any_of(value.begin(), value.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }))
    return "No control characters, at most 64 characters.";
  return std::string();
}
