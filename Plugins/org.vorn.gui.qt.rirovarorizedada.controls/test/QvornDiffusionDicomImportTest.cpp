// The DICOM import view: folders chosen through the dialog seam, synthetic
// diffusion series written into temporary folders, imported offscreen.
#include "QvornAbstractView.h"
#include "vornViewTestHarness.h"

#include "vornDiffusionDicomSeriesWriter.h"
#include "vornDiffusionPropertyHelper.h"
#include "vornImage.h"
#include "vornRenderingManager.h"
#include "vornStatusBar.h"
#include "vornStatusBarImplementation.h"
#include "vornTestCapturingLogBackend.h"
#include "vornTestDecimalCommaLocale.h"
#include "vornTestTemporaryDirectory.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QListWidget>

#include <itkVectorImage.h>

#include <gtest/gtest.h>

#include <clocale>
#include <functional>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using vorn::testing::DicomSeries;

namespace
{
  // Keeps what the status bar is told, so a test can compare the error texts as a whole list. The
  // fixture registers the address of its own instance, which ties the registration to the
  // fixture's lifetime.
  class StatusRecorder : public vorn::StatusBarImplementation
  {
  public:
    // Storing as std::string copies the characters, so the caller's buffer may go away afterwards.
    // The text must not be null.
    void DisplayText(const char *text, int) override { texts.push_back(text); }
    void DisplayErrorText(const char *text) override { errors.push_back(text); }
    void Clear() override {}
    std::vector<std::string> texts, errors;
  };

  /** A small series of two volumes; every series of a test needs its own UID. */
  DicomSeries Series(const std::string &description, const std::string &uid)
  {
    DicomSeries series;
    // Two slices and two volumes make four files a series, the number the log checks count on; the
    // size of 3 sets the x and y bounds of the voxel loops.
    series.slices = 2;
    series.size = 3;
    series.seriesDescription = description;
    series.seriesUid = uid;
    series.prefix = description.empty() ? "x" : description;
    return series;
  }

  class DicomImport : public ::testing::Test
  {
  protected:
    static void SetUpTestSuite()
    {
      // Statics again, so the plug-ins are loaded on the first call only.
      static vorn::ViewTestHarness loader(false);
      static const int started = loader.LoadPlugins();
      ASSERT_GE(started, 1);
    }

    void SetUp() override
    {
      // Registered before the view is created, so messages sent during its creation are recorded
      // too.
      vorn::StatusBar::GetInstance()->SetImplementation(&status);
      view = harness.CreateView("QvornDiffusionDicomImport");
      ASSERT_NE(nullptr, view);
      QWidget *root = harness.GetViewWidget(view);
      list = root->findChild<QListWidget *>("listWidget");
      recursive = root->findChild<QCheckBox *>("m_DicomLoadRecursiveCheckbox");
      merge = root->findChild<QCheckBox *>("m_DicomLoadAverageDuplicatesCheckbox");
      blur = root->findChild<QDoubleSpinBox *>("m_Blur");
      prefix = root->findChild<QLineEdit *>("m_SubdirPrefixLineEdit");
      ASSERT_TRUE(list && recursive && merge && blur && prefix);
    }

    // The status bar is a singleton and would keep a pointer to a destroyed member after the test.
    // googletest calls TearDown even when an assertion in SetUp failed.
    void TearDown() override { vorn::StatusBar::GetInstance()->SetImplementation(nullptr); }

    // Returns null for a name the view does not have; the tests use the result unchecked, so a
    // renamed button crashes the test instead of failing an expectation.
    QAbstractButton *Button(const char *name)
    {
      return harness.GetViewWidget(view)->findChild<QAbstractButton *>(name);
    }

    /** Adds the folders through the folder dialog, as the user picks them. */
    void AddFolders(const std::vector<fs::path> &folders)
    {
      QStringList answer;
      for (const fs::path &folder : folders)
        answer << QString::fromStdString(folder.string());
      // The answer must be queued before the click, since the dialog is asked for during it. The
      // whole list is one answer to one dialog; with nothing queued the dialog counts as
      // cancelled.
      harness.Dialogs().multiPathAnswers << answer;
      Button("m_AddFoldersButton")->click();
    }

