// Reader and writer selection of IOUtil with a fake module that registers
// DWI-, SH-, peak- and tensor-like file types the way the diffusion modules
// do, beside the core's generic image types.

#include "usGetModuleContext.h"
#include "usModule.h"
#include "usModuleActivator.h"
#include "usModuleContext.h"
#include "usModuleInitializer.h"
#include "usModuleRegistry.h"
#include "vornAbstractFileReader.h"
#include "vornAbstractFileWriter.h"
#include "vornBoolProperty.h"
#include "vornIOUtil.h"
#include "vornImage.h"
#include "vornMimeTypeProvider.h"
#include "vornPreferenceListReaderOptionsFunctor.h"
#include "vornStringProperty.h"
#include "vornTestCapturingLogBackend.h"
#include "vornTestTemporaryDirectory.h"

#include <gtest/gtest.h>
#include <itkImage.h>
#include <itkImageFileReader.h>
#include <itkImageFileWriter.h>
#include <itkNiftiImageIO.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace
{
  using Level = vorn::AbstractFileIO::ConfidenceLevel;

  // Reader descriptions the tests compare with. DWI, SH and PEAKS are also the categories of their
  // mime types, while the tensor type has a different category, so there a match by category can
  // be told from one by description. GENERIC is the text the core's NIfTI reader describes itself
  // with.
  const std::string DWI = "Diffusion Weighted Images";
  const std::string SH = "SH Image";
  const std::string PEAKS = "Peak Image";
  const std::string TENSOR = "Diffusion Tensor Image";
  const std::string GENERIC = "NIfTI image";

  /** A 2x2x2xN float NIfTI file, written by ITK. */
  void WriteNifti4D(const std::string &path, unsigned int volumes)
  {
    using ImageType = itk::Image<float, 4>;
    auto image = ImageType::New();
    ImageType::SizeType size = {{2, 2, 2, volumes}};
    image->SetRegions(size);
    // Passing true zero-fills the voxels. The fakes look at the header alone, above all at the
    // fourth size.
    image->Allocate(true);
    auto writer = itk::ImageFileWriter<ImageType>::New();
    writer->SetInput(image);
    writer->SetFileName(path);
    writer->Update();
  }

  // Replaces what the file held. With the default text it creates an empty file, enough for types
  // judged by extension.
  void WriteText(const std::string &path, const std::string &text = "")
  {
    std::ofstream(path) << text;
  }

  std::string ReadText(const std::string &path)
  {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  /** The fourth size of a scalar 4-D NIfTI file, else -1. */
  long FourthSize(const std::string &path)
  {
    // A path that is missing or no NIfTI file ends here with -1, so the two content tests built on
    // this function refuse a file that does not exist yet.
    auto io = itk::NiftiImageIO::New();
    if (!io->CanReadFile(path.c_str()))
      return -1;
    io->SetFileName(path);
    io->ReadImageInformation();
    if (io->GetNumberOfDimensions() != 4 || io->GetPixelType() != itk::CommonEnums::IOPixel::SCALAR)
      return -1;
    return static_cast<long>(io->GetDimensions(3));
  }

  /** A DWI in NIfTI: a .nii(.gz) with .bval and .bvec beside it. */
  class FakeDwiMimeType : public vorn::CustomMimeType
  {
  public:
    FakeDwiMimeType() : CustomMimeType("FAKE_DWI_NIFTI")
    {
      SetCategory(DWI);
      AddExtension("nii.gz");
      AddExtension("nii");
    }
    // Three steps: the extension, then whether the file exists, then the side files. A path that
    // does not exist is accepted on its extension, because a file about to be saved has no side
    // files yet.
    bool AppliesTo(const std::string &path) const override
    {
      if (!CustomMimeType::AppliesTo(path))
        return false;
      if (!fs::exists(path))
        return true;
      // The side files share the folder and the stem: for /tmp/dwi.nii.gz they are /tmp/dwi.bval
      // and /tmp/dwi.bvec. Both must exist; their contents are not looked at.
      const std::string stem = (fs::path(path).parent_path() / GetFilenameWithoutExtension(path)).string();
      return fs::exists(stem + ".bval") && fs::exists(stem + ".bvec");
    }
    FakeDwiMimeType *Clone() const override { return new FakeDwiMimeType(*this); }
  };

  /** An SH image (fourth size a coefficient count) or a peak image (fourth
   *  size a multiple of 3), told by the header. */
  template <bool IsSh>
  class FakeModelMimeType : public vorn::CustomMimeType
  {
  public:
    FakeModelMimeType() : CustomMimeType(IsSh ? "FAKE_SH_IMAGE" : "FAKE_PEAKS")
    {
      SetCategory(IsSh ? SH : PEAKS);
      AddExtension("nii.gz");
      AddExtension("nii");
    }
    // Judges by the header and leaves the extension unchecked. The two variants overlap on purpose
    // of the cases below: 6 volumes suit both SH and peaks, 28 suit SH alone (28 % 3 is 1), 9 suit
    // peaks alone, and 10 suit neither.
    bool AppliesTo(const std::string &path) const override
    {
      const long n = FourthSize(path);
      // These are the values of (L+1)(L+2)/2 for even L from 2 to 12; L = 4 gives 5 * 6 / 2 = 15.
      if (IsSh)
        return n == 6 || n == 15 || n == 28 || n == 45 || n == 66 || n == 91;
      // The test for n > 0 keeps out a size of zero, since 0 % 3 is 0 as well.
      return n > 0 && n % 3 == 0;
    }
    FakeModelMimeType *Clone() const override { return new FakeModelMimeType(*this); }
  };

  // Has no content test of its own, so an empty .dti file is accepted. Its category, "Tensor
  // Image", differs from the description of its reader.
  vorn::CustomMimeType TensorMimeType()
  {
    vorn::CustomMimeType mimeType("FAKE_DT_IMAGE");
    mimeType.SetCategory("Tensor Image");
    mimeType.AddExtension("dti");
    return mimeType;
  }

  /** Reads an empty image that tells which reader made it and with which
   *  option value. */
  class FakeReader : public vorn::AbstractFileReader
  {
  public:
    FakeReader(const vorn::CustomMimeType &mimeType, const std::string &description)
      : AbstractFileReader(mimeType, description)
    {
      SetDefaultOptions({{"Apply image rotation to gradients", us::Any(true)}});
    }
    // Never opens the file. The image returned carries the reader's description and the option
    // value in force during the read, which is how a test sees from outside which candidate ran
    // and whether a functor's change reached it.
    std::vector<vorn::BaseData::Pointer> DoRead() override
    {
      auto image = vorn::Image::New();
      image->SetProperty("readBy", vorn::StringProperty::New(GetDescription()));
      image->SetProperty("rotation",
                         vorn::BoolProperty::New(us::any_cast<bool>(GetOption("Apply image rotation to gradients"))));
      return {image.GetPointer()};
    }
    FakeReader *Clone() const override { return new FakeReader(*this); }
  };

  /** Fails the way a reader of a damaged file does. */
  class FailingReader : public vorn::AbstractFileReader
  {
  public:
    explicit FailingReader(const vorn::CustomMimeType &mimeType) : AbstractFileReader(mimeType, "Failing reader") {}
    // A plain std::runtime_error, not an ITK exception. ExceptionText catches ITK exceptions
    // alone, so the test that uses this reader also demands that Load turns the error into one of
    // those.
    std::vector<vorn::BaseData::Pointer> DoRead() override { throw std::runtime_error("corrupt header"); }
    FailingReader *Clone() const override { return new FailingReader(*this); }
  };

  /** Writes its description into the file; its confidence comes from a rule. */
  class FakeWriter : public vorn::AbstractFileWriter
  {
  public:
    using Rule = std::function<Level(const vorn::BaseData *)>;
    // With writes set to false, Write returns normally and leaves no file, which stands for a
    // writer that fails silently.
    FakeWriter(const std::string &baseDataType,
               const vorn::CustomMimeType &mimeType,
               const std::string &description,
               Rule rule,
               bool writes = true)
      : AbstractFileWriter(baseDataType, mimeType, description), m_Rule(std::move(rule)), m_Writes(writes)
    {
    }
    // The base class decides first. The rule is asked about the input when the base class does not
    // answer Unsupported, so a rule can lower the confidence but cannot bring back a writer that
    // the base class has ruled out.
    Level GetConfidenceLevel() const override
    {
      return AbstractFileWriter::GetConfidenceLevel() == Unsupported ? Unsupported : m_Rule(GetInput());
    }
    void Write() override
    {
      if (m_Writes)
        WriteText(GetOutputLocation(), GetDescription());
    }
    FakeWriter *Clone() const override { return new FakeWriter(*this); }

  private:
    Rule m_Rule;
    bool m_Writes;
  };

  Level Always(const vorn::BaseData *) { return vorn::AbstractFileIO::Supported; }

  Level IfDwi(const vorn::BaseData *data)
  {
    return data->GetProperty("DWMRI.GradientDirections") ? vorn::AbstractFileIO::Supported
                                                          : vorn::AbstractFileIO::Unsupported;
  }

  // Adds nothing to vorn::Image but a class name of its own, which is the base data type the SH
  // writer is registered for.
  class ShTestImage : public vorn::Image
  {
  public:
    vornClassMacro(ShTestImage, vorn::Image);
    itkFactorylessNewMacro(Self);

  protected:
    ShTestImage() = default;
  };

  // The same for the tensor writer. That writer's type takes .dti, so such an image saved as
  // .nii.gz shows how a subclass falls back to the generic writer.
  class TensorTestImage : public vorn::Image
  {
  public:
    vornClassMacro(TensorTestImage, vorn::Image);
    itkFactorylessNewMacro(Self);

  protected:
    TensorTestImage() = default;
  };

  /** A module as the diffusion modules are: its readers and writers make
   *  their mime types known; Unload deletes the mime types and the readers
   *  and withdraws nothing itself; its writers, whose handles it dropped, it
   *  does not even delete. */
  class FakeDiffusionActivator : public us::ModuleActivator
  {
  public:
    // The order of registration is what the tests expect as candidate order: DWI, SH, peaks,
    // tensor. Each reader and writer brings its own copy of its mime type, so four readers and
    // three writers make seven type services. Peaks have a reader but no writer.
    void Load(us::ModuleContext *context) override
    {
      m_Writers.clear(); // the last run's, withdrawn when the module stopped
      // A local that ends with Load, whereas the other three types stay on the heap until Unload.
      // The readers and writers are thus tried with types of both lifetimes.
      const FakeDwiMimeType dwi;
      AddReader(context, new FakeReader(dwi, DWI));
      AddWriter(context, new FakeWriter("Image", dwi, DWI, IfDwi));

      m_MimeTypes = {new FakeModelMimeType<true>, new FakeModelMimeType<false>, TensorMimeType().Clone()};
      AddReader(context, new FakeReader(*m_MimeTypes[0], SH));
      AddReader(context, new FakeReader(*m_MimeTypes[1], PEAKS));
      AddReader(context, new FakeReader(*m_MimeTypes[2], TENSOR));
      AddWriter(context, new FakeWriter("ShTestImage", *m_MimeTypes[0], SH, Always));
      AddWriter(context, new FakeWriter("TensorTestImage", *m_MimeTypes[2], TENSOR, Always));
    }

    void Unload(us::ModuleContext *) override
    {
      // The types go before the readers built from them, so a reader has to withdraw properly
      // after the type it was given is gone.
      for (vorn::CustomMimeType *mimeType : m_MimeTypes)
        delete mimeType;
      // Drops the dangling pointers, so that nothing can delete them a second time.
      m_MimeTypes.clear();
      m_Readers.clear();
    }

  private:
    // Takes ownership before registering, so the reader is not leaked if the registration throws.
    // The returned handle is dropped.
    void AddReader(us::ModuleContext *context, vorn::AbstractFileReader *reader)
    {
      m_Readers.emplace_back(reader);
      reader->RegisterService(context);
    }
    void AddWriter(us::ModuleContext *context, vorn::AbstractFileWriter *writer)
    {
      m_Writers.emplace_back(writer);
      writer->RegisterService(context);
    }

    // Owning raw pointers, deleted by hand in Unload.
    std::vector<vorn::CustomMimeType *> m_MimeTypes;
    std::vector<std::unique_ptr<vorn::AbstractFileReader>> m_Readers;
    // Outlives a stop of the module, unlike m_Readers: Unload leaves it alone and the next Load
    // clears it.
    std::vector<std::unique_ptr<vorn::AbstractFileWriter>> m_Writers;
  };

  // The activator is one static object that serves each start of the module. That is why its
  // writers are still alive between a stop and the next start.
  us::ModuleActivator *FakeDiffusionActivatorInstance()
  {
    static FakeDiffusionActivator activator;
    return &activator;
  }

  /** Notes the candidates and changes nothing. */
  class RecordingFunctor : public vorn::IOUtil::ReaderOptionsFunctorBase
  {
  public:
    // Forgets the previous call first, so Seen tells the candidates of the latest load. Returning
    // true lets the load go on with the first candidate; false would cancel it.
    bool operator()(vorn::IOUtil::LoadInfo &info) const override
    {
      m_Seen.clear();
      for (const auto &candidate : info.candidates)
        m_Seen.push_back(candidate.description);
      return true;
    }
    const std::vector<std::string> &Seen() const { return m_Seen; }

  private:
    // Mutable because the call operator is const in the base class.
    mutable std::vector<std::string> m_Seen;
  };

  /** The reader that made the first object (the generic reader marks none). */
  std::string ReadBy(const std::string &path, const vorn::IOUtil::ReaderOptionsFunctorBase *functor = nullptr)
  {
    const auto data = vorn::IOUtil::Load(path, functor);
    // Stays as it is when the image has no "readBy" property, which is how the generic reader is
    // recognised.
    std::string readBy = GENERIC;
    // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a value.
    // Hence the check for empty data below.
    EXPECT_EQ(data.size(), 1u);
    if (!data.empty())
      data[0]->GetPropertyList()->GetStringProperty("readBy", readBy);
    return readBy;
  }

  // Returns the description of the ITK exception that the call throws. An exception of another
  // kind passes through and fails the test, and a call that throws nothing is recorded as a
  // failure with an empty text returned.
  std::string ExceptionText(const std::function<void()> &call)
  {
    try
    {
      call();
    }
    catch (const itk::ExceptionObject &e)
    {
      return e.GetDescription();
    }
    ADD_FAILURE() << "no exception";
    return std::string();
  }

  // Counts the services of the whole process, the core's included, so a test must compare with a
  // count taken beforehand and not with a fixed number.
  template <class I>
  std::size_t CountServices()
  {
    return us::GetModuleContext()->GetServiceReferences<I>().size();
  }

  // Counts readers, writers and mime types registered under the given module name, which makes
  // fixed totals possible despite the core's own services.
  std::size_t CountFromModule(const std::string &module)
  {
    us::ModuleContext *context = us::GetModuleContext();
    std::size_t count = 0;
    // A generic lambda, as the three lists hold references of different types.
    auto add = [&](const auto &references) {
      for (const auto &reference : references)
        count += reference.GetModule()->GetName() == module ? 1 : 0;
    };
    add(context->GetServiceReferences<vorn::AbstractFileReader>());
    add(context->GetServiceReferences<vorn::AbstractFileWriter>());
    add(context->GetServiceReferences<vorn::CustomMimeType>());
    return count;
  }

  class FileIORegistryTest : public ::testing::Test
  {
  protected:
    void SetUp() override
    {
      // Started at once, so the module registers before what a test adds.
      m_Module.emplace("FakeDiffusionModule", &FakeDiffusionActivatorInstance);
      us::ModuleRegistry::ActivatePendingModules();
    }
    // Stops the module, so its services do not reach the next test. Resetting an empty optional
    // does nothing, so a test may have stopped the module already.
    void TearDown() override { m_Module.reset(); }

    /** A 4-D NIfTI of `volumes` volumes, with .bval/.bvec when asked. */
    std::string Nifti(const std::string &name, unsigned int volumes, bool sideFiles)
    {
      const std::string path = m_Folder.File(name);
      WriteNifti4D(path, volumes);
      if (sideFiles)
      {
        // Looks for the first dot after the last slash: /tmp/a.b/dwi.nii.gz gives /tmp/a.b/dwi.
        // Searching from the start would cut at the dot in the folder name, and searching for the
        // last dot would leave dwi.nii.
        const std::string stem = path.substr(0, path.find('.', path.rfind('/')));
        WriteText(stem + ".bval", "0 1000");
        WriteText(stem + ".bvec", "0 1\n0 0\n0 0");
      }
      return path;
    }

    vorn::testing::TemporaryDirectory m_Folder;
    // Holds the module running while it has a value: emplace announces the module and reset stops
    // it.
    std::optional<us::ModuleInitializer> m_Module;
  };
} // namespace

// Each file is loaded twice, first with a functor that notes the candidates and then without one,
// to see that the first candidate is the one that reads.
TEST_F(FileIORegistryTest, CandidatesComeInTheOrderOfModuleTypesThenGenericTypes)
{
  struct Case
  {
    std::string name;
    unsigned int volumes;
    bool sideFiles;
    std::vector<std::string> candidates;
  };
  // The volume count and the side files decide the list. For dwi.nii.gz the side files admit DWI
  // and 6 volumes admit both SH and peaks; with 10 volumes neither of these remains. The generic
  // type accepts each of these files and comes last.
  const Case cases[] = {
    {"dwi.nii.gz", 6, true, {DWI, SH, PEAKS, GENERIC}},
    {"dwi10.nii", 10, true, {DWI, GENERIC}},
    {"sh.nii.gz", 6, false, {SH, PEAKS, GENERIC}},
    {"sh28.nii", 28, false, {SH, GENERIC}},
    {"peaks.nii.gz", 9, false, {PEAKS, GENERIC}},
    {"plain.nii.gz", 10, false, {GENERIC}},
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.name);
    const std::string path = Nifti(c.name, c.volumes, c.sideFiles);
    RecordingFunctor recording;
    vorn::IOUtil::Load(path, &recording);
    EXPECT_EQ(recording.Seen(), c.candidates);
    EXPECT_EQ(ReadBy(path), c.candidates.front()) << "without a functor the first candidate reads";
  }

  // The generic reader reads the file itself.
  auto plain = vorn::IOUtil::Load<vorn::Image>(m_Folder.File("plain.nii.gz"));
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->GetDimension(), 4u);
  // The fourth extent is the volume count given to Nifti, so the file was really read and not
  // faked.
  EXPECT_EQ(plain->GetDimension(3), 10u);
}

