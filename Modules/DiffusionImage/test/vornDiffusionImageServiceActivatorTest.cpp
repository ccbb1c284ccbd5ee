/*
 * Checks through the module registry that the diffusion image module offers its readers and
 * writers, withdraws them on unload and offers them again on reload. A global test environment
 * activates pending modules first; the first test then compares the sorted mime type names found
 * through the module's context. It drives the activator by hand and ends with a load, so the
 * services are registered again when it returns. The second test checks that the object factory
 * adds no mapper and no file extensions.
 */
#include "vornAbstractFileReader.h"
#include "vornAbstractFileWriter.h"
#include "vornCoreObjectFactory.h"
#include "vornDiffusionImageObjectFactory.h"

#include "usModuleActivator.h"
#include "usModuleContext.h"
#include "usModuleRegistry.h"

#include <gtest/gtest.h>

extern "C" us::ModuleActivator *_us_module_activator_instance_VornDiffusionImage();

namespace
{
  /** Starts the module before any test runs, as a program that loads the
   *  library does before it uses it; otherwise the activator would run inside
   *  whichever test first queries the registry and change what it sees. */
  class ActivateModules : public ::testing::Environment
  {
  public:
    void SetUp() override { us::ModuleRegistry::ActivatePendingModules(); }
  };
  ::testing::Environment *const activateModules = ::testing::AddGlobalTestEnvironment(new ActivateModules);

  /** The mime types of the registered DWI readers or writers. */
  template <class I>
  std::vector<std::string> Offered(us::ModuleContext *context)
  {
    std::vector<std::string> names;
    for (const auto &reference : context->GetServiceReferences<I>())
    {
      const std::string name = context->GetService(reference)->GetMimeType()->GetName();
      // With start position 0, rfind can match at the beginning alone, so this is a prefix test
      // that passes over services of other formats.
      if (name.rfind("DWI_", 0) == 0)
        names.push_back(name);
    }
    // Sorted because the expected lists are in alphabetical order and the order of the references
    // should not matter.
    std::sort(names.begin(), names.end());
    return names;
  }
} // namespace

TEST(DiffusionImageServiceActivator, OffersAndWithdrawsTheReadersAndWriters)
{
  us::ModuleRegistry::ActivatePendingModules();
  us::ModuleContext *context = us::ModuleRegistry::GetModuleContext("VornDiffusionImage");
  ASSERT_NE(context, nullptr);
  // DICOM can be read but not written, hence the two lists.
  const std::vector<std::string> readers = {"DWI_DICOM", "DWI_NIFTI", "DWI_NRRD"};
  const std::vector<std::string> both = {"DWI_NIFTI", "DWI_NRRD"};
  EXPECT_EQ(Offered<vorn::AbstractFileReader>(context), readers);
  EXPECT_EQ(Offered<vorn::AbstractFileWriter>(context), both);

  us::ModuleActivator *activator = _us_module_activator_instance_VornDiffusionImage();
  activator->Unload(context);
  EXPECT_TRUE(Offered<vorn::AbstractFileReader>(context).empty());
  EXPECT_TRUE(Offered<vorn::AbstractFileWriter>(context).empty());
  activator->Load(context);
  EXPECT_EQ(Offered<vorn::AbstractFileReader>(context), readers);
  EXPECT_EQ(Offered<vorn::AbstractFileWriter>(context), both);
}

TEST(DiffusionImageObjectFactory, ContributesNothing)
{
  auto factory = vorn::DiffusionImageObjectFactory::New();
  EXPECT_STREQ(factory->GetNameOfClass(), "DiffusionImageObjectFactory");
  EXPECT_TRUE(factory->CreateMapper(nullptr, 0).IsNull());
  EXPECT_TRUE(factory->GetFileExtensionsMap().empty());
  EXPECT_EQ(factory->GetSaveFileExtensions(), "");
  EXPECT_STREQ(factory->GetDescription(), "Core Object Factory");
}
