/*
 * Exercises the service registry, the loading and unloading of modules, and the Any values that
 * carry service properties. Fake modules are queued by emplacing a us::ModuleInitializer in an
 * optional and unloaded by resetting it, so a test chooses both moments. The activators note their
 * calls in the shared `events` list, which shows the order in which they ran. The tests use one
 * registry and compare the whole list of TestService values, so a test that registers services has
 * to withdraw them before it ends.
 */
#include "usGetModuleContext.h"
#include "usModule.h"
#include "usModuleActivator.h"
#include "usModuleContext.h"
#include "usModuleRegistry.h"
#include "vornPropertyDescriptions.h"
#include "vornTestCapturingLogBackend.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <thread>

namespace
{
  struct TestService
  {
    explicit TestService(int v) : value(v) {}
    virtual ~TestService() = default;
    int value;
  };
} // namespace

// The string given here is what the OBJECTCLASS property of a TestService registration returns.
US_DECLARE_SERVICE_INTERFACE(TestService, "org.vorn.test.TestService")

namespace
{
  // Keeps the order in which the registry returns the references, so a comparison with the result
  // checks ranking and registration order as well as content.
  std::vector<int> Values(us::ModuleContext *context)
  {
    std::vector<int> values;
    for (const auto &reference : context->GetServiceReferences<TestService>())
      values.push_back(context->GetService(reference)->value);
    return values;
  }

  // Shared by the fake activators; a test clears it before it compares.
  std::vector<std::string> events;

  // Fake modules: A registers a service and drops the handle; B depends on A
  // and looks it up from its Load; C fails halfway through its Load.
  template <int Which>
  class FakeActivator : public us::ModuleActivator
  {
  public:
    // Module B counts the services before it registers its own, so it sees 1, that of A. Module C
    // registers before it throws, so its service 102 is there although its Load failed.
    void Load(us::ModuleContext *context) override
    {
      const std::string name = context->GetModule()->GetName();
      if (Which == 1)
        events.push_back("load " + name + " sees " + std::to_string(Values(context).size()));
      else
        events.push_back("load " + name);
      context->RegisterService<TestService>(&m_Service);
      if (Which == 2)
        throw std::runtime_error("broken activator");
    }
    void Unload(us::ModuleContext *context) override { events.push_back("unload " + context->GetModule()->GetName()); }

  private:
    // 100, 101 or 102 tells the modules apart. The object lives in a static activator, so the
    // registered pointer outlasts the module's unloading.
    TestService m_Service{100 + Which};
  };

  /** Takes its time to load, as a module that builds large tables does. */
  class SlowActivator : public us::ModuleActivator
  {
  public:
    void Load(us::ModuleContext *context) override
    {
      // Sleeping before the registration leaves a span in which a query that did not wait would
      // find no service.
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      context->RegisterService<TestService>(&m_Service);
    }
    void Unload(us::ModuleContext *) override {}

  private:
    TestService m_Service{7};
  };

  us::ModuleActivator *SlowActivatorInstance()
  {
    static SlowActivator activator;
    return &activator;
  }

  template <int Which>
  us::ModuleActivator *FakeActivatorInstance()
  {
    // Each value of Which has its own static, created at the first call and the same one after
    // that.
    static FakeActivator<Which> activator;
    return &activator;
  }
} // namespace