TEST_F(FileIORegistryTest, PreferenceAndIgnoreListsChooseByDescriptionOrCategory)
{
  // Six volumes with side files give four candidates, DWI, SH, peaks and generic, so the lists
  // below have something to choose between.
  const std::string dwi = Nifti("dwi.nii.gz", 6, true);
  using List = vorn::PreferenceListReaderOptionsFunctor::ListType;
  struct Case
  {
    List preference, ignore;
    std::string readBy;
  };
  // An entry has to match a whole description or category. "Images" selects the generic reader
  // although "Diffusion Weighted Images", earlier in the order, contains that word. In the case
  // with DWI preferred but DWI and SH ignored, peaks is the first of what is left.
  const Case cases[] = {
    {{}, {}, DWI},
    {{SH}, {}, SH},
    {{PEAKS, SH}, {}, PEAKS},           // the first entry that names a candidate
    {{"Unknown", SH}, {}, SH},          // entries that name none are passed over
    {{"Images"}, {}, GENERIC},          // a category ...
    {{GENERIC}, {}, GENERIC},           // ... or a description
    {{TENSOR}, {}, DWI},                // a reader that does not accept the file is no candidate
    {{}, {DWI}, SH},                    // ignored candidates are removed
    {{DWI}, {DWI, SH}, PEAKS},          // also when preferred
    {{"Images"}, {"Peak Image"}, GENERIC},
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(::testing::PrintToString(c.preference) + " / " + ::testing::PrintToString(c.ignore));
    vorn::PreferenceListReaderOptionsFunctor functor(c.preference, c.ignore);
    EXPECT_EQ(ReadBy(dwi, &functor), c.readBy);
  }

  // These entries remove all four candidates, three by description and the generic one by
  // category. The load must then fail and name the file.
  vorn::PreferenceListReaderOptionsFunctor ignoreAll({}, {DWI, SH, PEAKS, "Images"});
  EXPECT_NE(ExceptionText([&] { vorn::IOUtil::Load(dwi, &ignoreAll); }).find(dwi), std::string::npos);

  // The tensor type is found by its category as well as by its reader's description.
  const std::string tensor = m_Folder.File("t.dti");
  // An empty file will do, because the tensor type goes by the extension and FakeReader does not
  // open it.
  WriteText(tensor);
  for (const std::string &entry : {std::string("Tensor Image"), TENSOR})
  {
    vorn::PreferenceListReaderOptionsFunctor functor({entry}, {});
    EXPECT_EQ(ReadBy(tensor, &functor), TENSOR);
  }
}

