/*
 * Checks that model image serializers and writers put the right voxels under the right file name
 * and refuse other input with a logged reason. Cases() pairs a serializer with data it takes, data
 * it refuses, its extension and a plain ITK reader; three serializer tests and the overwrite test
 * walk that table, while the last test has its own table of writers. Voxel values come from the
 * formula V, so a number read back at the probe voxel tells which voxel and component it was
 * stored for. Folder contents, registered services and captured log records are compared around
 * the calls to catch side effects.
 */
#include "vornAbstractFileWriter.h"
#include "vornBaseDataSerializer.h"
#include "vornIOMimeTypes.h"
#include "vornIOUtil.h"
#include "vornCustomMimeType.h"
#include "vornDiffusionIOMimeTypes.h"
#include "vornModelFileTestFixtures.h"
#include "vornModelImageTestFixtures.h"
#include "vornNrrdOdfImageWriter.h"
#include "vornNrrdTensorImageWriter.h"
#include "vornPeakImage.h"
#include "vornPeakImageWriter.h"
#include "vornShImageWriter.h"
#include "vornTensorImageNiftiWriter.h"
#include "vornOdfImage.h"
#include "vornShImage.h"
#include "vornTensorImage.h"
#include "vornTestCapturingLogBackend.h"
#include "vornTestTemporaryDirectory.h"

#include "usGetModuleContext.h"
#include "usModuleContext.h"

#include <itkDiffusionTensor3D.h>
#include <itkNrrdImageIO.h>
#include <itkObjectFactoryBase.h>
#include <itkVersion.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

namespace
{
  namespace fs = std::filesystem;
  namespace files = vorn::testing::files;
  using vorn::testing::models::ModelFrom;

  // Encodes component and position in one number: voxel (1, 0, 1), component 5 gives 5000 + 100 +
  // 0 + 1 + 0.5 = 5101.5. Indices must stay below 10 for the digits not to mix. The largest value
  // here, 251111.5, is still exact in a float, so tests may compare with EXPECT_EQ.
  float V(const itk::Index<3> &i, unsigned int c) { return 1000.0f * c + 100.0f * i[2] + 10.0f * i[1] + i[0] + 0.5f; }

  // x and y differ on purpose of the check: swapping these axes would read 110.5 instead of 101.5
  // for component 0. The index must lie inside the 2 x 2 x 2 grids built below.
  const itk::Index<3> probe{{1, 0, 1}};

