// The ".pfc" composite file and the scene serializers of composites and
// bundles.

#include "vornFiberBundleSerializer.h"
#include "vornFiberBundleTestHelpers.h"
#include "vornIOUtil.h"
#include "vornPlanarFigureComposite.h"
#include "vornPlanarFigureCompositeReader.h"
#include "vornPlanarFigureCompositeSerializer.h"
#include "vornPlanarFigureCompositeWriter.h"
#include "vornTestTemporaryDirectory.h"
#include "vornTractogramIOTestHelpers.h"

#include <gtest/gtest.h>
#include <itkObjectFactoryBase.h>
#include <itkVersion.h>
#include <boost/property_tree/exceptions.hpp>

#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>

namespace fs = std::filesystem;
using namespace vorn::testing;
using vorn::PlanarFigureComposite;

namespace
{
  // Binary mode keeps line ends as they are on disk, so a comparison with the returned text is
  // exact to the byte.
  std::string Slurp(const std::string &path)
  {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // The cast result is turned into a smart pointer before the local vector goes, so the composite
  // outlives the reader's result. A result of another type comes back as null, and an empty result
  // makes at() throw.
  PlanarFigureComposite::Pointer ReadComposite(const std::string &path)
  {
    vorn::PlanarFigureCompositeReader reader;
    reader.SetInput(path);
    const auto data = reader.Read();
    EXPECT_EQ(data.size(), 1u);
    return dynamic_cast<PlanarFigureComposite *>(data.at(0).GetPointer());
  }

  PlanarFigureComposite::Pointer MakeComposite(PlanarFigureComposite::OperationType type)
  {
    auto composite = PlanarFigureComposite::New();
    composite->setOperationType(type);
    return composite;
  }
} // namespace

// A new composite already is AND, so that pass alone could not tell a type that was read from one
// left untouched; OR and NOT show that the element is used.
TEST(PlanarFigureCompositeFile, EveryTypeRoundTripsThroughTheRegistry)
{
  TemporaryDirectory folder;
  EXPECT_EQ(PlanarFigureComposite::New()->getOperationType(), PlanarFigureComposite::AND);
  for (auto type : {PlanarFigureComposite::AND, PlanarFigureComposite::OR, PlanarFigureComposite::NOT})
  {
    const std::string path = folder.File("c" + std::to_string(type) + ".pfc");
    vorn::IOUtil::Save(MakeComposite(type), path);
    auto loaded = vorn::IOUtil::Load<PlanarFigureComposite>(path);
    ASSERT_TRUE(loaded) << type;
    EXPECT_EQ(loaded->getOperationType(), type);
    EXPECT_EQ(Slurp(path),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<comptype>" + std::to_string(type) + "</comptype>\n");
  }
}

// Two kinds of bad content behave differently: a number that names no type gives a composite with
// the default AND and one logged error, while a file without the comptype element makes Read
// throw.
TEST(PlanarFigureCompositeFile, UnknownTypeIsLoggedAndMissingElementFails)
{
  TemporaryDirectory folder;
  const std::string three = folder.File("three.pfc");
  // The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
  // before the reader opens it.
  std::ofstream(three) << "<?xml version=\"1.0\"?>\n<comptype>3</comptype>\n";
  CapturingLogBackend log;
  auto composite = ReadComposite(three);
  ASSERT_TRUE(composite);
  EXPECT_EQ(composite->getOperationType(), PlanarFigureComposite::AND);
  EXPECT_EQ(CountRecords(log, vorn::LogLevel::Error, three + " contains no valid composition type!"), 1u);

  const std::string missing = folder.File("missing.pfc");
  std::ofstream(missing) << "<?xml version=\"1.0\"?>\n<operation>1</operation>\n";
  vorn::PlanarFigureCompositeReader reader;
  reader.SetInput(missing);
  EXPECT_THROW(reader.Read(), boost::property_tree::ptree_error);

  // ExpectLocaleKept catches only vorn::Exception. The property tree error of the second file is
  // of another type, so the action has to swallow it itself, or the process locale would not be
  // set back.
  for (const std::string &path : {three, missing})
    if (!ExpectLocaleKept([&] { try { ReadComposite(path); } catch (const std::exception &) {} }, path))
      GTEST_SKIP() << "no decimal-comma locale";
}

TEST(PlanarFigureCompositeFile, WriterRefusesAMissingLocationAndLeavesNoFileOnFailure)
{
  TemporaryDirectory folder;
  vorn::PlanarFigureCompositeWriter writer;
  writer.SetInput(MakeComposite(PlanarFigureComposite::OR));
  EXPECT_THROW(writer.Write(), vorn::Exception);

  writer.SetOutputLocation(folder.File("no/such/folder/c.pfc"));
  EXPECT_THROW(writer.Write(), vorn::Exception);

  // The folder exists this time, so the refusal can only come from the input, which is a bundle
  // and no composite.
  writer.SetInput(MakeBundle({{{0, 0, 0}, {1, 1, 1}}}));
  writer.SetOutputLocation(folder.File("bundle.pfc"));
  EXPECT_THROW(writer.Write(), vorn::Exception);
  // Looking at the whole folder also finds leftovers under other names. The check has to stand
  // before the write below, which succeeds and leaves bundle.pfc, the location still set.
  EXPECT_TRUE(fs::is_empty(folder.Path()));

  writer.SetInput(MakeComposite(PlanarFigureComposite::NOT));
  if (!ExpectLocaleKept([&] { writer.Write(); }, "write"))
    GTEST_SKIP() << "no decimal-comma locale";
}

TEST(SceneSerializers, WriteIntoTheWorkingDirectoryUnderTheUniqueNameAndHint)
{
  TemporaryDirectory folder;
  struct Case
  {
    const char *serializer;
    vorn::BaseData::Pointer data;
    const char *extension;
  };
  const std::vector<Case> cases = {
    {"FiberBundleSerializer", MakeBundle({{{0, 0, 0}, {1, 2, 3}}}).GetPointer(), ".fib"},
    {"PlanarFigureCompositeSerializer", MakeComposite(PlanarFigureComposite::OR).GetPointer(), ".pfc"}};
  for (const Case &c : cases)
  {
    // The serializers are made by class name through ITK's object factories, so the test also
    // covers their registration.
    auto objects = itk::ObjectFactoryBase::CreateAllInstance(c.serializer);
    ASSERT_FALSE(objects.empty()) << c.serializer;
    // Any other version text than the build's ITK makes ITK warn whenever the library loads.
    for (itk::ObjectFactoryBase *factory : itk::ObjectFactoryBase::GetRegisteredFactories())
      if (factory->GetNameOfClass() == std::string(c.serializer) + "Factory")
      {
        EXPECT_STREQ(factory->GetITKSourceVersion(), ITK_SOURCE_VERSION);
      }
    // The list in objects owns the instance; this raw pointer is valid only as long as that list
    // lives.
    auto *serializer = dynamic_cast<vorn::BaseDataSerializer *>(objects.front().GetPointer());
    ASSERT_NE(serializer, nullptr) << c.serializer;
    serializer->SetData(c.data);
    serializer->SetWorkingDirectory(folder.Path().string());
    for (const std::string hint : {"tracts", "../../x", "a/b", ""})
    {
      serializer->SetFilenameHint(hint);
      const std::string name = serializer->Serialize();
      // The name must be letters and digits, an underscore, the rest without a slash, then the
      // extension. The added backslash makes the extension's dot literal.
      EXPECT_TRUE(std::regex_match(name, std::regex("[A-Za-z0-9]+_[^/]*\\" + std::string(c.extension))))
        << c.serializer << " " << hint << ": " << name;
      EXPECT_TRUE(fs::is_regular_file(folder.Path() / name)) << c.serializer << " " << hint << ": " << name;
      EXPECT_EQ(fs::path(name).filename().string(), name);
    }
    // The loop's last hint was empty and is still set, so the name has nothing between underscore
    // and dot.
    EXPECT_NE(serializer->Serialize().find("_.") , std::string::npos) << "an empty hint stays empty";

    // Data of the other kind, and a folder that does not exist.
    CapturingLogBackend log;
    serializer->SetData(c.data->GetNameOfClass() == std::string("FiberBundle")
                          ? static_cast<vorn::BaseData *>(MakeComposite(PlanarFigureComposite::AND))
                          : static_cast<vorn::BaseData *>(MakeBundle({{{0, 0, 0}, {1, 0, 0}}})));
    EXPECT_EQ(serializer->Serialize(), "");
    EXPECT_EQ(CountRecords(log, vorn::LogLevel::Error, " Object at "), 1u);
    // With fitting data back in place, the missing folder is the one reason left for the next
    // failure.
    serializer->SetData(c.data);
    serializer->SetWorkingDirectory(folder.File("missing"));
    EXPECT_EQ(serializer->Serialize(), "");
    EXPECT_EQ(CountRecords(log, vorn::LogLevel::Error, " Error serializing object at "), 1u);
  }
  EXPECT_FALSE(fs::exists(folder.Path().parent_path() / "x.fib"));
}