TEST_F(FileIORegistryTest, AFunctorMayChangeTheOptionsOfTheReadAndCancel)
{
  const std::string dwi = Nifti("dwi.nii.gz", 6, true);
  // Works on the first candidate, which is the DWI reader and also the one that reads when the
  // functor leaves the order alone.
  struct NoRotation : vorn::IOUtil::ReaderOptionsFunctorBase
  {
    bool operator()(vorn::IOUtil::LoadInfo &info) const override
    {
      info.candidates[0].options["Apply image rotation to gradients"] = us::Any(false);
      return true;
    }
  } noRotation;
  // Starts as true, the default of the option, so that false can come from nowhere but the image
  // that was read.
  bool rotation = true;
  EXPECT_TRUE(vorn::IOUtil::Load(dwi, &noRotation)[0]->GetPropertyList()->GetBoolProperty("rotation", rotation));
  EXPECT_FALSE(rotation);

  struct WrongType : vorn::IOUtil::ReaderOptionsFunctorBase
  {
    bool operator()(vorn::IOUtil::LoadInfo &info) const override
    {
      // The value 0 makes an Any holding an int where the reader asks for a bool. The load has to
      // fail with a text that names the option.
      info.candidates[0].options["Apply image rotation to gradients"] = us::Any(0);
      return true;
    }
  } wrongType;
  EXPECT_NE(ExceptionText([&] { vorn::IOUtil::Load(dwi, &wrongType); }).find("Apply image rotation to gradients"),
            std::string::npos);

  struct Cancel : vorn::IOUtil::ReaderOptionsFunctorBase
  {
    bool operator()(vorn::IOUtil::LoadInfo &) const override { return false; }
  } cancel;
  EXPECT_NE(ExceptionText([&] { vorn::IOUtil::Load(dwi, &cancel); }).find("cancelled"), std::string::npos);
}

