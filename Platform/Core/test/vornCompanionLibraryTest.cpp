/*
 * Checks that a companion library is loaded from the toolkit folder on first request and only
 * once, and that a failure names the library or function concerned. Requests go by library name,
 * directly or through macros that give a callable function or an interface object, and the cases
 * read back counters from the probe libraries. A loaded library stays in the process, so the cases
 * share that state: the first expects the probe to be absent at its start, the later ones accept
 * it either way.
 */
#include "companion/vornCompanionProbe.h"
#include "vornCompanionLibrary.h"
#include "vornException.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <functional>
#include <future>
#include <thread>

namespace
{
  // Only vorn::Exception is turned into text; another exception type passes through and fails the
  // calling case.
  std::string Described(const std::function<void()> &call)
  {
    try
    {
      call();
    }
    catch (const vorn::Exception &e)
    {
      return e.GetDescription();
    }
    return "no exception";
  }
} // namespace

TEST(CompanionLibrary, LoadsOnceFromTheToolkitFolderAndNamesWhatIsMissing)
{
  EXPECT_EQ(dlsym(RTLD_DEFAULT, "vornCompanionProbeLoads"), nullptr);
  EXPECT_FALSE(vorn::IsCompanionLibraryLoaded("VornCompanionProbe"));

  // The probe's initialiser loads itself and a second companion and calls it:
  // the loader is reached again while it loads a library, and must not wait
  // for itself. Run on another thread, so that a hang fails here.
  auto load = std::async(std::launch::async, [] { vorn::LoadCompanionLibrary("VornCompanionProbe"); });
  ASSERT_EQ(load.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "the loader waits for itself";
  // get() rethrows what the loading thread threw, so a failed load is reported here instead of
  // being lost.
  load.get();
  vorn::LoadCompanionLibrary("VornCompanionProbe");
  EXPECT_TRUE(vorn::IsCompanionLibraryLoaded("VornCompanionProbe"));

  // RTLD_DEFAULT searches the global scope, so finding the counter also shows that the loader made
  // the library's symbols visible process-wide.
  const auto *loads = static_cast<const int *>(dlsym(RTLD_DEFAULT, "vornCompanionProbeLoads"));
  ASSERT_NE(loads, nullptr);
  EXPECT_EQ(*loads, 1);
  EXPECT_EQ(VORN_COMPANION_FUNCTION("VornCompanionProbe", vornCompanionProbeCount)(), 1);
  EXPECT_EQ(VORN_COMPANION_FUNCTION("VornCompanionProbe", vornCompanionProbeNestedSeen)(), 1);
  EXPECT_EQ(VORN_COMPANION_FUNCTION("VornCompanionProbeNested", vornCompanionProbeNestedCount)(), 1);

  EXPECT_EQ(Described([] { vorn::CompanionFunction<int()>("VornCompanionProbe", "vornNoSuchFunction"); }),
            "The library libVornCompanionProbe.so has no function vornNoSuchFunction");
  const std::string missing = Described([] { vorn::LoadCompanionLibrary("VornNoSuchLibrary"); });
  const std::string expected = "Cannot load the library " + vorn::ToolkitLibraryFolder() + "/libVornNoSuchLibrary.so: ";
  // rfind with position 0 tests for a prefix; the text after the colon is the reason for the
  // failure and is left out of the comparison.
  EXPECT_EQ(missing.rfind(expected, 0), 0u) << missing;
  EXPECT_FALSE(vorn::IsCompanionLibraryLoaded("VornNoSuchLibrary"));
}

TEST(CompanionLibrary, InterfaceIsAskedForOnceAndOnlyLoadedWhenAsked)
{
  static auto probe = VORN_COMPANION_INTERFACE(
      CompanionProbeInterface, "VornCompanionProbe", vornCompanionProbeInterface, "probe interface");
  // Loaded by the case above or here; either way one load.
  const CompanionProbeInterface &given = probe.Get();
  EXPECT_EQ(given.loads(), 1);
  EXPECT_EQ(&probe.Get(), &given);
  EXPECT_EQ(probe.IfLoaded(), &given);

  // Not in the process: nothing, and nothing loaded.
  static auto absent = VORN_COMPANION_INTERFACE(
      CompanionProbeInterface, "VornNoSuchLibrary", vornCompanionProbeInterface, "probe interface");
  EXPECT_EQ(absent.IfLoaded(), nullptr);
}

TEST(CompanionLibrary, LoadsFromManyThreadsAtOnceGiveOneLibrary)
{
  std::vector<std::thread> threads;
  // Sized before the threads start and never resized, so each thread writes its own element
  // without a lock.
  std::vector<int> counts(8, 0);
  for (int i = 0; i < 8; ++i)
    threads.emplace_back(
        [&counts, i] { counts[i] = VORN_COMPANION_FUNCTION("VornCompanionProbeNested", vornCompanionProbeNestedCount)(); });
  for (std::thread &thread : threads)
    thread.join();
  EXPECT_EQ(counts, std::vector<int>(8, 1));
}