    // The tests look at nodes and log right after this call, so they rely on the import finishing
    // within the click.
    void Import() { Button("m_DicomLoadStartLoadButton")->click(); }

    // Returns smart pointers, so a node taken from the list stays valid while it is being removed
    // from the storage.
    std::vector<vorn::DataNode::Pointer> Nodes() const
    {
      std::vector<vorn::DataNode::Pointer> nodes;
      const auto all = harness.GetDataStorage()->GetAll();
      for (const auto &node : *all)
        nodes.push_back(node);
      return nodes;
    }

    // A set hides repeated names; a test that cares about the number of nodes has to use Nodes().
    std::set<std::string> Names() const
    {
      std::set<std::string> names;
      for (const auto &node : Nodes())
        names.insert(node->GetName());
      return names;
    }

    // Gives the first node of that name, or null if there is none, so callers check the names or
    // the count first.
    vorn::DataNode::Pointer Named(const std::string &name) const
    {
      for (const auto &node : Nodes())
        if (node->GetName() == name)
          return node;
      return nullptr;
    }

    static std::string Property(const vorn::DataNode *node, const std::string &key)
    {
      // The lookup's result is ignored: the preset text is what comes back when the key is absent
      // and the argument stays untouched.
      std::string value = "<none>";
      node->GetData()->GetPropertyList()->GetStringProperty(key, value);
      return value;
    }

    bool Logged(vorn::LogLevel level, const std::string &start) const
    {
      // rfind with position 0 can match only at the start, which makes it a prefix test. The first
      // record with the right level and prefix decides: if it came from another module the answer
      // is false, even if a later one would fit.
      for (const auto &record : log.Records())
        if (record.level == level && record.message.rfind(start, 0) == 0)
          return record.moduleName == "org_vorn_gui_qt_rirovarorizedada_controls";
      return false;
    }

    std::vector<std::string> Messages(const std::string &start) const
    {
      // Takes records of every level and module in the order they were logged, which lets a test
      // check the order of processing.
      std::vector<std::string> found;
      for (const auto &record : log.Records())
        if (record.message.rfind(start, 0) == 0)
          found.push_back(record.message);
      return found;
    }

    // Members are destroyed in reverse order: the harness with its view goes first, while the
    // recorder, the log and the temporary folder still exist.
    StatusRecorder status;
    vorn::testing::CapturingLogBackend log;
    vorn::testing::TemporaryDirectory folder;
    vorn::ViewTestHarness harness;
    QvornAbstractView *view = nullptr;
    QListWidget *list = nullptr;
    QCheckBox *recursive = nullptr, *merge = nullptr;
    QDoubleSpinBox *blur = nullptr;
    QLineEdit *prefix = nullptr;
  };
} // namespace