TEST_F(FileIORegistryTest, RankingsThenRegistrationOrderAndThrowingTestsAreSkipped)
{
  // Without side files the module offers SH and peaks for this file; the readers and types added
  // below are sorted in among them.
  const std::string sh = Nifti("sh.nii.gz", 6, false);
  us::ModuleContext *context = us::GetModuleContext();

  // A second SH reader: a higher ranking puts it before the module's, within the SH type.
  FakeReader fast(FakeModelMimeType<true>(), "SH fast");
  // Set before registering, so the offer carries the ranking from the start.
  fast.SetRanking(5);
  fast.RegisterService(context);
  // Has the ranking of the module's SH reader but is registered after it, so it has to follow it
  // in the list.
  FakeReader late(FakeModelMimeType<true>(), "SH late");
  late.RegisterService(context);

  // A type ranked above every other comes first; one whose test throws is no candidate.
  vorn::CustomMimeType high("FAKE_HIGH");
  high.AddExtension("nii.gz");
  // Registers the type itself to give it a ranking; this ranks the type against other types,
  // whereas SetRanking above ranks a reader within its type.
  auto highRegistration = context->RegisterService(&high, {{us::ServiceConstants::SERVICE_RANKING(), 10}});
  FakeReader highReader(high, "High");
  highReader.RegisterService(context);

  struct ThrowingMimeType : vorn::CustomMimeType
  {
    ThrowingMimeType() : CustomMimeType("FAKE_THROWING") { AddExtension("nii.gz"); }
    bool AppliesTo(const std::string &path) const override { throw std::runtime_error("damaged header in " + path); }
    ThrowingMimeType *Clone() const override { return new ThrowingMimeType(*this); }
  } throwing;
  // The template argument offers the object as a CustomMimeType, the interface under which types
  // are looked up, rather than as the local struct. Its ranking of 20 would put it before "High"
  // if its test did not throw.
  auto throwingRegistration = context->RegisterService<vorn::CustomMimeType>(&throwing,
                                                                             {{us::ServiceConstants::SERVICE_RANKING(), 20}});
  FakeReader throwingReader(throwing, "Throwing");
  throwingReader.RegisterService(context);

  // Must exist before the load, or the warning about the throwing type would not be captured.
  vorn::testing::CapturingLogBackend log;
  RecordingFunctor recording;
  vorn::IOUtil::Load(sh, &recording);
  // High leads by the type ranking of 10. Within SH the reader ranked 5 comes first, then the
  // other two in order of registration. Throwing is absent.
  EXPECT_EQ(recording.Seen(), (std::vector<std::string>{"High", "SH fast", SH, "SH late", PEAKS, GENERIC}));
  const auto records = log.Records();
  EXPECT_TRUE(std::any_of(records.begin(), records.end(), [](const vorn::LogMessage &record) {
    return record.level == vorn::Warn && record.message.find("damaged header") != std::string::npos;
  }));
  // Both types are locals registered directly through the context, so they are withdrawn by hand
  // before they go out of scope. The readers withdraw themselves when destroyed.
  highRegistration.Unregister();
  throwingRegistration.Unregister();
}

