#include "usGetModuleContext.h"
#include "usModule.h"
#include "usModuleActivator.h"
#include "usModuleContext.h"
#include "usModuleInitializer.h"
#include "vornCustomMimeType.h"
#include "vornFileExtension.h"
#include "vornIOMimeTypes.h"
#include "vornMimeTypeProvider.h"
#include "vornTestCapturingLogBackend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>
#include <stdexcept>

namespace
{
  vorn::CustomMimeType MakeMimeType(const std::string &name, std::vector<std::string> extensions)
  {
    vorn::CustomMimeType mimeType(name);
    mimeType.SetCategory(name + " category");
    for (const std::string &extension : extensions)
      mimeType.AddExtension(extension);
    return mimeType;
  }

  /** Decides by content: here, never applies. */
  class ContentMimeType : public vorn::CustomMimeType
  {
  public:
    // The extension matches nii files although AppliesTo refuses them, which lets the tests tell a
    // lookup by extension from one by content.
    ContentMimeType() : CustomMimeType("CONTENT") { AddExtension("nii"); }
    bool AppliesTo(const std::string &) const override { return false; }
    // A subclass has to clone itself: the inherited Clone would copy only the base part and lose
    // the AppliesTo above.
    ContentMimeType *Clone() const override { return new ContentMimeType(*this); }
  };

  /** Its header probe fails on a damaged file. */
  class ThrowingMimeType : public vorn::CustomMimeType
  {
  public:
    ThrowingMimeType() : CustomMimeType("THROWING") { AddExtension("nii"); }
    bool AppliesTo(const std::string &path) const override
    {
      throw std::runtime_error("damaged header in " + path);
    }
    ThrowingMimeType *Clone() const override { return new ThrowingMimeType(*this); }
  };

  /** The names of the types the tests register (the core's own generic
   *  image types are left out). */
  std::vector<std::string> Names(const std::vector<vorn::MimeType> &mimeTypes)
  {
    // Leaving out the core's types lets the tests compare whole lists, including empty ones. The
    // order of the input is kept, because the ranking is part of what is checked.
    std::vector<std::string> names;
    for (const auto &mimeType : mimeTypes)
      if (mimeType.GetName().rfind(vorn::IOMimeTypes::DEFAULT_BASE_NAME(), 0) != 0)
        names.push_back(mimeType.GetName());
    return names;
  }

  us::ServiceProperties Ranking(int ranking)
  {
    return {{us::ServiceConstants::SERVICE_RANKING(), ranking}};
  }

  /** A module as the modules do it: Load registers its mime types and keeps
   *  no handles; Unload deletes its objects and withdraws nothing itself. */
  class MimeTypeModuleActivator : public us::ModuleActivator
  {
  public:
    // The two rankings differ so that the listing order is settled: MODULE_PFC with 10 before
    // CONTENT with -1.
    void Load(us::ModuleContext *context) override
    {
      m_MimeTypes.push_back(new vorn::CustomMimeType(MakeMimeType("MODULE_PFC", {"pfc"})));
      m_MimeTypes.push_back(new ContentMimeType);
      context->RegisterService(m_MimeTypes[0], Ranking(10));
      context->RegisterService(m_MimeTypes[1], Ranking(-1));
    }
    void Unload(us::ModuleContext *) override
    {
      for (auto *mimeType : m_MimeTypes)
        delete mimeType;
      // The same activator object serves a second loading, where Load uses elements 0 and 1.
      // Without clearing, those would be the pointers just deleted.
      m_MimeTypes.clear();
    }

  private:
    std::vector<vorn::CustomMimeType *> m_MimeTypes;
  };

  us::ModuleActivator *MimeTypeModuleActivatorInstance()
  {
    // A single static instance, so Unload reaches the objects that Load created.
    static MimeTypeModuleActivator activator;
    return &activator;
  }
} // namespace

TEST(CustomMimeTypeTest, ExtensionsMatchByFileNameIgnoringCaseLongestFirst)
{
  const vorn::CustomMimeType nifti = MakeMimeType("NIFTI", {"nii", ".nii.gz", ""}); // dot dropped, empty ignored
  EXPECT_EQ(nifti.GetExtensions(), (std::vector<std::string>{"nii", "nii.gz"}));

  struct Case
  {
    std::string path, extension, stem;
  };
  // A match needs a dot and a non-empty stem in the file name itself, so a folder called data.nii,
  // the name anii and the hidden file .nii do not count. The longest extension wins: dwi.nii.gz
  // gives .nii.gz and the stem dwi. The extension comes back in the case of the path, and without
  // a match the stem is the whole file name.
  const Case cases[] = {
    {"/data/dwi.nii.gz", ".nii.gz", "dwi"},
    {"/data/DWI.NII.GZ", ".NII.GZ", "DWI"},
    {"my.scan.nii", ".nii", "my.scan"},
    {"/data.nii/dwi.nrrd", "", "dwi.nrrd"},
    {"/data/anii", "", "anii"},
    {"/data/.nii", "", ".nii"},
    {"brain.gz", "", "brain.gz"},
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(nifti.GetExtension(c.path), c.extension);
    EXPECT_EQ(nifti.GetFilenameWithoutExtension(c.path), c.stem);
    EXPECT_EQ(nifti.AppliesTo(c.path), !c.extension.empty());
    EXPECT_EQ(nifti.MatchesExtension(c.path), !c.extension.empty());
  }
  EXPECT_EQ(vorn::IOMimeTypes::DEFAULT_BASE_NAME(), "application/vnd.vorn");
}

