/*
 * Checks that a module's activator registers its readers, writers and mime types as expected and
 * that its Unload withdraws them. The test works on the live module and so changes registrations
 * the whole process shares: it compares what activation left behind, calls Unload by hand, then
 * Load. The same file is loaded in both states, failing in the first and giving an image in the
 * second.
 */
#include "vornAbstractFileReader.h"
#include "vornAbstractFileWriter.h"
#include "vornIOMimeTypes.h"
#include "vornCustomMimeType.h"
#include "vornDiffusionIOMimeTypes.h"
#include "vornIOUtil.h"
#include "vornModelFileTestFixtures.h"
#include "vornShImage.h"
#include "vornTestTemporaryDirectory.h"

#include "usModule.h"
#include "usModuleActivator.h"
#include "usModuleContext.h"
#include "usModuleRegistry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

// C linkage keeps the symbol unmangled, so its ending has to match the module name in MODULE
// exactly or the program does not link.
extern "C" us::ModuleActivator *_us_module_activator_instance_VornDiffusionModelling();

namespace
{
  const std::string MODULE = "VornDiffusionModelling";

  /** "reader <mime type>" or "writer <mime type>" for every reader and writer
   *  the module has registered, in the order they were registered. */
  std::vector<std::string> RegisteredInOrder(us::ModuleContext *context)
  {
    // The service id comes first so that sorting the pairs sorts by registration. Readers and
    // writers share one sequence of ids, which lets a reader registered after some writers keep
    // its place.
    std::vector<std::pair<long, std::string>> found;
    auto add = [&](const auto &references, const std::string &kind) {
      for (const auto &reference : references)
        if (reference.GetModule()->GetName() == MODULE)
          found.emplace_back(us::any_cast<long>(reference.GetProperty(us::ServiceConstants::SERVICE_ID())),
                             kind + " " + context->GetService(reference)->GetMimeType()->GetName());
    };
    add(context->GetServiceReferences<vorn::AbstractFileReader>(), "reader");
    add(context->GetServiceReferences<vorn::AbstractFileWriter>(), "writer");
    std::sort(found.begin(), found.end());
    std::vector<std::string> names;
    for (const auto &entry : found)
      names.push_back(entry.second);
    return names;
  }

  std::size_t MimeTypesOfTheModule(us::ModuleContext *context)
  {
    std::size_t count = 0;
    for (const auto &reference : context->GetServiceReferences<vorn::CustomMimeType>())
      count += reference.GetModule()->GetName() == MODULE ? 1 : 0;
    return count;
  }
} // namespace

TEST(DiffusionServiceActivator, LoadRegistersTheReadersAndWritersInOrderAndUnloadWithdrawsAll)
{
  us::ModuleRegistry::ActivatePendingModules();
  us::Module *module = us::ModuleRegistry::GetModule(MODULE);
  ASSERT_NE(module, nullptr);
  ASSERT_TRUE(module->IsLoaded());
  us::ModuleContext *context = module->GetModuleContext();

  using Types = vorn::DiffusionIOMimeTypes;
  const std::vector<std::string> expected = {
    "reader " + Types::DTI_MIMETYPE().GetName(), "reader " + Types::ODF_MIMETYPE().GetName(),
    "reader " + Types::SH_MIMETYPE().GetName(),  "writer " + Types::DTI_MIMETYPE().GetName(),
    "writer " + Types::ODF_MIMETYPE().GetName(), "writer " + Types::SH_MIMETYPE().GetName(),
    "reader " + Types::PEAK_MIMETYPE().GetName(), "writer " + Types::PEAK_MIMETYPE().GetName(),
    "writer " + vorn::IOMimeTypes::NIFTI_MIMETYPE_NAME(),
  };
  // Comparing whole vectors also catches a missing, extra or repeated entry, not just a wrong
  // order.
  EXPECT_EQ(RegisteredInOrder(context), expected);
  EXPECT_GT(MimeTypesOfTheModule(context), 0u);

  // Unload alone, not the module layer's clean-up after it, withdraws everything.
  us::ModuleActivator *activator = _us_module_activator_instance_VornDiffusionModelling();
  // Asserted before Unload, so a failure leaves the test with the registrations still untouched.
  ASSERT_EQ(activator, _us_module_activator_instance_VornDiffusionModelling()) << "one activator per module";
  activator->Unload(context);
  EXPECT_TRUE(RegisteredInOrder(context).empty());
  EXPECT_EQ(MimeTypesOfTheModule(context), 0u);

  vorn::testing::TemporaryDirectory dir;
  vorn::testing::files::Write(vorn::testing::files::Scalar4D({2, 2, 2, 15}).GetPointer(), dir.File("a.nrrd"));
  const std::string shi = dir.File("a.shi");
  // The copy puts the NRRD bytes under the .shi name. As the file exists, the exception below
  // cannot come from a missing file.
  std::filesystem::copy_file(dir.File("a.nrrd"), shi);
  EXPECT_THROW(vorn::IOUtil::Load(shi), itk::ExceptionObject) << "no reader of the module is left";

  activator->Load(context);
  EXPECT_EQ(RegisteredInOrder(context), expected);
  auto sh = vorn::IOUtil::Load<vorn::ShImage>(shi);
  ASSERT_TRUE(sh) << "the readers answer again after a new Load";
  // The fourth axis written above has 15 values, which is (4 + 1)(4 + 2) / 2, the number of
  // even-order coefficients up to order 4.
  EXPECT_EQ(sh->NumCoefficients(), 15);
}