TEST_F(FileIORegistryTest, FailuresNameTheFileAndTheReader)
{
  // The fake DWI type accepts a path that does not exist, so a matching type alone must not let
  // this load succeed.
  const std::string missing = m_Folder.File("missing.nii.gz");
  EXPECT_NE(ExceptionText([&] { vorn::IOUtil::Load(missing); }).find(missing), std::string::npos);

  const std::string unknown = m_Folder.File("data.unknown");
  // The file exists, so the failure can be put down to the missing reader and not to a missing
  // file.
  WriteText(unknown);
  const std::string noReader = ExceptionText([&] { vorn::IOUtil::Load(unknown); });
  EXPECT_NE(noReader.find("No reader"), std::string::npos);
  EXPECT_NE(noReader.find(unknown), std::string::npos);

  vorn::CustomMimeType failType("FAKE_FAIL");
  failType.AddExtension("fail");
  FailingReader failing(failType);
  failing.RegisterService();
  const std::string broken = m_Folder.File("a.fail");
  WriteText(broken);
  const std::string failed = ExceptionText([&] { vorn::IOUtil::Load(broken); });
  // The text has to carry the path, the reader's description and the original error, so that none
  // of them is lost when the exception is translated.
  for (const std::string &part : {broken, std::string("Failing reader"), std::string("corrupt header")})
    EXPECT_NE(failed.find(part), std::string::npos) << failed;

  // A damaged file of a generic type: ITK's complaint, with file and reader.
  const std::string garbage = m_Folder.File("garbage.nii");
  // There are no side files and no valid header, so none of the module's types takes it and the
  // generic reader is the one that fails.
  WriteText(garbage, std::string(400, 'x'));
  const std::string damaged = ExceptionText([&] { vorn::IOUtil::Load(garbage); });
  EXPECT_NE(damaged.find(garbage), std::string::npos) << damaged;
  EXPECT_NE(damaged.find(GENERIC), std::string::npos) << damaged;

  // A reader that reads nothing: an empty result, returned as it is.
  struct EmptyReader : vorn::AbstractFileReader
  {
    explicit EmptyReader(const vorn::CustomMimeType &m) : AbstractFileReader(m, "Empty") {}
    std::vector<vorn::BaseData::Pointer> DoRead() override { return {}; }
    EmptyReader *Clone() const override { return new EmptyReader(*this); }
  };
  vorn::CustomMimeType emptyType("FAKE_EMPTY");
  emptyType.AddExtension("empty");
  EmptyReader empty(emptyType);
  empty.RegisterService();
  WriteText(m_Folder.File("a.empty"));
  EXPECT_TRUE(vorn::IOUtil::Load(m_Folder.File("a.empty")).empty());
  // The typed Load needs a first object, so an empty result becomes std::out_of_range. That is no
  // ITK exception, hence EXPECT_THROW and not ExceptionText.
  EXPECT_THROW(vorn::IOUtil::Load<vorn::Image>(m_Folder.File("a.empty")), std::out_of_range);
}