TEST_F(DicomImport, ControlsFolderListAndPrefixStates)
{
  QWidget *root = harness.GetViewWidget(view);
  EXPECT_EQ("QvornDiffusionDicomImport", root->windowTitle());
  EXPECT_FALSE(recursive->isChecked());
  EXPECT_FALSE(merge->isChecked());
  EXPECT_FALSE(blur->isEnabled());
  EXPECT_FALSE(root->findChild<QCheckBox *>("m_SplitMosaicCheckBox")->isChecked());
  // isHidden reports the widget's own hidden flag. isVisible would be false for every control as
  // long as the window is not shown.
  EXPECT_TRUE(root->findChild<QCheckBox *>("m_OverrideOptionCheckbox")->isHidden());
  EXPECT_TRUE(prefix->isHidden());
  EXPECT_TRUE(Button("m_SetPrefixButton")->isHidden());
  EXPECT_TRUE(Button("m_ResetPrefixButton")->isHidden());
  // No text promises files on disc.
  EXPECT_FALSE(Button("m_OutputSetButton")->toolTip().contains("saved to disc"));
  EXPECT_TRUE(Button("m_OutputSetButton")->toolTip().contains("data manager"));

  // Cancelled dialog, then two picks: sorted, duplicates kept.
  Button("m_AddFoldersButton")->click();
  EXPECT_EQ(0, list->count());
  ASSERT_EQ(1, harness.Dialogs().calls.size());
  EXPECT_EQ("Select folders containing DWI data", harness.Dialogs().calls[0].title);
  // These paths need not exist, as this test only lists them. Picking b and a, then b again, gives
  // a, b, b.
  AddFolders({"/data/b", "/data/a"});
  AddFolders({"/data/b"});
  ASSERT_EQ(3, list->count());
  EXPECT_EQ("/data/a", list->item(0)->text());
  EXPECT_EQ("/data/b", list->item(1)->text());
  EXPECT_EQ("/data/b", list->item(2)->text());
  // Row -1 clears the current item, and Remove must then leave all three entries alone.
  list->setCurrentRow(-1);
  Button("m_Remove")->click();
  EXPECT_EQ(3, list->count());
  list->setCurrentRow(0);
  Button("m_Remove")->click();
  EXPECT_EQ(2, list->count());
  Button("m_DeleteFoldersButton")->click();
  EXPECT_EQ(0, list->count());

  merge->click();
  EXPECT_TRUE(blur->isEnabled());
  merge->click();
  EXPECT_FALSE(blur->isEnabled());

  // Output folder: cancel changes nothing; set shows the override box; clear restores.
  auto *output = root->findChild<QLineEdit *>("m_OutputLabel");
  // No path answer is queued, so this first click is a cancelled dialog.
  Button("m_OutputSetButton")->click();
  EXPECT_EQ("... optional out-folder ...", output->text());
  harness.Dialogs().pathAnswers << "/data/out";
  Button("m_OutputSetButton")->click();
  EXPECT_EQ("/data/out", output->text());
  EXPECT_FALSE(root->findChild<QCheckBox *>("m_OverrideOptionCheckbox")->isHidden());
  Button("m_OutputClearButton")->click();
  EXPECT_EQ("... optional out-folder ...", output->text());
  EXPECT_TRUE(root->findChild<QCheckBox *>("m_OverrideOptionCheckbox")->isHidden());

  // Prefix states.
  recursive->click();
  EXPECT_FALSE(prefix->isHidden());
  EXPECT_FALSE(Button("m_SetPrefixButton")->isHidden());
  EXPECT_TRUE(Button("m_ResetPrefixButton")->isHidden());
  prefix->setText("dwi");
  Button("m_SetPrefixButton")->click();
  // Set locks the field and its own button and brings up Reset. Reset unlocks both, empties the
  // field and then disables itself.
  EXPECT_FALSE(prefix->isEnabled());
  EXPECT_FALSE(Button("m_SetPrefixButton")->isEnabled());
  EXPECT_FALSE(Button("m_ResetPrefixButton")->isHidden());
  EXPECT_TRUE(Button("m_ResetPrefixButton")->isEnabled());
  Button("m_ResetPrefixButton")->click();
  EXPECT_TRUE(prefix->isEnabled());
  EXPECT_TRUE(prefix->text().isEmpty());
  EXPECT_TRUE(Button("m_SetPrefixButton")->isEnabled());
  EXPECT_FALSE(Button("m_ResetPrefixButton")->isEnabled());
  recursive->click();
  EXPECT_TRUE(prefix->isHidden());
  EXPECT_TRUE(Button("m_SetPrefixButton")->isHidden());
}