TEST(CustomMimeTypeTest, CopiesAndClonesKeepEverything)
{
  vorn::CustomMimeType original = MakeMimeType("DT_IMAGE", {"dti"});
  original.SetComment("Diffusion Tensor Image");
  std::unique_ptr<vorn::CustomMimeType> clone(original.Clone());
  vorn::CustomMimeType copy = original;
  for (const vorn::CustomMimeType *m : {clone.get(), &copy})
  {
    EXPECT_EQ(m->GetName(), "DT_IMAGE");
    EXPECT_EQ(m->GetCategory(), "DT_IMAGE category");
    EXPECT_EQ(m->GetComment(), "Diffusion Tensor Image");
    EXPECT_EQ(m->GetExtensions(), original.GetExtensions());
  }
  // Cloned through the derived class and held by the base pointer. The name x.nii matches the
  // extension, so a copy cut down to the base class would answer true.
  std::unique_ptr<vorn::CustomMimeType> content(ContentMimeType().Clone());
  EXPECT_FALSE(content->AppliesTo("x.nii")) << "a clone keeps its class";
}

TEST(MimeTypeProviderTest, TheRegistryKeepsClonesAndOrdersByRankingThenRegistration)
{
  us::ModuleContext *context = us::GetModuleContext();
  auto *first = new vorn::CustomMimeType(MakeMimeType("NRRD", {"nrrd"}));
  context->RegisterService(first);
  delete first; // the registry holds its own copy

  ContentMimeType content;
  // The explicit template argument registers the object under the base type, where the provider
  // looks, and not under its own class.
  context->RegisterService<vorn::CustomMimeType>(&content, Ranking(5));
  vorn::CustomMimeType secondNrrd = MakeMimeType("NRRD", {"x"});
  context->RegisterService(&secondNrrd, Ranking(100));
  vorn::CustomMimeType generic = MakeMimeType("GENERIC", {"nii", "nrrd"});
  // The registration handle is kept because this one type is withdrawn on its own further down.
  auto genericRegistration = context->RegisterService(&generic, Ranking(-100));

  // CONTENT has ranking 5, NRRD the default 0 and GENERIC -100. A name is listed once, and the
  // first registration holds it, so the second NRRD with ranking 100 does not appear.
  EXPECT_EQ(Names(vorn::MimeTypeProvider::GetMimeTypes()), (std::vector<std::string>{"CONTENT", "NRRD", "GENERIC"}))
    << "the later NRRD with its higher ranking does not replace the first";
  const vorn::MimeType nrrd = vorn::MimeTypeProvider::GetMimeTypeForName("NRRD");
  ASSERT_TRUE(nrrd.IsValid());
  // The extensions tell the two NRRD types apart: nrrd belongs to the first, x to the second.
  EXPECT_EQ(nrrd.GetCustomMimeType().GetExtensions(), (std::vector<std::string>{"nrrd"}));
  EXPECT_EQ(nrrd.GetRanking(), 0);
  EXPECT_FALSE(vorn::MimeTypeProvider::GetMimeTypeForName("UNKNOWN").IsValid());

  // By content the content type refuses; by extension it is listed.
  EXPECT_EQ(Names(vorn::MimeTypeProvider::GetMimeTypesForFile("/data/a.nii")), (std::vector<std::string>{"GENERIC"}));
  EXPECT_EQ(Names(vorn::MimeTypeProvider::GetMimeTypesForExtension("/data/a.nii")),
            (std::vector<std::string>{"CONTENT", "GENERIC"}));
  EXPECT_EQ(Names(vorn::MimeTypeProvider::GetMimeTypesForExtension("/data/a.NRRD")),
            (std::vector<std::string>{"NRRD", "GENERIC"}));

  // A handle keeps the registry's copy alive past its withdrawal.
  genericRegistration.Unregister();
  EXPECT_EQ(Names(vorn::MimeTypeProvider::GetMimeTypes()), (std::vector<std::string>{"CONTENT", "NRRD"}));
  // Stopping the module withdraws what was registered through its context, and starting it again
  // leaves it usable for the tests that follow. The nrrd handle must go on working although its
  // registration is gone.
  context->GetModule()->Stop();
  context->GetModule()->Start();
  EXPECT_TRUE(nrrd.AppliesTo("b.nrrd"));
  EXPECT_TRUE(Names(vorn::MimeTypeProvider::GetMimeTypes()).empty());
}