TEST_F(FileIORegistryTest, WritersByExtensionBaseClassAndConfidence)
{
  auto plain = vorn::Image::New();
  const unsigned int extents[3] = {2, 2, 2};
  plain->Initialize(vorn::MakePixelType<itk::Image<float, 3>>(1), 3, extents);
  // The property goes on a clone, so that plain stays an image the DWI writer refuses.
  auto dwi = plain->Clone();
  dwi->SetProperty("DWMRI.GradientDirections", vorn::StringProperty::New("stands in"));
  auto sh = ShTestImage::New();
  sh->Initialize(vorn::MakePixelType<itk::Image<float, 3>>(1), 3, extents);
  auto tensor = TensorTestImage::New();
  tensor->Initialize(vorn::MakePixelType<itk::Image<float, 3>>(1), 3, extents);

  struct Case
  {
    // A bare pointer; the smart pointers above keep the images alive while the cases run.
    const vorn::BaseData *data;
    std::string file;
    std::string writtenBy; // "" for the generic writer, "-" for no writer
  };
  const Case cases[] = {
    {plain, "plain.nii.gz", ""},      // generic 16; the DWI writer says 0
    {dwi, "dwi.nii.gz", DWI},         // DWI writer 16 over generic 8
    {sh, "sh.nii", SH},               // the SH writer's base class
    {tensor, "tensor.nii.gz", ""},    // an image subclass without a writer of its own here
    {tensor, "tensor.dti", TENSOR},
    {plain, "plain.dti", "-"},        // the tensor writer takes tensor images only
    {plain, "plain.unknown", "-"},
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.file);
    const std::string path = m_Folder.File(c.file);
    if (c.writtenBy == "-")
    {
      // The refusal must name both the class of the data and the path, and must leave no file
      // behind.
      const std::string text = ExceptionText([&] { vorn::IOUtil::Save(c.data, path); });
      EXPECT_NE(text.find(c.data->GetNameOfClass()), std::string::npos) << text;
      EXPECT_NE(text.find(path), std::string::npos) << text;
      EXPECT_FALSE(fs::exists(path));
      continue;
    }
    vorn::IOUtil::Save(c.data, path);
    // The fake writers leave a short text, which is no NIfTI file, so a readable header proves
    // that the generic writer ran.
    if (c.writtenBy.empty())
      EXPECT_TRUE(itk::NiftiImageIO::New()->CanReadFile(path.c_str())) << "a NIfTI file by the generic writer";
    else
      EXPECT_EQ(ReadText(path), c.writtenBy);
  }

  // An older file at the path, which the SH type's content test refuses, does not change the writer.
  const std::string old = m_Folder.File("old.nii");
  // Ten is not among the SH counts, so the type's own test would refuse this file if it were asked
  // about the old content.
  WriteNifti4D(old, 10);
  // After this save, made with true as last argument, the image must carry the written path in its
  // "path" property.
  vorn::IOUtil::Save(sh, old, true);
  EXPECT_EQ(ReadText(old), SH);
  std::string pathProperty;
  EXPECT_TRUE(sh->GetPropertyList()->GetStringProperty("path", pathProperty));
  EXPECT_EQ(pathProperty, old);

  // Highest confidence first, whatever the registration order; a tie goes to the first registered.
  vorn::CustomMimeType race("FAKE_RACE");
  race.AddExtension("race");
  // Makes a rule that answers with a fixed level. The level is captured by value because the rule
  // outlives the call that made it.
  auto level = [](Level l) { return [l](const vorn::BaseData *) { return l; }; };
  FakeWriter partial("Image", race, "partial", level(vorn::AbstractFileIO::PartiallySupported));
  FakeWriter never("Image", race, "never", level(vorn::AbstractFileIO::Unsupported));
  FakeWriter full("Image", race, "full", level(vorn::AbstractFileIO::Supported));
  FakeWriter fullToo("Image", race, "full too", level(vorn::AbstractFileIO::Supported));
  // Registered with the partial writer first, so picking "full" shows that confidence beats order,
  // and picking it over "full too" shows that order settles the tie.
  for (FakeWriter *writer : {&partial, &never, &full, &fullToo})
    writer->RegisterService();
  vorn::IOUtil::Save(plain, m_Folder.File("a.race"));
  EXPECT_EQ(ReadText(m_Folder.File("a.race")), "full");
  // Withdraws the three usable writers and leaves "never" as the one offer for this extension.
  full.UnregisterService();
  fullToo.UnregisterService();
  partial.UnregisterService();
  EXPECT_NE(ExceptionText([&] { vorn::IOUtil::Save(plain, m_Folder.File("b.race")); }).find("No writer"),
            std::string::npos)
    << "a writer at Unsupported is never used";

  // A writer that returns without writing reports no success.
  vorn::CustomMimeType silentType("FAKE_SILENT");
  silentType.AddExtension("silent");
  FakeWriter silent("Image", silentType, "Silent", Always, false);
  silent.RegisterService();
  // Write returns without an error, so Save has to notice by itself that no file appeared, and its
  // text must name the writer.
  const std::string text = ExceptionText([&] { vorn::IOUtil::Save(plain, m_Folder.File("a.silent")); });
  EXPECT_NE(text.find("Silent"), std::string::npos) << text;
}