  // Builds the tensor image voxel by voxel because its ITK pixel is a fixed six-component type,
  // not the variable-length vector that files::Vector3D fills. Allocate() leaves the buffer unset,
  // so the loop has to write the six components of the eight voxels.
  vorn::BaseData::Pointer Tensors()
  {
    using TensorItk = itk::Image<itk::DiffusionTensor3D<float>, 3>;
    auto image = TensorItk::New();
    image->SetRegions(TensorItk::RegionType(TensorItk::SizeType{{2, 2, 2}}));
    image->Allocate();
    for (itk::ImageRegionIteratorWithIndex<TensorItk> it(image, image->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
      for (unsigned int c = 0; c < 6; ++c)
        it.Value()[c] = V(it.GetIndex(), c);
    return ModelFrom<vorn::TensorImage>(image.GetPointer()).GetPointer();
  }

  // The temporary ITK image lives until the end of the full expression, so the raw pointer stays
  // valid during the cast. The returned BaseData::Pointer takes its reference before the temporary
  // model pointer lets go.
  vorn::BaseData::Pointer Odfs() { return ModelFrom<vorn::OdfImage>(files::Vector3D({2, 2, 2}, 252, V).GetPointer()).GetPointer(); }

  // The default of 15 is the coefficient count of an even-order SH basis of order 4: (4 + 1) * (4
  // + 2) / 2. Other counts let a test build an image the writer refuses.
  vorn::BaseData::Pointer Sh(unsigned int coefficients = 15)
  {
    return ModelFrom<vorn::ShImage>(files::Vector3D({2, 2, 2}, coefficients, V).GetPointer()).GetPointer();
  }

  /** Component c of the probe voxel in a written file, read with plain ITK. */
  using PlainRead = std::function<float(const std::string &path, unsigned int c)>;

  float FromVectorFile(const std::string &path, unsigned int c)
  {
    // The NRRD reader is named explicitly, so ITK does not have to recognise the model extension.
    // The component is copied out as a float before the temporary image, which owns the pixel
    // memory, is released.
    return files::Read<itk::VectorImage<float, 3>>(path, itk::NrrdImageIO::New())->GetPixel(probe)[c];
  }

  /** SH files hold the coefficients along the fourth axis. */
  float FromShFile(const std::string &path, unsigned int c)
  {
    const itk::Index<4> i{{probe[0], probe[1], probe[2], c}};
    return files::Read<itk::Image<float, 4>>(path, itk::NrrdImageIO::New())->GetPixel(i);
  }

  // One serializer with what it should accept, refuse and write. The data members are functions,
  // so images are built when a test asks for them and not shared between tests.
  struct Case
  {
    std::string className;
    std::function<vorn::BaseData::Pointer()> data;
    std::function<vorn::BaseData::Pointer()> otherData;
    std::string extension;
    // The end of the refusal message, which follows the address of the refused object.
    std::string wrongTypeText;
    // Components per voxel; components - 1 is the last one read back, so a file cut short or with
    // too few components is noticed.
    unsigned int components;
    PlainRead plainRead;
  };

  const std::vector<Case> &Cases()
  {
    // Built once, on the first call. Sh needs the lambda because a default argument is lost when a
    // function is stored in a std::function: without it the call would lack its coefficient count.
    static const std::vector<Case> cases = {
      {"TensorImageSerializer", Tensors, Odfs, ".dti",
       " is not an vorn::NrrdTensorImage. Cannot serialize as NrrdTensorImage.", 6, FromVectorFile},
      {"OdfImageSerializer", Odfs, Tensors, ".odf", " is not an vorn::NrrdOdfImage. Cannot serialize as NrrdOdfImage.",
       252, FromVectorFile},
      {"ShImageSerializer", [] { return Sh(); }, Tensors, ".shi",
       " is not an vorn::NrrdShImage. Cannot serialize as NrrdShImage.", 15, FromShFile},
    };
    return cases;
  }

  /** A new serializer of the class, as a scene writer creates it. */
  vorn::BaseDataSerializer::Pointer Create(const std::string &className)
  {
    // With no factory for the name the result is null, the cast gives null too, and the
    // expectation fails without ending the test. Callers therefore assert the pointer before using
    // it.
    auto created = itk::ObjectFactoryBase::CreateInstance(className.c_str());
    vorn::BaseDataSerializer::Pointer serializer = dynamic_cast<vorn::BaseDataSerializer *>(created.GetPointer());
    EXPECT_TRUE(serializer) << className << " is not created through ITK's object factory";
    if (serializer)
    {
      EXPECT_EQ(serializer->GetNameOfClass(), className);
    }
    return serializer;
  }

  // Names directly inside the folder, without descending into subfolders. A set makes comparisons
  // independent of the order in which the file system lists entries.
  std::set<std::string> Entries(const fs::path &folder)
  {
    std::set<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder))
      names.insert(entry.path().filename().string());
    return names;
  }

  /** Registered writers and mime types, of every module. */
  std::pair<std::size_t, std::size_t> Registered()
  {
    // Just the counts are compared, before and after a call: a writer registered during the call
    // and left there would raise the first number.
    us::ModuleContext *context = us::GetModuleContext();
    return {context->GetServiceReferences<vorn::AbstractFileWriter>().size(),
            context->GetServiceReferences<vorn::CustomMimeType>().size()};
  }

  // Prints a pointer through a stream, since its text form, including that of null, depends on the
  // standard library.
  std::string Address(const void *data)
  {
    std::ostringstream text;
    text << data;
    return text.str();
  }

  // Copies the error records in the order they were logged, so back() is the latest error;
  // warnings and information are left out.
  std::vector<vorn::LogMessage> Errors(const vorn::testing::CapturingLogBackend &log)
  {
    std::vector<vorn::LogMessage> errors;
    for (const auto &record : log.Records())
      if (record.level == vorn::Error)
        errors.push_back(record);
    return errors;
  }
} // namespace

