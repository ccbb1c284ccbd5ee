// Start-up of the fiber bundle module: mime types and their DICOM content
// test, the activator's registrations, the object factory's slots and the
// tractogram file-list helper.

#include "usModule.h"
#include "usModuleContext.h"
#include "usModuleRegistry.h"
#include "vornAbstractFileReader.h"
#include "vornAbstractFileWriter.h"
#include "vornDataNode.h"
#include "vornFiberBundleIOHelper.h"
#include "vornFiberBundleMimeTypes.h"
#include "vornFiberBundleObjectFactory.h"
#include "vornFiberBundleServiceActivator.h"
#include "vornFiberBundleTestHelpers.h"
#include "vornIOUtil.h"
#include "vornImage.h"
#include "vornTckTestFile.h"
#include "vornTestTemporaryDirectory.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

namespace fs = std::filesystem;
using namespace vorn::testing;
using vorn::FiberBundleMimeTypes;

namespace
{
  /** A minimal DICOM file of the given SOP class, written with dcmdata. */
  void WriteDicom(const std::string &path, const char *sopClass)
  {
    DcmFileFormat file;
    DcmDataset *data = file.getDataset();
    data->putAndInsertString(DCM_SOPClassUID, sopClass);
    data->putAndInsertString(DCM_SOPInstanceUID, "1.2.3.4.5");
    data->putAndInsertString(DCM_PatientName, "Test^Patient");
    // A fatal assertion in a helper ends only the helper. After a failed save the calling test
    // still runs on, without a usable file.
    ASSERT_TRUE(file.saveFile(path.c_str(), EXS_LittleEndianExplicit).good()) << path;
  }

  void WriteBytes(const std::string &path, const std::string &bytes)
  {
    // The stream operator goes by the string's length, so zero bytes inside the content are
    // written too. The temporary stream closes at the end of the statement, which makes the file
    // complete on return.
    std::ofstream(path, std::ios::binary) << bytes;
  }

  // The readers and writers the module creates.
  constexpr std::size_t FIBER_READER_COUNT = 5;
  // Both counts are what one Load adds on top of the baseline in the activator test. A reader or
  // writer added to the module needs the matching count raised here.
  constexpr std::size_t FIBER_WRITER_COUNT = 4;

  // Gives null when the module is not registered, so callers have to check the result before they
  // use the context.
  us::ModuleContext *FiberModuleContext()
  {
    us::Module *module = us::ModuleRegistry::GetModule("VornFiberBundle");
    return module ? module->GetModuleContext() : nullptr;
  }
} // namespace

TEST(FiberBundleMimeTypes, GetReturnsFreshCopiesInOrder)
{
  // The second round asks again after the first has deleted its objects. A list of shared objects
  // would hand out dangling pointers here.
  for (int round = 0; round < 2; ++round)
  {
    auto mimeTypes = FiberBundleMimeTypes::Get();
    ASSERT_EQ(mimeTypes.size(), 5u);
    const std::vector<std::string> names = {FiberBundleMimeTypes::PLANARFIGURECOMPOSITE_MIMETYPE_NAME(),
                                            FiberBundleMimeTypes::FIBERBUNDLE_VTK_MIMETYPE_NAME(),
                                            FiberBundleMimeTypes::FIBERBUNDLE_TRK_MIMETYPE_NAME(),
                                            FiberBundleMimeTypes::FIBERBUNDLE_TCK_MIMETYPE_NAME(),
                                            FiberBundleMimeTypes::FIBERBUNDLE_DICOM_MIMETYPE_NAME()};
    for (std::size_t i = 0; i < names.size(); ++i)
      EXPECT_EQ(mimeTypes[i]->GetName(), names[i]);
    // The DICOM entry has to keep its derived type through the copying, because the content test
    // belongs to that type. A copy cut down to the base type would fail this cast.
    EXPECT_NE(dynamic_cast<FiberBundleMimeTypes::FiberBundleDicomMimeType *>(mimeTypes[4]), nullptr);
    EXPECT_EQ(mimeTypes[1]->GetExtensions(), (std::vector<std::string>{"fib", "vtk"}));
    EXPECT_EQ(mimeTypes[4]->GetExtensions(),
              (std::vector<std::string>{"dcm", "DCM", "gdcm", "dc3", "DC3", "ima", "img"}));
    EXPECT_EQ(mimeTypes[3]->GetCategory(), "MRtrix Fibers");
    // The caller owns the returned objects and has to delete each of them.
    for (auto *mimeType : mimeTypes)
      delete mimeType;
  }
}