TEST_F(DicomImport, TwoSeriesInOneFolderGiveTwoNamedNodesWithTheirIdentity)
{
  DicomSeries first = Series("dwi_ep2d", "1.2.826.0.1.3680043.2.1125.11");
  DicomSeries second = Series("dwi_b2000", "1.2.826.0.1.3680043.2.1125.12");
  // An empty name leaves the tag out of the files; the import is expected to show "-" for it.
  second.patientName = ""; // absent tag
  second.volumes = {{0, {}}, {2000, {0, 0, 1}}, {2000, {1, 0, 0}}};
  vorn::testing::WriteSeries(folder.Path(), first);
  vorn::testing::WriteSeries(folder.Path(), second);
  // The rendering manager is shared by the whole process, so only the difference from this count
  // means anything.
  const auto updatesBefore = vorn::RenderingManager::GetInstance()->GetUpdateAllRequestCount();

  AddFolders({folder.Path()});
  Import();

  EXPECT_EQ(0, list->count());
  ASSERT_EQ((std::set<std::string>{"dwi_ep2d", "dwi_b2000"}), Names());
  // Each node is checked against the series it was written from, so pixels or tags mixed up
  // between the two series in the folder would show.
  for (const auto &[name, series] : {std::make_pair("dwi_ep2d", first), std::make_pair("dwi_b2000", second)})
  {
    SCOPED_TRACE(name);
    vorn::DataNode::Pointer node = Named(name);
    EXPECT_EQ(series.patientId, Property(node, "DICOM.patient_id"));
    EXPECT_EQ(series.patientName.empty() ? "-" : series.patientName, Property(node, "DICOM.patient_name"));
    EXPECT_EQ(series.studyUid, Property(node, "DICOM.study_instance_uid"));
    EXPECT_EQ(series.seriesUid, Property(node, "DICOM.series_instance_uid"));
    EXPECT_EQ(series.frameOfReferenceUid, Property(node, "DICOM.frame_of_reference_uid"));
    // Only its presence is checked: the SOP instance UID differs from file to file, and the node
    // stands for several files.
    EXPECT_NE("<none>", Property(node, "DICOM.sop_instance_uid"));
    auto *image = dynamic_cast<vorn::Image *>(node->GetData());
    ASSERT_TRUE(vorn::DiffusionPropertyHelper::IsDiffusionWeightedImage(image));
    auto pixels = vorn::DiffusionPropertyHelper::GetItkVectorImage(image);
    ASSERT_EQ(series.volumes.size(), pixels->GetVectorLength());
    ASSERT_EQ((itk::Size<3>{{3, 3, 2}}), pixels->GetLargestPossibleRegion().GetSize());
    // The volume is the vector component and the slice the third index. SeriesVoxel takes volume
    // and slice first, GetPixel takes x, y, slice.
    for (unsigned int v = 0; v < series.volumes.size(); ++v)
      for (unsigned int s = 0; s < 2; ++s)
        for (unsigned int y = 0; y < 3; ++y)
          for (unsigned int x = 0; x < 3; ++x)
            ASSERT_EQ(vorn::testing::SeriesVoxel(v, s, x, y), pixels->GetPixel({{x, y, s}})[v]);
  }
  EXPECT_EQ(updatesBefore + 2, vorn::RenderingManager::GetInstance()->GetUpdateAllRequestCount())
    << "one view initialisation and one update request";
  EXPECT_TRUE(Logged(vorn::Info, "GDCM "));
  EXPECT_TRUE(Logged(vorn::Info, "Timing information"));
  EXPECT_TRUE(Logged(vorn::Info, "Finished import with memory:"));
  EXPECT_TRUE(Logged(vorn::Info, "Current memory usage: "));
  EXPECT_TRUE(Logged(vorn::Info, " ** Changing locale back from "));
  // The first series has 2 volumes of 2 slices, 4 files, and the second 3 volumes of 2 slices, 6
  // files: 10 together. at(0) throws when the message is missing.
  EXPECT_EQ(" ... found 10 different files", Messages(" ... found ").at(0));
}

TEST_F(DicomImport, FoldersRunInSortedOrderAndATwiceListedFolderIsReadTwice)
{
  // Folder z is both written and picked first, so a run starting with a can only come from
  // sorting.
  vorn::testing::WriteSeries(folder.Path() / "z", Series("zeta", "1.2.3.21"));
  vorn::testing::WriteSeries(folder.Path() / "a", Series("alpha", "1.2.3.22"));
  recursive->click(); // no prefix: the folder's own files, named in the log
  AddFolders({folder.Path() / "z", folder.Path() / "a", folder.Path() / "a"});
  Import();
  EXPECT_EQ(0, list->count());
  const std::string a = "In directory " + (folder.Path() / "a").string();
  const std::string z = "In directory " + (folder.Path() / "z").string();
  EXPECT_EQ((std::vector<std::string>{a, a, z}), Messages("In directory "));
  // Each of the three passes finds its own 4 files; the folder listed twice is not pooled into one
  // pass of 8.
  EXPECT_EQ(3u, Messages(" ... found 4 different files").size());
  EXPECT_TRUE(Names().count("zeta"));
}