TEST(ModelImageSerializer, FactoriesAreRegisteredUnderTheSerializerNames)
{
  for (const std::string name :
       {"TensorImageSerializer", "OdfImageSerializer", "ShImageSerializer", "PeakImageSerializer"})
  {
    SCOPED_TRACE(name);
    Create(name);
    int factories = 0;
    for (itk::ObjectFactoryBase *factory : itk::ObjectFactoryBase::GetRegisteredFactories())
      if (factory->GetNameOfClass() == name + "Factory")
      {
        ++factories;
        EXPECT_EQ(std::string(factory->GetDescription()), "Generated factory for " + name);
        // The version the build's ITK has: any other text makes ITK warn at every registration.
        EXPECT_EQ(std::string(factory->GetITKSourceVersion()), ITK_SOURCE_VERSION);
      }
    // A second registration of the same factory would give 2 here, although creating the
    // serializer by name would still work.
    EXPECT_EQ(factories, 1);
  }
}

TEST(ModelImageSerializer, WritesUniqueNameHintAndExtensionIntoTheWorkingFolder)
{
  vorn::testing::TemporaryDirectory root;
  // Two levels below the root, so that a hint climbing out would show there.
  const fs::path folder = root.Path() / "scene" / "work";
  fs::create_directories(folder);

  struct Hint
  {
    std::string hint;
    std::string nameSuffix; // what follows the unique part
  };
  // Expected names keep the length of the hint: a slash becomes an underscore, as does the second
  // of two dots in a row, while a single dot and a space stay. So "../../x" turns into ".__.__x"
  // after the leading underscore.
  const Hint hints[] = {
    {"dti_1", "_dti_1"},
    {"", "_"},
    {"DWI 1", "_DWI 1"},
    {"fit 1.5", "_fit 1.5"},
    {"../../x", "_.__.__x"},
    {"a/b", "_a_b"},
  };
  for (const Case &c : Cases())
  {
    auto data = c.data();
    for (const Hint &h : hints)
    {
      SCOPED_TRACE(c.className + " hint \"" + h.hint + "\"");
      auto serializer = Create(c.className);
      ASSERT_TRUE(serializer);
      serializer->SetData(data);
      serializer->SetWorkingDirectory(folder.string());
      serializer->SetFilenameHint(h.hint);

      // Both snapshots must be taken before Serialize(). The folder is shared by the hints and
      // cases and keeps their earlier files.
      const auto before = Entries(folder);
      const auto registered = Registered();
      const std::string name = serializer->Serialize();
      EXPECT_EQ(Registered(), registered) << "the serializer's writer stays out of the registry";

      // Eight unique characters, then suffix and extension: hint "dti_1" with ".dti" gives 8 + 6 +
      // 4 = 18. This has to be an assertion, because substr(8) below throws on a shorter name.
      ASSERT_EQ(name.size(), 8 + h.nameSuffix.size() + c.extension.size()) << name;
      EXPECT_EQ(name.substr(8), h.nameSuffix + c.extension);
      auto after = Entries(folder);
      // Removing the earlier names leaves the new ones. A name that repeated an older file would
      // leave nothing here and fail the comparison.
      for (const std::string &old : before)
        after.erase(old);
      EXPECT_EQ(after, std::set<std::string>{name}) << "exactly the returned name is new in the folder";

      // An independent read of what was written.
      const std::string path = (folder / name).string();
      // First and last component, exactly: for the ODF case 101.5 and 251101.5.
      EXPECT_EQ(c.plainRead(path, 0), V(probe, 0));
      EXPECT_EQ(c.plainRead(path, c.components - 1), V(probe, c.components - 1));
    }
  }
  EXPECT_EQ(Entries(root.Path()), std::set<std::string>{"scene"});
  EXPECT_EQ(Entries(root.Path() / "scene"), std::set<std::string>{"work"});
}

TEST(ModelImageSerializer, WrongOrMissingDataIsRefusedWithTheErrorAndWritesNothing)
{
  vorn::testing::TemporaryDirectory folder;
  for (const Case &c : Cases())
  {
    // Null goes through the same checks as an image of another type, and the expected message
    // differs just in the address.
    for (const vorn::BaseData::Pointer &data : {c.otherData(), vorn::BaseData::Pointer()})
    {
      SCOPED_TRACE(c.className + (data ? " other type" : " no data"));
      auto serializer = Create(c.className);
      ASSERT_TRUE(serializer);
      serializer->SetData(data);
      serializer->SetWorkingDirectory(folder.Path().string());
      serializer->SetFilenameHint("x");

      vorn::testing::CapturingLogBackend log;
      EXPECT_EQ(serializer->Serialize(), "");
      const auto errors = Errors(log);
      // Asserted, since errors[0] is read next; it also rules out a second error for the same
      // refusal.
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_EQ(errors[0].message, " Object at " + Address(data.GetPointer()) + c.wrongTypeText);
      EXPECT_EQ(errors[0].moduleName, "VornDiffusionModelling");
      EXPECT_TRUE(Entries(folder.Path()).empty());
    }
  }
}