// Extension and content are set against each other: a .img file with the matching SOP class is
// accepted, while a .dcm file with another class is refused. Unreadable and missing files have to
// give false without an exception.
TEST(FiberBundleMimeTypes, DicomTestDecidesByContent)
{
  TemporaryDirectory folder;
  WriteDicom(folder.File("tracts.img"), "1.2.840.10008.5.1.4.1.1.66.6");
  WriteDicom(folder.File("slice.dcm"), "1.2.840.10008.5.1.4.1.1.4");
  // The DICOM signature stands at offset 128, so this file passes a look at the signature but has
  // no readable data set behind it. The next file has 100 bytes and ends before that offset.
  WriteBytes(folder.File("garbage.dcm"), std::string(128, 'x') + "DICM" + std::string(300, '\xff'));
  WriteBytes(folder.File("short.dcm"), std::string(100, '\0'));

  const FiberBundleMimeTypes::FiberBundleDicomMimeType mimeType;
  const std::map<std::string, bool> cases = {
    {"tracts.img", true}, {"slice.dcm", false}, {"garbage.dcm", false}, {"short.dcm", false}, {"missing.dcm", false}};
  for (const auto &[name, expected] : cases)
  {
    // Starting from the opposite of the expected value makes the comparison below fail as well
    // when the call throws and assigns nothing.
    bool applies = !expected;
    EXPECT_NO_THROW(applies = mimeType.AppliesTo(folder.File(name))) << name;
    EXPECT_EQ(applies, expected) << name;
  }
}

TEST(FiberBundleServiceActivator, RegistersRankedMimeTypesAndReadersAndWithdrawsThem)
{
  us::ModuleContext *context = FiberModuleContext();
  ASSERT_NE(context, nullptr);
  // The counters query the registry on each call and cover every service of the interface, not
  // just those of this module. That is why the checks compare against a baseline taken before the
  // first Load.
  const auto readers = [&] { return context->GetServiceReferences<vorn::AbstractFileReader>().size(); };
  const auto writers = [&] { return context->GetServiceReferences<vorn::AbstractFileWriter>().size(); };
  const auto mimeTypes = [&] { return context->GetServiceReferences<vorn::CustomMimeType>().size(); };
  const std::size_t readers0 = readers(), writers0 = writers(), mimeTypes0 = mimeTypes();

  // The module's own activator ran at the first lookup: the fiber mime types
  // carry their rankings.
  const std::map<std::string, int> rankings = {{FiberBundleMimeTypes::PLANARFIGURECOMPOSITE_MIMETYPE_NAME(), 10},
                                               {FiberBundleMimeTypes::FIBERBUNDLE_VTK_MIMETYPE_NAME(), -1},
                                               {FiberBundleMimeTypes::FIBERBUNDLE_TRK_MIMETYPE_NAME(), -2},
                                               {FiberBundleMimeTypes::FIBERBUNDLE_TCK_MIMETYPE_NAME(), -3},
                                               {FiberBundleMimeTypes::FIBERBUNDLE_DICOM_MIMETYPE_NAME(), -4}};
  std::map<std::string, int> found;
  for (const auto &reference : context->GetServiceReferences<vorn::CustomMimeType>())
  {
    const std::string name = context->GetService(reference)->GetName();
    const us::Any property = reference.GetProperty(us::ServiceConstants::SERVICE_RANKING());
    // The pointer form of the cast gives null when the property is missing or not an int, so such
    // a service is skipped instead of throwing.
    const int *ranking = us::any_cast<int>(&property);
    // The first reference with a given name decides; later ones of the same name do not overwrite
    // its ranking.
    if (rankings.count(name) && ranking && !found.count(name))
      found[name] = *ranking;
  }
  EXPECT_EQ(found, rankings);

  vorn::FiberBundleServiceActivator activator;
  // Two rounds on one activator show that it can be loaded again after an unload and that no
  // registration piles up.
  for (int round = 0; round < 2; ++round)
  {
    activator.Load(context);
    EXPECT_EQ(readers(), readers0 + FIBER_READER_COUNT);
    EXPECT_EQ(writers(), writers0 + FIBER_WRITER_COUNT);
    // This is a lower bound of five new mime types, not an exact count, so further mime type
    // services do not break the check.
    EXPECT_GT(mimeTypes(), mimeTypes0 + 4);
    activator.Unload(context);
    EXPECT_EQ(readers(), readers0);
    EXPECT_EQ(writers(), writers0);
    EXPECT_EQ(mimeTypes(), mimeTypes0);
    // A second Unload without a Load in between has to change nothing.
    activator.Unload(context);
    EXPECT_EQ(readers(), readers0);
    EXPECT_EQ(mimeTypes(), mimeTypes0);
  }
}