TEST_F(DicomImport, RecursiveScanTakesOwnFilesAndEverySubfolderNeverTheParent)
{
  const fs::path chosen = folder.Path() / "case";
  vorn::testing::WriteSeries(folder.Path(), Series("parent", "1.2.3.31"));
  vorn::testing::WriteSeries(chosen, Series("own", "1.2.3.32"));
  vorn::testing::WriteSeries(chosen / "sub", Series("sub", "1.2.3.33"));
  vorn::testing::WriteSeries(chosen / "a b", Series("blank", "1.2.3.34"));
  vorn::testing::WriteSeries(chosen / "sub" / "deeper", Series("deeper", "1.2.3.35"));
  recursive->click();
  AddFolders({chosen});
  Import();
  // "deeper" is missing because the scan goes down one level only, and "parent" because it lies
  // above the chosen folder.
  EXPECT_EQ((std::set<std::string>{"own", "sub", "blank"}), Names());
  EXPECT_TRUE(Messages("ProbePath:   ..").empty());
  EXPECT_EQ(1u, Messages("In directory " + (chosen / "a b").string()).size());
}

TEST_F(DicomImport, PrefixIsAnchoredCaseSensitiveAndStaysAfterReset)
{
  const fs::path chosen = folder.Path() / "case";
  vorn::testing::WriteSeries(chosen, Series("own", "1.2.3.41"));
  vorn::testing::WriteSeries(chosen / "dwi_b1000", Series("dwi", "1.2.3.42"));
  // Needs a file system that tells upper from lower case; otherwise this series would land in the
  // folder of the one before.
  vorn::testing::WriteSeries(chosen / "DWI_b1000", Series("upper", "1.2.3.43"));
  vorn::testing::WriteSeries(chosen / "b1000_dwi", Series("suffix", "1.2.3.44"));
  recursive->click();
  prefix->setText("dwi");
  Button("m_SetPrefixButton")->click();
  // Reset empties the field, but the prefix set before it still applies to the import that
  // follows.
  Button("m_ResetPrefixButton")->click();
  AddFolders({chosen});
  Import();
  // With a prefix the chosen folder's own files are left out as well, so "own" is missing here
  // although the scan without a prefix takes it.
  EXPECT_EQ((std::set<std::string>{"dwi"}), Names());
  // Of the three subfolders only dwi_b1000 starts with the prefix; DWI_b1000 differs in case and
  // b1000_dwi has it at the end.
  EXPECT_EQ(1u, Messages("IsDirectory: 1 StartsWith: 1").size());
  EXPECT_EQ(2u, Messages("IsDirectory: 1 StartsWith: 0").size());
}

TEST_F(DicomImport, EmptyListGivesTheErrorAndTheCallersLocaleBack)
{
  const char *comma = vorn::testing::DecimalCommaLocale();
  if (comma == nullptr)
    GTEST_SKIP() << "no decimal-comma locale installed";
  // Copied into a string, because a later setlocale call may overwrite the text the returned
  // pointer refers to.
  const std::string previous = std::setlocale(LC_ALL, nullptr);
  ASSERT_NE(nullptr, std::setlocale(LC_ALL, comma));
  // Read back the same way as after the import, so the comparison does not depend on how the C
  // library spells the name it was given.
  const std::string switched = std::setlocale(LC_ALL, nullptr);
  Import();
  const std::string after = std::setlocale(LC_ALL, nullptr);
  // Restored before the expectations, so the log and status checks and the later tests run in the
  // original locale.
  std::setlocale(LC_ALL, previous.c_str());

  EXPECT_EQ(switched, after);
  EXPECT_EQ((std::vector<std::string>{"No input folders were selected. ABORTING."}), status.errors);
  EXPECT_TRUE(Logged(vorn::Error, "No input folders were selected. ABORTING."));
  EXPECT_TRUE(Logged(vorn::Info, " ** Changing locale from "));
  EXPECT_TRUE(Logged(vorn::Info, " ** Changing locale back from "));
  // The abort comes before any import work, yet the locale is still switched and switched back
  // around it.
  EXPECT_TRUE(Messages("Current memory usage: ").empty());
  EXPECT_TRUE(Messages("Finished import").empty());
  EXPECT_TRUE(Nodes().empty());
}