TEST(ModelImageSerializer, AFailedWriteReturnsNothingAndLogsThePathAndTheReason)
{
  vorn::testing::TemporaryDirectory folder;
  // The path is only composed here; the folder must not exist, or the write would succeed.
  const std::string missing = folder.File("no-such-folder");
  for (const Case &c : Cases())
  {
    SCOPED_TRACE(c.className);
    auto data = c.data();
    auto serializer = Create(c.className);
    ASSERT_TRUE(serializer);
    serializer->SetData(data);
    serializer->SetWorkingDirectory(missing);
    serializer->SetFilenameHint("x");

    vorn::testing::CapturingLogBackend log;
    const auto registered = Registered();
    EXPECT_EQ(serializer->Serialize(), "");
    EXPECT_EQ(Registered(), registered);
    const auto errors = Errors(log);
    ASSERT_FALSE(errors.empty());
    const std::string prefix = " Error serializing object at " + Address(data.GetPointer()) + " to " + missing + "/";
    // rfind with position 0 tests for a prefix. The unique part of the file name can't be
    // predicted, so the message is checked in two pieces: up to the folder, then from the hint on.
    EXPECT_EQ(errors.back().message.rfind(prefix, 0), 0u) << errors.back().message;
    EXPECT_NE(errors.back().message.find("_x" + c.extension + ": "), std::string::npos) << errors.back().message;
  }
  EXPECT_EQ(Entries(folder.Path()), std::set<std::string>{}) << "no folder is created for the file";

  // An SH image the writer cannot store: the writer's reason reaches the log.
  auto serializer = Create("ShImageSerializer");
  ASSERT_TRUE(serializer);
  // Nine is no coefficient count of an even-order basis (1, 6, 15, 28, ...). The folder exists
  // this time, so the failure comes from the data and not from the path.
  auto nine = Sh(9);
  serializer->SetData(nine);
  serializer->SetWorkingDirectory(folder.Path().string());
  vorn::testing::CapturingLogBackend log;
  EXPECT_EQ(serializer->Serialize(), "");
  const auto errors = Errors(log);
  ASSERT_FALSE(errors.empty());
  EXPECT_NE(errors.back().message.find("SH order larger 12 not supported"), std::string::npos) << errors.back().message;
  EXPECT_TRUE(Entries(folder.Path()).empty());
}

TEST(ModelImageWriters, ReplaceAnOlderFileWholeAndLeaveNothingBesideIt)
{
  vorn::testing::TemporaryDirectory folder;
  for (const Case &c : Cases())
  {
    SCOPED_TRACE(c.className);
    const std::string name = "model" + c.extension;
    const std::string path = folder.File(name);
    // The temporary stream closes at the end of the statement, so the old text is on disk before
    // Save() runs.
    std::ofstream(path) << "older content";
    vorn::IOUtil::Save(c.data(), path);
    EXPECT_EQ(Entries(folder.Path()), std::set<std::string>{name}) << "staging folder left behind";
    EXPECT_FLOAT_EQ(c.plainRead(path, 1), V(probe, 1));
    // Clears the folder for the next case, whose check expects a single entry.
    fs::remove(path);
  }
}