TEST_F(FileIORegistryTest, SavingByMimeTypeNameAddsItsFirstExtension)
{
  // Has no pixels: the DWI rule looks at the property alone and FakeWriter writes just its
  // description.
  auto dwi = vorn::Image::New();
  dwi->SetProperty("DWMRI.GradientDirections", vorn::StringProperty::New("stands in"));
  struct Case
  {
    std::string path;
    bool addExtension;
    std::string written;
  };
  // The first extension, nii.gz, is added when the name has none of the type's extensions.
  // dwi2.nii already ends in the second one, and DWI3.NII.GZ shows that case does not matter. With
  // false the name stays bare.
  const Case cases[] = {
    {"dwi", true, "dwi.nii.gz"},
    {"dwi2.nii", true, "dwi2.nii"},
    {"DWI3.NII.GZ", true, "DWI3.NII.GZ"},
    {"dwi4", false, "dwi4"},
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.path);
    vorn::IOUtil::Save(dwi, "FAKE_DWI_NIFTI", m_Folder.File(c.path), c.addExtension, true);
    EXPECT_EQ(ReadText(m_Folder.File(c.written)), DWI);
    // Declared anew in each round, so a value left from the round before cannot satisfy the check.
    // The image is shared, so its property must be overwritten each time.
    std::string pathProperty;
    dwi->GetPropertyList()->GetStringProperty("path", pathProperty);
    EXPECT_EQ(pathProperty, m_Folder.File(c.written));
  }
  // The extension was added to the name, so there must be no second file under the bare one.
  EXPECT_FALSE(fs::exists(m_Folder.File("dwi")));

  const std::string unknown = ExceptionText([&] { vorn::IOUtil::Save(dwi, "NO_SUCH_TYPE", m_Folder.File("x")); });
  EXPECT_NE(unknown.find("NO_SUCH_TYPE"), std::string::npos);
  // The named type's writers only: the DWI writer refuses a plain image, and no other steps in.
  auto plain = vorn::Image::New();
  EXPECT_THROW(vorn::IOUtil::Save(plain, "FAKE_DWI_NIFTI", m_Folder.File("plain")), vorn::Exception);
  EXPECT_THROW(vorn::IOUtil::Save(nullptr, m_Folder.File("x.nii")), vorn::Exception);
}