TEST(FiberBundleObjectFactory, OffersMappersOnlyForBundlesInTheStandardSlots)
{
  auto factory = vorn::FiberBundleObjectFactory::New();
  auto imageNode = vorn::DataNode::New();
  imageNode->SetData(vorn::Image::New());
  auto bundleNode = vorn::DataNode::New();
  bundleNode->SetData(MakeBundle({{{0, 0, 0}, {1, 0, 0}}}));
  bundleNode->SetStringProperty("color", "kept");
  // A node with an image gets no mapper in any of the four slots. The bundle node is refused in
  // slot 3, just past the standard ones, and a null node gives null as well.
  for (unsigned int slot = 0; slot < 4; ++slot)
    EXPECT_EQ(factory->CreateMapper(imageNode, slot), nullptr);
  EXPECT_EQ(factory->CreateMapper(bundleNode, 3), nullptr);
  EXPECT_EQ(factory->CreateMapper(nullptr, 1), nullptr);
  // Defaults may fill in missing properties but must leave a value that is already set, here the
  // colour "kept".
  factory->SetDefaultProperties(bundleNode);
  std::string color;
  EXPECT_TRUE(bundleNode->GetStringProperty("color", color));
  EXPECT_EQ(color, "kept");
  EXPECT_TRUE(factory->GetFileExtensionsMap().empty());
  EXPECT_TRUE(factory->GetSaveFileExtensionsMap().empty());
}

TEST(FiberBundleIOHelper, LoadsTheTractogramsOfFilesAndFoldersInSortedOrder)
{
  TemporaryDirectory folder;
  const fs::path tracts = folder.Path() / "tracts";
  fs::create_directory(tracts);
  auto bundle = MakeBundle({{{0, 0, 0}, {1, 0, 0}, {2, 1, 0}}});
  vorn::IOUtil::Save(bundle, (tracts / "a.fib").string());
  vorn::IOUtil::Save(bundle, (tracts / "b.trk").string());
  // This file holds two tracks while the others hold one fiber, so the fiber count tells later
  // which result came from it.
  TckFile::TwoTracks().Write((tracts / "c.tck").string());
  fs::copy_file(tracts / "a.fib", tracts / "d.vtk");
  // The upper-case extension has to match ".fib", whereas d.vtk above is left out of both lists
  // below.
  fs::copy_file(tracts / "a.fib", tracts / "e.FIB");
  const std::string single = folder.File("single.fib");
  fs::copy_file(tracts / "a.fib", single);

  EXPECT_EQ(vorn::FiberBundleIOHelper::get_file_list(tracts.string(), {".fib", ".trk", ".tck"}),
            (std::vector<std::string>{(tracts / "a.fib").string(), (tracts / "b.trk").string(),
                                      (tracts / "c.tck").string(), (tracts / "e.FIB").string()}));
  EXPECT_TRUE(vorn::FiberBundleIOHelper::get_file_list(folder.File("missing"), {".fib"}).empty());

  // The folder is given with and without a trailing slash, and both spellings have to yield the
  // same names with a double slash after the folder. The missing file is skipped without an
  // exception, so one single file and four from the folder make five.
  for (const std::string &item : {tracts.string(), tracts.string() + "/"})
  {
    std::vector<std::string> names;
    CapturingLogBackend log;
    const auto bundles =
      vorn::FiberBundleIOHelper::load_fibs({single, item, folder.File("missing.fib")}, &names);
    const std::string prefix = tracts.string() + "//";
    EXPECT_EQ(names, (std::vector<std::string>{
                       single, prefix + "a.fib", prefix + "b.trk", prefix + "c.tck", prefix + "e.FIB"}));
    ASSERT_EQ(bundles.size(), 5u);
    // Index 3 is c.tck: the single file comes first, then a.fib and b.trk.
    EXPECT_EQ(bundles[3]->GetNumFibers(), 2u);
    EXPECT_EQ(CountRecords(log, vorn::LogLevel::Info, "Loaded 5 tractograms"), 1u);
  }
}

TEST(FiberBundleIOHelper, RestoresStdoutWhenALoadFails)
{
  TemporaryDirectory folder;
  WriteBytes(folder.File("broken.fib"), "not a tractogram");
  // The buffer pointer shows where std::cout writes. If it differed after the exception, later
  // output of the process would go elsewhere. Unlike a missing file, an unreadable one throws.
  std::streambuf *before = std::cout.rdbuf();
  EXPECT_THROW(vorn::FiberBundleIOHelper::load_fibs({folder.File("broken.fib")}), vorn::Exception);
  EXPECT_EQ(std::cout.rdbuf(), before);
}