TEST(ModelImageWriters, TakeOnlyTheirOwnImageAndRefuseInTheSystemsWords)
{
  // The explicit return type matters: the smart pointer is made before the temporary model is
  // destroyed. A deduced return type would be a raw pointer to a freed image.
  auto peaks = []() -> vorn::BaseData::Pointer {
    return ModelFrom<vorn::PeakImage>(files::Scalar4D({2, 2, 2, 3}, [](const itk::Index<4> &) { return 0.5; }).GetPointer())
      .GetPointer();
  };
  struct WriterCase
  {
    // Returns a new writer that the caller owns; the test puts it straight into a unique_ptr.
    std::function<vorn::AbstractFileWriter *()> make;
    std::string className, baseDataType, mimeType, description;
    std::function<vorn::BaseData::Pointer()> own;
  };
  const std::vector<WriterCase> cases = {
    {[] { return new vorn::NrrdTensorImageWriter; }, "NrrdTensorImageWriter", "TensorImage",
     vorn::DiffusionIOMimeTypes::DTI_MIMETYPE_NAME(), "Diffusion Tensor Image", Tensors},
    {[] { return new vorn::NrrdOdfImageWriter; }, "NrrdOdfImageWriter", "OdfImage",
     vorn::DiffusionIOMimeTypes::ODF_MIMETYPE_NAME(), "ODF Image", Odfs},
    {[] { return new vorn::ShImageWriter; }, "ShImageWriter", "ShImage", vorn::DiffusionIOMimeTypes::SH_MIMETYPE_NAME(),
     "SH Image", [] { return Sh(); }},
    {[] { return new vorn::PeakImageWriter; }, "PeakImageWriter", "PeakImage",
     vorn::DiffusionIOMimeTypes::PEAK_MIMETYPE_NAME(), "Peak Image", peaks},
    {[] { return new vorn::TensorImageNiftiWriter; }, "TensorImageNiftiWriter", "TensorImage",
     vorn::IOMimeTypes::NIFTI_MIMETYPE_NAME(), "Diffusion Tensor Image", Tensors},
  };
  // Runs Write() and returns the text of the exception, or an empty text if nothing was thrown,
  // which then fails the caller's comparison. The log is local, so errors of earlier calls don't
  // count.
  auto refusal = [](vorn::AbstractFileWriter &writer) {
    vorn::testing::CapturingLogBackend log;
    std::string thrown;
    try
    {
      writer.Write();
    }
    catch (const vorn::Exception &e)
    {
      thrown = e.GetDescription();
    }
    const auto errors = Errors(log);
    EXPECT_EQ(errors.size(), 1u);
    // The empty check comes first because back() on an empty vector is undefined; the count above
    // has already reported that failure.
    EXPECT_TRUE(errors.empty() || errors.back().message == thrown) << "logged as thrown";
    return thrown;
  };
  for (const WriterCase &c : cases)
  {
    SCOPED_TRACE(c.className);
    std::unique_ptr<vorn::AbstractFileWriter> writer(c.make());
    EXPECT_EQ(writer->GetBaseDataType(), c.baseDataType);
    EXPECT_EQ(writer->GetMimeType()->GetName(), c.mimeType);
    EXPECT_EQ(writer->GetDescription(), c.description);
    // These checks need a fresh writer, before the loop below gives it an input.
    EXPECT_EQ(writer->GetConfidenceLevel(), vorn::AbstractFileIO::Unsupported);
    EXPECT_EQ(refusal(*writer), "Sorry, input to " + c.className + " is nullptr!");
    for (const WriterCase &other : cases)
    {
      writer->SetInput(other.own());
      writer->SetOutputLocation("");
      // Compares the data type and not the writer class, as the NRRD and NIfTI tensor writers take
      // the same image. Of the 25 pairings 7 are accepted: four among the tensor writers and one
      // for each of the other three.
      const bool own = other.baseDataType == c.baseDataType;
      EXPECT_EQ(writer->GetConfidenceLevel(), own ? vorn::AbstractFileIO::Supported : vorn::AbstractFileIO::Unsupported)
        << other.className;
      // An image of the wrong type is reported like a missing one, and the input is checked before
      // the file name.
      EXPECT_EQ(refusal(*writer), own ? "Sorry, filename has not been set!" : "Sorry, input to " + c.className + " is nullptr!")
        << other.className;
    }
    // A clone is a writer of the same class with the same input.
    std::unique_ptr<vorn::AbstractFileWriter> clone(writer->Clone());
    // Dereferencing gives the dynamic type, so a clone of a base class would show. The input is
    // still the tensor image from the last pass, which the ODF, SH and peak writers refuse, yet
    // the clone has to carry it too.
    EXPECT_EQ(typeid(*clone), typeid(*writer));
    EXPECT_EQ(clone->GetInput(), writer->GetInput());
    EXPECT_EQ(clone->GetMimeType()->GetName(), c.mimeType);
  }
}