TEST(UsAnyTest, HoldsConvertsAndPrints)
{
  // 0.006 has no exact float value, so printing it with the digits of a double would show a tail
  // after 0.006.
  const std::pair<us::Any, std::string> texts[] = {
    {us::Any(), ""},
    {us::Any(std::string("text")), "text"},
    {us::Any("literal"), "literal"},
    {us::Any(true), "true"},
    {us::Any(-3), "-3"},
    {us::Any(0.006f), "0.006"},
    {us::Any(2.5), "2.5"},
    {us::Any(std::vector<std::string>{"a", "b"}), "[a, b]"},
  };
  for (const auto &[any, text] : texts)
    EXPECT_EQ(any.ToString(), text);

  us::Any literal("literal");
  EXPECT_EQ(literal.Type(), typeid(std::string)) << "a C string is kept as std::string";
  EXPECT_TRUE(us::Any().Empty());
  EXPECT_EQ(us::Any().Type(), typeid(void));

  us::Any number(7);
  EXPECT_EQ(us::any_cast<int>(number), 7);
  // A cast to a reference reaches the held value itself, so the assignment changes `number`.
  us::any_cast<int &>(number) = 8;
  EXPECT_EQ(*us::any_cast<int>(&number), 8);
  // The pointer form reports a wrong type or a null argument by returning null; the value form
  // below throws instead.
  EXPECT_EQ(us::any_cast<float>(&number), nullptr);
  EXPECT_EQ(us::any_cast<int>(static_cast<us::Any *>(nullptr)), nullptr);
  // No numeric conversion takes place: a float 7 is no int, and an empty Any matches no int
  // either.
  for (const us::Any &wrong : {us::Any(7.0f), us::Any()})
  {
    try
    {
      us::any_cast<int>(wrong);
      FAIL() << "a mismatch must throw";
    }
    catch (const us::BadAnyCastException &e)
    {
      EXPECT_STREQ(e.what(), "Failed to convert between Any types");
    }
  }
}

TEST(UsServiceTest, LookupsByRankingThenRegistrationOrder)
{
  us::ModuleContext *context = us::GetModuleContext();
  TestService a(1), b(2), c(3), d(4);
  auto ra = context->RegisterService<TestService>(&a);
  auto rb = context->RegisterService<TestService>(&b, {{us::ServiceConstants::SERVICE_RANKING(), 5}});
  auto rc = context->RegisterService<TestService>(&c, {{us::ServiceConstants::SERVICE_RANKING(), -1}});
  auto rd = context->RegisterService<TestService>(&d, {{us::ServiceConstants::SERVICE_RANKING(), std::string("9")}});
  // b has ranking 5 and comes first; a has none and d a string, so both count as 0 and keep their
  // registration order; c with -1 is last.
  EXPECT_EQ(Values(context), (std::vector<int>{2, 1, 4, 3})) << "a ranking that is no int counts as 0";

  auto reference = ra.GetReference();
  EXPECT_EQ(us::any_cast<std::string>(reference.GetProperty(us::ServiceConstants::OBJECTCLASS())),
            "org.vorn.test.TestService");
  EXPECT_EQ(reference.GetModule(), context->GetModule());

  {
    auto copy = rb; // copies share one registration
    copy.Unregister();
  }
  rb.Unregister(); // a second Unregister is harmless
  EXPECT_EQ(Values(context), (std::vector<int>{1, 4, 3}));

  ra.Unregister();
  EXPECT_FALSE(reference.IsRegistered());
  EXPECT_EQ(context->GetService(reference), nullptr);
  EXPECT_TRUE(us::any_cast<long>(reference.GetProperty(us::ServiceConstants::SERVICE_ID())) > 0)
    << "a withdrawn reference still tells its properties";

  {
    // This is a new registration of the same object, so a now stands behind d, which has the same
    // ranking and was registered earlier.
    auto dropped = context->RegisterService<TestService>(&a);
  }
  EXPECT_EQ(Values(context), (std::vector<int>{4, 1, 3})) << "dropping the handle does not unregister";

  EXPECT_THROW(context->RegisterService<TestService>(nullptr), std::invalid_argument);
  // The services are locals of this test, so their registrations must go before the objects do.
  // Start then brings the main module back for the tests that follow.
  context->GetModule()->Stop(); // withdraws what the test left
  context->GetModule()->Start();
  EXPECT_TRUE(Values(context).empty());
}

