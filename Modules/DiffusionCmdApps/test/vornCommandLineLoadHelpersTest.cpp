/*
 * Checks how the command-line apps load typed objects, list the files of a folder and load lists
 * of images. Fake readers are registered for made-up extensions and return objects built by a
 * lambda, so a dummy file's extension decides what a load yields, whatever the file holds. Objects
 * carry a name property, which tells the tests which reader or which position in the result an
 * object came from. Real images are written through IOUtil where the list helper has to read
 * actual files. The tests also watch state shared by the whole process: standard output and error,
 * the log backends and the locale.
 */
#include "vornAbstractFileReader.h"
#include "vornCommandLineLoadHelpers.h"
#include "vornDiffusionDataIOHelper.h"
#include "vornIOUtil.h"
#include "vornImage.h"
#include "vornLog.h"
#include "vornLogBackendCout.h"
#include "vornPreferenceListReaderOptionsFunctor.h"
#include "vornStringProperty.h"
#include "vornTestCaptureStdout.h"
#include "vornTestCaptureStreams.h"
#include "vornTestCapturingLogBackend.h"
#include "vornTestDecimalCommaLocale.h"
#include "vornTestTemporaryDirectory.h"

#include <itkImage.h>

#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <functional>
#include <stdexcept>

namespace
{
  /** Stands in for a tractogram type. */
  class TestTractogram : public vorn::BaseData
  {
  public:
    vornClassMacro(TestTractogram, vorn::BaseData);
    itkFactorylessNewMacro(Self);

  protected:
    TestTractogram() = default;
  };

  /** Reads what its function makes, from files with its extension. */
  class MakingReader : public vorn::AbstractFileReader
  {
  public:
    using Make = std::function<std::vector<vorn::BaseData::Pointer>()>;
    MakingReader(const std::string &extension, const std::string &description, Make make)
        : AbstractFileReader(MimeType(extension), description), m_Make(std::move(make))
    {
      // Registering in the constructor makes a reader available as soon as it is declared, as a
      // fixture member or as a local in one test.
      RegisterService();
    }
    std::vector<vorn::BaseData::Pointer> DoRead() override { return m_Make(); }
    // The copy takes m_Make along, so a clone produces the same objects as the reader it was made
    // from.
    MakingReader *Clone() const override { return new MakingReader(*this); }

  private:
    static vorn::CustomMimeType MimeType(const std::string &extension)
    {
      // The name depends on the extension alone, so two readers for "tract" both get TEST_tract
      // and differ just in their description.
      vorn::CustomMimeType mimeType("TEST_" + extension);
      mimeType.AddExtension(extension);
      return mimeType;
    }
    MakingReader(const MakingReader &other) = default;

    Make m_Make;
  };

  // Hands back the pointer it was given, so an object can be created and named inside an
  // initializer list.
  vorn::BaseData::Pointer Named(vorn::BaseData::Pointer data, const std::string &name)
  {
    data->SetProperty("name", vorn::StringProperty::New(name));
    return data;
  }

  // A null object gives an empty name, so a comparison with an expected name fails as a normal
  // test failure instead of dereferencing null.
  std::string NameOf(const vorn::BaseData *data)
  {
    std::string name;
    if (data)
      data->GetPropertyList()->GetStringProperty("name", name);
    return name;
  }

  // GoogleTest builds a new fixture for each test, so every test starts with an empty folder and
  // its own set of readers.
  class LoadHelpersTest : public ::testing::Test
  {
  protected:
    // Creates a file whose whole content is "x" and returns its path. That is enough for the fake
    // readers, which do not look at the content, and is no valid image for a real one.
    std::string File(const std::string &name)
    {
      const std::string path = m_Folder.File(name);
      std::ofstream(path) << "x";
      return path;
    }