TEST_F(DicomImport, WithAnOutputFolderNoFileIsWrittenAndTheViewsStay)
{
  const fs::path input = folder.Path() / "input";
  const fs::path output = folder.Path() / "output";
  vorn::testing::WriteSeries(input, Series("dwi_ep2d", "1.2.3.51"));
  fs::create_directories(output);
  // Counts folders as well as files below the temporary folder, so a new empty subfolder would be
  // noticed too. Input and output both exist before the first count.
  auto count = [&]()
  {
    std::size_t n = 0;
    for (auto it = fs::recursive_directory_iterator(folder.Path()); it != fs::recursive_directory_iterator(); ++it)
      ++n;
    return n;
  };
  const std::size_t before = count();
  harness.Dialogs().pathAnswers << QString::fromStdString(output.string());
  Button("m_OutputSetButton")->click();
  auto manager = vorn::RenderingManager::GetInstance();
  // Kept only to compare addresses: the navigation controller must still hold the same geometry
  // after the import.
  const vorn::TimeGeometry *geometry = manager->GetTimeNavigationController()->GetInputWorldTimeGeometry();
  const auto updatesBefore = manager->GetUpdateAllRequestCount();

  AddFolders({input});
  Import();
  EXPECT_EQ((std::set<std::string>{"dwi_ep2d"}), Names());
  EXPECT_EQ(before, count());
  EXPECT_EQ(geometry, manager->GetTimeNavigationController()->GetInputWorldTimeGeometry());
  // One request fewer than in an import without an output folder, where the view initialisation
  // adds the second.
  EXPECT_EQ(updatesBefore + 1, manager->GetUpdateAllRequestCount());
}

TEST_F(DicomImport, MergeAveragesARepeatedDirection)
{
  DicomSeries series = Series("repeated", "1.2.3.61");
  // Volumes 1 and 2 share b-value and direction; (0.6, 0.8, 0) has length 1, as 0.36 + 0.64 = 1.
  series.volumes = {{0, {}}, {1000, {0.6, 0.8, 0}}, {1000, {0.6, 0.8, 0}}, {1000, {0, 0, 1}}};
  vorn::testing::WriteSeries(folder.Path(), series);
  auto volumes = [&]()
  {
    auto *image = dynamic_cast<vorn::Image *>(Named("repeated")->GetData());
    return vorn::DiffusionPropertyHelper::GetItkVectorImage(image)->GetVectorLength();
  };
  AddFolders({folder.Path()});
  Import();
  ASSERT_EQ(1u, Nodes().size());
  EXPECT_EQ(4u, volumes());
  // Without this the second import's node would share its name with the first, and both the count
  // of 1 and the lookup by name would go wrong.
  harness.GetDataStorage()->Remove(Nodes().front());

  merge->click();
  // The folder has to be added again, because an import empties the list.
  AddFolders({folder.Path()});
  Import();
  ASSERT_EQ(1u, Nodes().size());
  EXPECT_EQ(3u, volumes());
  // The two repeated volumes became their mean.
  auto pixels = vorn::DiffusionPropertyHelper::GetItkVectorImage(dynamic_cast<vorn::Image *>(Nodes().front()->GetData()));
  const short mean = static_cast<short>((vorn::testing::SeriesVoxel(1, 0, 0, 0) + vorn::testing::SeriesVoxel(2, 0, 0, 0)) / 2);
  // Component 1 is the merged volume: 0, 1, 2, 3 become the baseline, the mean of 1 and 2, and the
  // last direction.
  EXPECT_EQ(mean, pixels->GetPixel({{0, 0, 0}})[1]);
}

