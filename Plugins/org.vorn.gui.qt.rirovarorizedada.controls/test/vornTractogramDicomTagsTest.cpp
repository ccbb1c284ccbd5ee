// The tag table logic of the tractogram DICOM tag editor.
#include "vornTractogramDicomTags.h"

#include "vornStringProperty.h"

#include <gtest/gtest.h>

namespace tags = vorn::TractogramDicomTags;

// Every display key yields a row even when the list lacks it, so the table keeps its twelve rows
// and their order whatever the properties hold.
TEST(TractogramDicomTags, RowsShowTheKeysAndZeroForMissingValues)
{
  auto properties = vorn::PropertyList::New();
  auto rows = tags::Rows(properties);
  ASSERT_EQ(12u, rows.size());
  EXPECT_EQ("DICOM.patient_id", rows[0].first);
  EXPECT_EQ("DICOM.patient_name", rows[1].first);
  EXPECT_EQ("DICOM.anatomy.meaning", rows[11].first);
  for (const auto &row : rows)
    EXPECT_EQ("0", row.second) << row.first;
  // The copied keys are the first six display keys in the same order, so the two lists cannot be
  // reordered independently.
  EXPECT_EQ((std::vector<std::string>(tags::DisplayKeys().begin(), tags::DisplayKeys().begin() + 6)), tags::CopyKeys());

  properties->SetStringProperty("DICOM.patient_name", "Doe^Jane");
  properties->SetIntProperty("DICOM.anatomy.value", 7); // not a string: shown as "0"
  rows = tags::Rows(properties);
  EXPECT_EQ("Doe^Jane", rows[1].second);
  EXPECT_EQ("0", rows[10].second);
  // A null list is read like an empty one and gives "0".
  EXPECT_EQ("0", tags::ValueOf(nullptr, "DICOM.patient_id"));
}

TEST(TractogramDicomTags, CopyWritesTheSixIdentityKeysOnly)
{
  auto image = vorn::PropertyList::New();
  image->SetStringProperty("DICOM.patient_id", "P-17");
  image->SetStringProperty("DICOM.anatomy.value", "T-A0095"); // not an identity key
  auto tractogram = vorn::PropertyList::New();
  tractogram->SetStringProperty("DICOM.patient_name", "Old^Name");
  tractogram->SetStringProperty("DICOM.model_code.value", "kept");
  tags::CopyIdentity(image, tractogram);
  EXPECT_EQ("P-17", tags::ValueOf(tractogram, "DICOM.patient_id"));
  // The source holds only the patient id, so the other five keys must be written as "0", which
  // also replaces "Old^Name". GetStringProperty is used because ValueOf returns "0" for a missing
  // key too and could not prove the write.
  for (const std::string &key : tags::CopyKeys())
    if (key != "DICOM.patient_id")
    {
      std::string value;
      ASSERT_TRUE(tractogram->GetStringProperty(key, value)) << key;
      EXPECT_EQ("0", value) << key;
    }
  EXPECT_EQ("kept", tags::ValueOf(tractogram, "DICOM.model_code.value"));
  EXPECT_EQ("0", tags::ValueOf(tractogram, "DICOM.anatomy.value"));
}

TEST(TractogramDicomTags, ValueRepresentationRules)
{
  // An empty string means the value is accepted; any other text is the reason for refusing it.
  EXPECT_EQ("", tags::ValueRepresentationProblem("DICOM.study_instance_uid", "1.2.840.10008.1.2"));
  EXPECT_NE("", tags::ValueRepresentationProblem("DICOM.study_instance_uid", "1.2.abc"));
  // The digits themselves are legal, so only the length, one past DICOM's limit of 64 characters
  // for a UID, can cause the refusal.
  EXPECT_NE("", tags::ValueRepresentationProblem("DICOM.sop_instance_uid", std::string(65, '1')));
  EXPECT_EQ("", tags::ValueRepresentationProblem("DICOM.patient_name", "Doe^Jane"));
  EXPECT_NE("", tags::ValueRepresentationProblem("DICOM.patient_name", "Doe\nJane"));
  EXPECT_NE("", tags::ValueRepresentationProblem("DICOM.anatomy.meaning", std::string(65, 'a')));
}
