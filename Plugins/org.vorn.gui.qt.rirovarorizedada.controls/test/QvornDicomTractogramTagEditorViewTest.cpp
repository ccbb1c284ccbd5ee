// The tractogram DICOM tag editor: the table, edits, copies from the selected
// image, and the tags through the DICOM tractogram writer and reader.
#include "QvornAbstractView.h"
#include "QvornDataStorageComboBoxWithSelectNone.h"
#include "vornFiberBundle.h"
#include "vornIOUtil.h"
#include "vornViewFixtures.h"
#include "vornViewTestHarness.h"

#include <QAbstractButton>
#include <QHeaderView>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace
{
  // The order is the table's row order, and the tests address rows by number: row 1 is
  // DICOM.patient_name, row 2 DICOM.study_instance_uid. Indices 0 to 5 are the tags a copy from an
  // image replaces. An entry added or moved here also changes the literal 12, the copy loop's
  // bounds and the list of values in the writer test.
  const std::vector<std::string> Keys{"DICOM.patient_id",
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

  class TagEditor : public ::testing::Test
  {
  protected:
    static void SetUpTestSuite()
    {
      // Function-local statics are initialised once per process, so a repeated run of the suite
      // does not load the plug-ins again, and the loader lives on past each fixture's own harness.
      static vorn::ViewTestHarness loader(false);
      static const int started = loader.LoadPlugins();
      ASSERT_GE(started, 1);
    }

    void SetUp() override
    {
      view = harness.CreateView("QvornDicomTractogramTagEditorView");
      ASSERT_NE(nullptr, view);
      table = harness.GetViewWidget(view)->findChild<QTableWidget *>("m_TagTable");
      copy = harness.GetViewWidget(view)->findChild<QAbstractButton *>("m_CopyPropsButton");
      box = harness.GetViewWidget(view)->findChild<QvornDataStorageComboBoxWithSelectNone *>("m_TractogramBox");
      // findChild gives null when either the object name or the widget class differs. A fatal
      // failure in SetUp keeps the test body from running, so the tests use these pointers
      // unchecked.
      ASSERT_NE(nullptr, table);
      ASSERT_NE(nullptr, copy);
      ASSERT_NE(nullptr, box);
    }

    // Needs a cell that holds an item: QTableWidget returns null for an empty or out-of-range
    // cell.
    std::string Cell(int row, int column) { return table->item(row, column)->text().toStdString(); }

    /** Types a value into a cell as a user does (the table's itemChanged signal). */
    void Edit(int row, int column, const QString &text) { table->item(row, column)->setText(text); }

    static std::string Property(const vorn::BaseData *data, const std::string &key)
    {
      std::string value;
      // The marker keeps an absent key apart from a stored "0", which the table alone cannot do
      // because it shows "0" for both.
      return data->GetPropertyList()->GetStringProperty(key, value) ? value : std::string("<none>");
    }

    vorn::ViewTestHarness harness;
    QvornAbstractView *view = nullptr;
    QTableWidget *table = nullptr;
    QAbstractButton *copy = nullptr;
    QvornDataStorageComboBoxWithSelectNone *box = nullptr;
  };
} // namespace

TEST_F(TagEditor, WithoutTractogramTheKeysShowZero)
{
  EXPECT_EQ("QvornTemplate", harness.GetViewWidget(view)->windowTitle());
  ASSERT_EQ(12, table->rowCount());
  ASSERT_EQ(2, table->columnCount());
  EXPECT_EQ("Tag", table->horizontalHeaderItem(0)->text());
  EXPECT_EQ("Value", table->horizontalHeaderItem(1)->text());
  EXPECT_FALSE(table->verticalHeader()->isVisible());
  EXPECT_EQ(QAbstractItemView::SingleSelection, table->selectionMode());
  for (int row = 0; row < 12; ++row)
  {
    EXPECT_EQ(Keys[std::size_t(row)], Cell(row, 0));
    EXPECT_EQ("0", Cell(row, 1));
  }
  EXPECT_FALSE(copy->isEnabled());
  EXPECT_EQ("Copy Properties From Image", copy->text());
  // Only tractograms are listed.
  harness.AddNode(vorn::ViewFixtures::Scalars({{2, 2, 2}}), "image");
  // The image was added to the storage, yet the box still has no selection.
  EXPECT_EQ(nullptr, box->GetSelectedNode().GetPointer());
}

TEST_F(TagEditor, ValueEditsStoreKeyEditsRevert)
{
  auto bundle = vorn::ViewFixtures::Bundle();
  auto node = harness.AddNode(bundle, "tracts");
  box->SetSelectedNode(node);
  EXPECT_EQ("0", Cell(1, 1));
  // fromUtf8 and the toStdString in Cell both work in UTF-8, so the umlaut checks that non-ASCII
  // text passes unchanged from the cell to the property and back.
  Edit(1, 1, QString::fromUtf8("Dö^Jane"));
  EXPECT_EQ("Dö^Jane", Property(bundle, "DICOM.patient_name"));
  EXPECT_EQ("Dö^Jane", Cell(1, 1));

  Edit(0, 0, "DICOM.something_else");
  EXPECT_EQ("DICOM.patient_id", Cell(0, 0));
  EXPECT_EQ("<none>", Property(bundle, "DICOM.something_else"));
  // Putting the key back must not write the row's displayed "0" into the bundle as a value.
  EXPECT_EQ("<none>", Property(bundle, "DICOM.patient_id"));

  // A value that is no UID is kept and flagged.
  Edit(2, 1, "not-a-uid");
  EXPECT_EQ("not-a-uid", Property(bundle, "DICOM.study_instance_uid"));
  EXPECT_FALSE(table->item(2, 1)->toolTip().isEmpty());
  EXPECT_TRUE(table->item(1, 1)->toolTip().isEmpty());
}

TEST_F(TagEditor, CopyFromTheLastSelectedImage)
{
  auto bundle = vorn::ViewFixtures::Bundle();
  // The image copied from has no patient name, so this older value must give way to "0"; the
  // anatomy code lies outside the copied tags and must stay.
  bundle->GetPropertyList()->SetStringProperty("DICOM.patient_name", "Old^Name");
  bundle->GetPropertyList()->SetStringProperty("DICOM.anatomy.value", "T-A0095");
  auto tracts = harness.AddNode(bundle, "tracts");
  auto first = vorn::ViewFixtures::Scalars({{2, 2, 2}});
  first->GetPropertyList()->SetStringProperty("DICOM.patient_id", "FIRST");
  auto second = vorn::ViewFixtures::Scalars({{2, 2, 2}});
  second->GetPropertyList()->SetStringProperty("DICOM.patient_id", "P-17");
  auto a = harness.AddNode(first, "a");
  auto b = harness.AddNode(second, "b");
  box->SetSelectedNode(tracts);
  // A tractogram in the box is not enough, and neither is selecting the tractogram itself: the
  // button needs an image in the selection.
  EXPECT_FALSE(copy->isEnabled());
  harness.Select({tracts});
  EXPECT_FALSE(copy->isEnabled());
  // The tractogram stands between two images, so the copy has to skip it and take b, the last
  // image, giving P-17 and not FIRST.
  harness.Select({a, tracts, b});
  ASSERT_TRUE(copy->isEnabled());
  copy->click();
  EXPECT_EQ("P-17", Property(bundle, "DICOM.patient_id"));
  for (std::size_t k = 1; k < 6; ++k)
    EXPECT_EQ("0", Property(bundle, Keys[k])) << Keys[k];
  EXPECT_EQ("T-A0095", Property(bundle, "DICOM.anatomy.value"));
  EXPECT_EQ("P-17", Cell(0, 1));
  EXPECT_EQ("0", Cell(1, 1));
}

TEST_F(TagEditor, EditedTagsSurviveTheDicomWriter)
{
  auto bundle = vorn::ViewFixtures::Bundle();
  auto node = harness.AddNode(bundle, "tracts");
  box->SetSelectedNode(node);
  // Matched to Keys by index. All twelve values differ, so two tags swapped by the writer or the
  // reader would show.
  const std::vector<std::string> values{"P-0042",      "Test^Person",  "1.2.3.4.5",       "1.2.3.4.6",
                                        "1.2.3.4.7",   "1.2.3.4.8",    "113211",          "Deterministic",
                                        "113231",      "Tensor model", "T-A0095",         "White matter of brain"};
  for (int row = 0; row < 12; ++row)
    Edit(row, 1, QString::fromStdString(values[std::size_t(row)]));
  // The process id keeps test processes running at the same time out of each other's folder.
  const auto folder = std::filesystem::temp_directory_path() / ("vorn-tag-editor-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::string path = (folder / "tracts.dcm").string();
  vorn::IOUtil::Save(bundle, path);
  const auto read = vorn::IOUtil::Load(path);
  // Removed before the checks, because a failing ASSERT_EQ returns from the test at once and would
  // leave the folder behind.
  std::filesystem::remove_all(folder);
  ASSERT_EQ(1u, read.size());
  // The SOP instance edited is the source's: the file written is an instance
  // of its own and references it.
  for (std::size_t k = 0; k < 12; ++k)
    if (Keys[k] == "DICOM.sop_instance_uid")
      EXPECT_NE(values[k], Property(read[0], Keys[k]));
    else
      EXPECT_EQ(values[k], Property(read[0], Keys[k])) << Keys[k];
}