TEST_F(DicomImport, ASeriesTheReaderCannotLoadIsLoggedAndAddsNoNode)
{
  DicomSeries broken = Series("broken", "1.2.3.71");
  // The lambda ignores both number arguments, so the element is removed from every file it is
  // called for, not from a chosen slice.
  broken.tweak = [](vorn::testing::DicomFileBuilder &file, unsigned int, int) { file.Remove(0x0008, 0x0070); };
  vorn::testing::WriteSeries(folder.Path() / "broken", broken);
  AddFolders({folder.Path() / "broken"});
  Import();
  EXPECT_TRUE(Nodes().empty());
  bool reason = false;
  // Any record other than Info or Debug will do, provided it names the folder; the wording of the
  // reason is left open.
  for (const auto &record : log.Records())
    reason = reason || (record.level != vorn::Info && record.level != vorn::Debug &&
                        record.message.find((folder.Path() / "broken").string()) != std::string::npos);
  EXPECT_TRUE(reason);
  // The failed series does not end the run early: the closing message still appears.
  EXPECT_TRUE(Logged(vorn::Info, "Finished import with memory:"));
}

TEST_F(DicomImport, DataSetsTheDicomLibraryAssertsOnAreLoggedInOneLineAndAddNoNode)
{
  // Each once ended the workbench inside GDCM: enhanced volumes whose frames
  // lack their orientation or whose second frame's position sequence holds
  // no item, slices with an MR intercept without its slope.
  const gdcm::Tag shared(0x5200, 0x9229), perFrame(0x5200, 0x9230);
  struct Case
  {
    const char *name;
    // Chooses the writer: enhanced gives one file per volume, otherwise WriteSeries writes one
    // file per slice.
    bool enhanced;
    std::function<void(gdcm::DataSet &)> edit; // of the first file
    // Text the log record must contain: the name and tag of the element the reader stumbled on.
    const char *element;
  };
  const Case cases[] = {
    {"no-orientation", true,
     [&](gdcm::DataSet &ds) {
       vorn::testing::EditItem(ds, shared, 1, [](gdcm::DataSet &g) { g.Remove(gdcm::Tag(0x0020, 0x9116)); });
     },
     "Image Orientation (Patient) (0020,0037)"},
    {"empty-position", true,
     [&](gdcm::DataSet &ds) {
       // Items are counted from 1, so 2 is the second frame; the first keeps its position.
       vorn::testing::EditItem(ds, perFrame, 2, [](gdcm::DataSet &g) {
         vorn::testing::EmptySequence(g, gdcm::Tag(0x0020, 0x9113));
       });
     },
     "Plane Position Sequence (0020,9113)"},
    {"intercept-without-slope", false,
     [](gdcm::DataSet &ds) { vorn::testing::PutInterceptWithoutSlope(ds); },
     "Rescale Slope (0028,1053)"},
  };
  int n = 0;
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.name);
    const fs::path dir = folder.Path() / c.name;
    DicomSeries series = Series(c.name, "1.2.3.8" + std::to_string(++n));
    std::vector<std::string> files;
    if (c.enhanced)
    {
      fs::create_directories(dir);
      for (unsigned int v = 0; v < series.volumes.size(); ++v)
      {
        files.push_back((dir / ("enhanced" + std::to_string(v) + ".dcm")).string());
        vorn::testing::WriteEnhancedVolume(files.back(), series, v);
      }
    }
    else
      files = vorn::testing::WriteSeries(dir, series);
    // Only the first file is damaged, and the others stay readable; even so the series must add no
    // node.
    vorn::testing::EditDicom(files[0], c.edit);
    // Cleared for each case, so that a record from an earlier one cannot satisfy the search below.
    log.Clear();
    AddFolders({dir});
    Import();
    EXPECT_TRUE(Nodes().empty());
    bool named = false;
    // A single record has to meet all conditions at once: level, file path, element, and no line
    // break. A message spread over several records would not count.
    for (const auto &record : log.Records())
      named = named || (record.level != vorn::Info && record.level != vorn::Debug &&
                        record.message.find(files[0]) != std::string::npos &&
                        record.message.find(c.element) != std::string::npos &&
                        record.message.find('\n') == std::string::npos);
    EXPECT_TRUE(named);
  }
}