    vorn::testing::TemporaryDirectory m_Folder;
    MakingReader m_Empty{"empty", "Empty", [] { return std::vector<vorn::BaseData::Pointer>(); }};
    // One null object is not the same as no object: the list has size 1, so FirstObjectOf does not
    // throw and LoadAs returns null.
    MakingReader m_Null{"null", "Null", [] { return std::vector<vorn::BaseData::Pointer>{nullptr}; }};
    MakingReader m_Tract{"tract", "Tractogram", [] {
                           return std::vector<vorn::BaseData::Pointer>{Named(TestTractogram::New().GetPointer(), "A")};
                         }};
    // Competes with m_Tract for the same extension; the names "A" and "B" show which of the two
    // readers was used.
    MakingReader m_OtherTract{"tract", "Other tractogram", [] {
                                return std::vector<vorn::BaseData::Pointer>{
                                    Named(TestTractogram::New().GetPointer(), "B")};
                              }};
    MakingReader m_Image{"image", "Image", [] {
                           return std::vector<vorn::BaseData::Pointer>{Named(vorn::Image::New().GetPointer(), "I")};
                         }};
    // The tractogram comes first and the image second, so asking for an image shows whether a load
    // looks beyond the first object.
    MakingReader m_Many{"many",
                        "Many",
                        []
                        {
                          return std::vector<vorn::BaseData::Pointer>{
                              Named(TestTractogram::New().GetPointer(), "first"),
                              Named(vorn::Image::New().GetPointer(), "second")};
                        }};
  };
} // namespace

// Nothing read is std::out_of_range naming the file, and nothing is printed:
// the app reports it in its one line.
TEST_F(LoadHelpersTest, NothingReadIsOutOfRangeNamingTheFile)
{
  const std::string empty = File("a.empty");
  // Both entry points must give the same message, since LoadTractogram goes through LoadAs with a
  // null functor.
  for (const bool tractogram : {false, true})
  {
    SCOPED_TRACE(tractogram);
    vorn::testing::CaptureStdout out;
    try
    {
      if (tractogram)
        LoadTractogram<TestTractogram>(empty);
      else
        LoadAs<vorn::Image>(empty, nullptr);
      ADD_FAILURE() << "nothing read must throw";
    }
    catch (const std::out_of_range &e)
    {
      EXPECT_EQ(std::string(e.what()), "File " + empty + " could not be read!");
    }
    EXPECT_EQ(out.Stop(), "");
  }
}

TEST_F(LoadHelpersTest, TheFirstObjectAsTheTypeAskedForElseNull)
{
  vorn::testing::CaptureStdout out;
  EXPECT_EQ(NameOf(LoadAs<TestTractogram>(File("a.tract"), nullptr)), "A");
  EXPECT_EQ(NameOf(LoadTractogram<TestTractogram>(File("b.tract"))), "A");
  // The file is read successfully; the dynamic_cast in LoadAs then turns the image into null, so a
  // wrong type is a null result and not an exception.
  EXPECT_FALSE(LoadAs<TestTractogram>(File("a.image"), nullptr)) << "another type";
  EXPECT_FALSE(LoadTractogram<TestTractogram>(File("b.image")));
  EXPECT_FALSE(LoadAs<vorn::Image>(File("a.null"), nullptr)) << "a null object";
  EXPECT_EQ(NameOf(LoadAs<TestTractogram>(File("a.many"), nullptr)), "first") << "the others are dropped";
  EXPECT_FALSE(LoadAs<vorn::Image>(File("b.many"), nullptr)) << "only the first counts";

  // Readers are preferred by description. Without a preference the same extension gave "A" above;
  // with this one it gives "B".
  vorn::PreferenceListReaderOptionsFunctor other({"Other tractogram"}, {});
  EXPECT_EQ(NameOf(LoadAs<TestTractogram>(File("c.tract"), &other)), "B");
  EXPECT_EQ(out.Stop(), "");

  EXPECT_THROW(LoadAs<vorn::Image>(m_Folder.File("missing.image"), nullptr), vorn::Exception)
      << "IOUtil's failures pass";
}