TEST(MimeTypeProviderTest, AThrowingTestMeansDoesNotApplyAndIsLoggedAtWarn)
{
  vorn::testing::CapturingLogBackend log;
  us::ModuleContext *context = us::GetModuleContext();
  ThrowingMimeType throwing;
  vorn::CustomMimeType generic = MakeMimeType("GENERIC", {"nii"});
  // Ranked above GENERIC, so the test shows that an exception from one type does not keep a lower
  // one from being found.
  auto r1 = context->RegisterService<vorn::CustomMimeType>(&throwing, Ranking(1));
  auto r2 = context->RegisterService(&generic);

  EXPECT_EQ(Names(vorn::MimeTypeProvider::GetMimeTypesForFile("/data/broken.nii")), (std::vector<std::string>{"GENERIC"}));
  bool warned = false;
  // Other records may be present, so the flag collects over the log. The warning has to name both
  // the mime type and the text of the exception, which carries the path.
  for (const auto &record : log.Records())
    warned |= record.level == vorn::Warn && record.message.find("THROWING") != std::string::npos &&
              record.message.find("damaged header in /data/broken.nii") != std::string::npos;
  EXPECT_TRUE(warned);
  // The next test expects exactly its own two types in the list, so these have to go.
  r1.Unregister();
  r2.Unregister();
}

TEST(MimeTypeProviderTest, AModuleThatDeletesItsMimeTypesInUnloadLeavesNothingDangling)
{
  // The optional lets the test unload the module with reset and load it again with emplace,
  // without leaving the scope.
  std::optional<us::ModuleInitializer> module;
  module.emplace("FakeMimeTypeModule", &MimeTypeModuleActivatorInstance);
  EXPECT_EQ(Names(vorn::MimeTypeProvider::GetMimeTypes()), (std::vector<std::string>{"MODULE_PFC", "CONTENT"}));
  // Taken while the module is loaded, to be used after the module has deleted its own object.
  const vorn::MimeType held = vorn::MimeTypeProvider::GetMimeTypeForName("MODULE_PFC");

  module.reset(); // Unload deletes the objects; the module layer withdraws the registrations
  EXPECT_TRUE(Names(vorn::MimeTypeProvider::GetMimeTypes()).empty());
  EXPECT_TRUE(held.AppliesTo("a.pfc"));

  module.emplace("FakeMimeTypeModule", &MimeTypeModuleActivatorInstance); // loaded again
  EXPECT_EQ(vorn::MimeTypeProvider::GetMimeTypeForName("MODULE_PFC").GetRanking(), 10);
  module.reset();
}

TEST(FileExtensionTest, OneRuleForEveryNameLastExtensionGzipWholeCaseKeptButIgnoredForFormats)
{
  struct Case
  {
    std::string path, extension, stem;
  };
  // Unlike GetFilenameWithoutExtension, the stem keeps the folder part. Only the last extension
  // counts, so tracts.v2.fib gives .fib, except that .nii.gz stays whole. Dots in folder names and
  // a leading dot of the file name start no extension.
  const Case cases[] = {
    {"out/tracts.v2.fib", ".fib", "out/tracts.v2"},
    {"sub.qball.nii.gz", ".nii.gz", "sub.qball"},
    {"/data/DWI.NII.GZ", ".NII.GZ", "/data/DWI"},
    {"x.NRRD", ".NRRD", "x"},
    {"fit.v1.SHI", ".SHI", "fit.v1"},
    {"brain.gz", ".gz", "brain"},
    {"/data.v2/dwi", "", "/data.v2/dwi"},
    {"/data/.hidden", "", "/data/.hidden"},
    {"noextension", "", "noextension"},
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(vorn::FileExtension(c.path), c.extension);
    EXPECT_EQ(vorn::WithoutFileExtension(c.path), c.stem);
    std::string lower = c.extension;
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char can hold.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char ch) { return std::tolower(ch); });
    EXPECT_EQ(vorn::LowerCaseFileExtension(c.path), lower);
    // An empty extension is never a match, so the names without one expect false even when asked
    // for exactly what they have.
    EXPECT_EQ(vorn::HasFileExtension(c.path, c.extension), !c.extension.empty());
  }
  EXPECT_TRUE(vorn::HasFileExtension("x.NRRD", ".nrrd"));
  EXPECT_TRUE(vorn::HasFileExtension("a.b.shi", ".SHI"));
  // As .nii.gz counts as one extension, neither of its halves matches alone.
  EXPECT_FALSE(vorn::HasFileExtension("a.nii.gz", ".gz"));
  EXPECT_FALSE(vorn::HasFileExtension("a.nii.gz", ".nii"));
  EXPECT_FALSE(vorn::HasFileExtension("a.nii", ""));

  // Mime types and folder listings follow the same rule.
  const vorn::CustomMimeType nrrd = MakeMimeType("NRRD", {"nrrd", "nhdr"});
  EXPECT_EQ(nrrd.GetExtension("scan.v2.NRRD"), ".NRRD");
  // The name ends in .gz, so the registered nrrd in the middle does not match.
  EXPECT_EQ(nrrd.GetExtension("scan.nrrd.gz"), "");
}