TEST_F(FileIORegistryTest, ClonesAreNotRegisteredAndDeletingWithdraws)
{
  vorn::CustomMimeType type("FAKE_OWN");
  type.AddExtension("own");
  // Taken before anything is registered here, as the module and the core already have readers and
  // writers.
  const std::size_t readers = CountServices<vorn::AbstractFileReader>();
  const std::size_t writers = CountServices<vorn::AbstractFileWriter>();

  // Made with new so that the test decides when it is deleted, while the handle is still held.
  auto *reader = new FakeReader(type, "Own");
  auto kept = reader->RegisterService();
  EXPECT_EQ(reader->RegisterService().GetReference(), kept.GetReference()) << "registering twice keeps one offer";
  // Changed from the default of true before cloning; otherwise a clone that merely took the
  // defaults would look the same.
  reader->SetOption("Apply image rotation to gradients", us::Any(false));
  std::unique_ptr<vorn::AbstractFileReader> clone(reader->Clone());
  EXPECT_EQ(CountServices<vorn::AbstractFileReader>(), readers + 1);
  EXPECT_FALSE(us::any_cast<bool>(clone->GetOption("Apply image rotation to gradients"))) << "clones copy options";
  EXPECT_THROW(clone->SetOption("No such option", us::Any(1)), vorn::Exception);
  // Destroying the clone must not withdraw the original, whose registration is checked next.
  clone.reset();
  EXPECT_TRUE(kept.GetReference().IsRegistered());
  EXPECT_TRUE(vorn::MimeTypeProvider::GetMimeTypeForName("FAKE_OWN").IsValid()) << "the reader made its type known";

  delete reader; // the handle is still held: deleting withdraws anyway
  EXPECT_FALSE(kept.GetReference().IsRegistered());
  EXPECT_EQ(CountServices<vorn::AbstractFileReader>(), readers);
  // The mime type that the reader made known goes away together with it.
  EXPECT_FALSE(vorn::MimeTypeProvider::GetMimeTypeForName("FAKE_OWN").IsValid());

  {
    FakeWriter writer("Image", type, "Own", Always);
    writer.RegisterService(); // handle dropped
    std::unique_ptr<vorn::AbstractFileWriter> writerClone(writer.Clone());
    EXPECT_EQ(CountServices<vorn::AbstractFileWriter>(), writers + 1);
    // The clone is a fresh writer without an output stream, and the count above shows that cloning
    // made no second offer.
    EXPECT_EQ(writerClone->GetOutputStream(), nullptr);
  }
  EXPECT_EQ(CountServices<vorn::AbstractFileWriter>(), writers);
}

TEST_F(FileIORegistryTest, UnloadWithdrawsEverythingAndLoadAgainRestoresIt)
{
  const std::string dwi = Nifti("dwi.nii.gz", 6, true);
  EXPECT_EQ(ReadBy(dwi), DWI);
  // Readers are DWI, SH, peaks and tensor; writers are DWI, SH and tensor; the seven types are one
  // copy for each of them.
  EXPECT_EQ(CountFromModule("FakeDiffusionModule"), 4u + 3u + 7u) << "readers, writers, their mime-type copies";

  m_Module.reset(); // Unload deletes mime types and readers; the writers stay alive, their handles dropped
  EXPECT_EQ(CountFromModule("FakeDiffusionModule"), 0u);
  EXPECT_FALSE(vorn::MimeTypeProvider::GetMimeTypeForName("FAKE_SH_IMAGE").IsValid());
  // The side files are still there, but with the module's types gone the generic reader is what
  // remains.
  EXPECT_EQ(ReadBy(dwi), GENERIC);
  auto image = vorn::Image::New();
  // With this property the DWI writer would accept the image, so the failure comes from the
  // stopped module and not from the writer's rule.
  image->SetProperty("DWMRI.GradientDirections", vorn::StringProperty::New("stands in"));
  EXPECT_THROW(vorn::IOUtil::Save(image, "FAKE_DWI_NIFTI", m_Folder.File("x")), vorn::Exception);

  // Unlike SetUp, this does not activate the module, so the load below has to do it.
  m_Module.emplace("FakeDiffusionModule", &FakeDiffusionActivatorInstance);
  EXPECT_EQ(ReadBy(dwi), DWI) << "the next query loads it again";
  // The same total as before: the writers left from the first run were withdrawn and do not count
  // twice.
  EXPECT_EQ(CountFromModule("FakeDiffusionModule"), 4u + 3u + 7u);
}