namespace
{
  void WriteImage(const std::string &path)
  {
    auto image = vorn::Image::New();
    const unsigned int size[3] = {2, 2, 2};
    image->Initialize(vorn::MakePixelType<itk::Image<short, 3>>(1), 3, size);
    // Eight values fill the 2 x 2 x 2 image set up above.
    std::vector<short> voxels(8, 7);
    image->SetVolume(voxels.data());
    vorn::IOUtil::Save(image, path);
  }
} // namespace

TEST_F(LoadHelpersTest, FileListsTakeTheExtensionAtTheEndWhateverItsCase)
{
  // A dotted stem is listed (f.01.nrrd); e.NRRD is an NRRD file; a bare ".nrrd" has no stem.
  for (const char *name : {"b.nrrd", "a.nii.gz", "c.nii", "d.dwi", "e.NRRD", "f.01.nrrd", ".nrrd", "h.nii.gz.bak"})
    File(name);
  // A folder with a matching name is listed too, because the list goes by name and not by what the
  // entry is.
  std::filesystem::create_directory(m_Folder.File("g.nrrd"));
  const std::string folder = m_Folder.Path().string();
  // The expected list is in alphabetical order although b.nrrd was created first. Left out are
  // d.dwi, .nrrd and h.nii.gz.bak, whose last ending is .bak.
  EXPECT_EQ(
      vorn::DiffusionDataIOHelper::get_file_list(folder, {".nrrd", ".nii.gz", ".nii"}),
      (std::vector<std::string>{
          folder + "/a.nii.gz", folder + "/b.nrrd", folder + "/c.nii", folder + "/e.NRRD", folder + "/f.01.nrrd",
          folder + "/g.nrrd"}));
  EXPECT_TRUE(vorn::DiffusionDataIOHelper::get_file_list(folder + "/missing", {".nrrd"}).empty());
}

TEST_F(LoadHelpersTest, ImageListsLoadQuietlyAndNameEveryImage)
{
  // A folder of its own keeps t.tract, single.nrrd and c.noisy out of the listing.
  std::filesystem::create_directory(m_Folder.File("images"));
  const std::string folder = m_Folder.File("images");
  WriteImage(folder + "/b.nrrd");
  WriteImage(folder + "/a.nii.gz");
  std::filesystem::create_directory(folder + "/sub.nrrd"); // listed, but no file
  const std::string tract = File("t.tract");
  const std::string single = m_Folder.File("single.nrrd");
  WriteImage(single);
  MakingReader noisy{"noisy",
                     "Noisy",
                     []
                     {
                       VORN_INFO << "reader chatter";
                       VORN_WARN << "reader warning";
                       return std::vector<vorn::BaseData::Pointer>{vorn::Image::New().GetPointer()};
                     }};
  const std::string chatty = File("c.noisy");

  struct Case
  {
    const char *what;
    std::vector<std::string> inputs;
    std::vector<std::string> names;
  };
  // The names are the paths as the helper joins them: a folder given with a trailing slash yields
  // a double slash, as in images//a.nii.gz. Inputs that give no image, such as the tractogram or
  // the missing path, add no name and do not stop the rest.
  for (const Case &c :
       {Case{"nothing", {}, {}},
        Case{"a tractogram and an image", {tract, single}, {single}},
        Case{"a folder with a trailing slash", {folder + "/"}, {folder + "//a.nii.gz", folder + "//b.nrrd"}},
        Case{"a missing path", {m_Folder.File("missing.nrrd"), single}, {single}},
        Case{"a reader that talks", {chatty}, {chatty}}})
  {
    // The entry already present shows that the helper appends to the caller's list and does not
    // clear it.
    std::vector<std::string> names = {"kept"};
    vorn::testing::CapturingLogBackend log;
    // The console as an app has it: the readers' chatter stays off standard
    // output, what they warn about reaches standard error; the helper's own
    // record is printed.
    vorn::LogBackendCout console;
    vorn::RegisterBackend(&console);
    std::vector<vorn::Image::Pointer> images;
    std::string out, err;
    {
      vorn::testing::CaptureStreams streams;
      images = vorn::DiffusionDataIOHelper::load_vorn_images(c.inputs, &names);
      out = streams.Out();
      err = streams.Err();
    }
    // The console is local to this pass of the loop, so it must be unregistered before it is
    // destroyed, and before the ASSERT below can leave the test early.
    vorn::UnregisterBackend(&console);
    const bool talks = c.inputs == std::vector<std::string>{chatty};
    // Both messages of the noisy reader contain "reader", so this one search covers the chatter
    // and the warning.
    EXPECT_EQ(out.find("reader"), std::string::npos) << c.what << out;
    EXPECT_NE(out.find("] Loaded "), std::string::npos) << c.what << out;
    EXPECT_EQ(err.find("WARNING: reader warning\n") != std::string::npos, talks) << c.what << err;
    EXPECT_EQ(err.find("chatter"), std::string::npos) << c.what;
    EXPECT_EQ(images.size(), c.names.size()) << c.what;
    std::vector<std::string> expected = {"kept"};
    expected.insert(expected.end(), c.names.begin(), c.names.end());
    EXPECT_EQ(names, expected) << c.what;
    // The noisy reader adds an info and a warning to the helper's own record, 2 + 1 = 3. This is
    // an ASSERT because back() below needs a record to exist.
    ASSERT_EQ(log.Records().size(), talks ? 3u : 1u) << c.what;
    EXPECT_EQ(log.Records().back().message, "Loaded " + std::to_string(c.names.size()) + " images") << c.what;
    EXPECT_EQ(log.Records().back().moduleName, "VornDiffusionCmdApps") << c.what;
  }
  EXPECT_EQ(vorn::DiffusionDataIOHelper::load_vorn_images({single}, nullptr).size(), 1u);
}