TEST(UsModuleTest, LazyLoadInQueueOrderUnloadInReverseAndWithdrawal)
{
  vorn::testing::CapturingLogBackend log;
  us::ModuleContext *context = us::GetModuleContext();
  events.clear();
  std::optional<us::ModuleInitializer> a, b, c;
  a.emplace("FakeModuleA", &FakeActivatorInstance<0>);
  b.emplace("FakeModuleB", &FakeActivatorInstance<1>);
  c.emplace("FakeModuleC", &FakeActivatorInstance<2>);
  EXPECT_TRUE(events.empty()) << "queueing runs nothing";

  us::Module *moduleA = us::ModuleRegistry::GetModule("FakeModuleA"); // the first query runs the Loads
  ASSERT_NE(moduleA, nullptr);
  EXPECT_EQ(events, (std::vector<std::string>{"load FakeModuleA", "load FakeModuleB sees 1", "load FakeModuleC"}));
  EXPECT_TRUE(moduleA->IsLoaded());
  EXPECT_TRUE(us::ModuleRegistry::GetModule("FakeModuleC")->IsLoaded()) << "a failed Load still needs its Unload";
  EXPECT_EQ(Values(context), (std::vector<int>{100, 101, 102}));
  bool logged = false;
  // One record must be an error and hold both the module's name and the exception's text.
  for (const auto &record : log.Records())
    logged |= record.level == vorn::Error && record.message.find("FakeModuleC") != std::string::npos &&
              record.message.find("broken activator") != std::string::npos;
  EXPECT_TRUE(logged);

  // Stop withdraws what the module still holds although its handle was dropped.
  moduleA->Stop();
  EXPECT_FALSE(moduleA->IsLoaded());
  EXPECT_EQ(Values(context), (std::vector<int>{101, 102}));
  moduleA->Start();
  // Start runs Load again, which makes a new registration, so 100 moves from the front to the end.
  EXPECT_EQ(Values(context), (std::vector<int>{101, 102, 100}));

  events.clear();
  c.reset(); // libraries unload in the reverse order of loading
  b.reset();
  a.reset();
  EXPECT_EQ(events, (std::vector<std::string>{"unload FakeModuleC", "unload FakeModuleB", "unload FakeModuleA"}));
  EXPECT_TRUE(Values(context).empty());
}

TEST(UsModuleTest, QueriesFromOtherThreadsWaitForALoadInProgress)
{
  us::ModuleContext *context = us::GetModuleContext();
  std::optional<us::ModuleInitializer> slow;
  slow.emplace("SlowModule", &SlowActivatorInstance);
  std::atomic<int> sawService{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      // The first query sets off the Load; a thread that got an empty list in the meantime would
      // not be counted, and the sum would stay below 4.
      if (Values(context) == std::vector<int>{7})
        ++sawService;
    });
  for (std::thread &thread : threads)
    thread.join();
  EXPECT_EQ(sawService, 4) << "no query may see the module half loaded";
  slow.reset();
}

TEST(UsModuleTest, EachLibraryHasItsOwnModuleIdentity)
{
  us::ModuleContext *context = us::GetModuleContext();
  EXPECT_EQ(context->GetModule()->GetName(), "main");

  // The core registered its services from its own context when it loaded.
  auto reference = context->GetServiceReference<vorn::PropertyDescriptions>();
  ASSERT_TRUE(reference);
  EXPECT_EQ(reference.GetModule()->GetName(), "VornCore");
  EXPECT_TRUE(us::ModuleRegistry::GetModule("VornCore")->IsLoaded());

  // The module layer finds a library's activator by its exported C entry.
  using Entry = us::ModuleActivator *(*)();
  // dlsym searches the libraries already loaded and returns null for a name that is not exported,
  // so the pointer is checked before it is called.
  auto entry = reinterpret_cast<Entry>(dlsym(RTLD_DEFAULT, "_us_module_activator_instance_VornCore"));
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry(), entry()) << "one activator per module";
}