TEST_F(LoadHelpersTest, ImageListsRestoreOutputAndLocaleWhenALoadFails)
{
  const char *comma = vorn::testing::DecimalCommaLocale();
  // Copied into a string because a later setlocale call may overwrite the buffer it returned.
  const std::string before = std::setlocale(LC_ALL, nullptr);
  // When no decimal-comma locale is found, the test goes on with the current one and still checks
  // that it is unchanged.
  if (comma)
    std::setlocale(LC_ALL, comma);
  const std::string active = std::setlocale(LC_ALL, nullptr);
  std::streambuf *buffer = std::cout.rdbuf();
  const std::string single = m_Folder.File("single.nrrd");
  WriteImage(single);
  std::vector<std::string> names;
  const std::string empty = File("x.empty");
  try
  {
    // The good file comes first, so its name is already in the list when the second one throws.
    vorn::DiffusionDataIOHelper::load_vorn_images({single, empty}, &names);
    ADD_FAILURE() << "a file that loads nothing must throw";
  }
  catch (const std::out_of_range &e)
  {
    EXPECT_NE(std::string(e.what()).find(empty), std::string::npos) << e.what();
  }
  EXPECT_EQ(std::cout.rdbuf(), buffer);
  // Compared with the locale active at the call, not with the one from the start of the test: the
  // helper has to put back what its caller had set.
  EXPECT_EQ(std::setlocale(LC_ALL, nullptr), active);
  EXPECT_EQ(names, std::vector<std::string>{single}) << "names appended before the failure stay";
  // Here the failure comes from ITK, as "x" is no NRRD header, so standard output must be restored
  // for an exception of another type as well.
  EXPECT_THROW(vorn::DiffusionDataIOHelper::load_vorn_images({File("broken.nrrd")}), itk::ExceptionObject);
  EXPECT_EQ(std::cout.rdbuf(), buffer);
  // The locale belongs to the process, so leaving the comma locale active would change number
  // formatting in the tests that run afterwards.
  std::setlocale(LC_ALL, before.c_str());
}
