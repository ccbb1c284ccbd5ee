/*
 * Tests small shared services one by one: log entries and their level gates, the texts composed
 * for entries, and the initial or formatted values of a few helpers. Log output is observed
 * through a capturing backend that lives as long as its test's scope. The log level and the static
 * lock are shared state that outlives a single object, so the tests must leave both as they found
 * them.
 */
#include <gtest/gtest.h>

#include "cvnAlgorithmProfileHelper.h"
#include "cvnExceptionObject.h"
#include "cvnFastLockedThreadingPolicy.h"
#include "cvnLogbook.h"
#include "cvnModificationTimeValidator.h"
#include "cvnUID.h"
#include "vornTestCapturingLogBackend.h"

using cvn::core::Logbook;
using Level = itk::LoggerBaseEnums::PriorityLevel;

TEST(FrameworkServices, LogbookLevelsAndGates)
{
  // A normal run prints nothing from the log book: only CRITICAL entries pass.
  EXPECT_EQ(Logbook::getCurrentPriorityLevel(), Level::CRITICAL);
  // Both gates are closed at level CRITICAL and open at DEBUG, as the end of this test shows.
  EXPECT_FALSE(Logbook::isInfoEnabled());
  EXPECT_FALSE(Logbook::isDebugEnabled());

  vorn::testing::CapturingLogBackend log;
  const std::pair<Level, vorn::LogLevel> rows[] = {
    { Level::CRITICAL, vorn::Error }, { Level::WARNING, vorn::Warn }, { Level::INFO, vorn::Info }, { Level::DEBUG, vorn::Debug }
  };
  for (const auto &row : rows)
  {
    // The level is still CRITICAL here, yet entries of all four levels arrive: write() passes on
    // what it is given, and filtering is left to the gates asked beforehand.
    log.Clear();
    Logbook::write(row.first, "entry");
    ASSERT_EQ(log.Records().size(), 1u);
    EXPECT_EQ(log.Records()[0].level, row.second);
    EXPECT_EQ(log.Records()[0].message, "entry");
  }

  Logbook::setCurrentPriorityLevel(Level::DEBUG);
  EXPECT_TRUE(Logbook::isInfoEnabled());
  EXPECT_TRUE(Logbook::isDebugEnabled());
  // The level is static, so leaving it at DEBUG would carry over into whatever runs later in this
  // process.
  Logbook::setCurrentPriorityLevel(Level::CRITICAL);
}

TEST(FrameworkServices, EntryTextsAndSourceFiles)
{
  using namespace cvn::core::logbook;
  // Everything before "Code/" and the file extension is dropped, so the text does not depend on
  // where the sources lie.
  EXPECT_EQ(sourceFileText("/work/x/Platform/Registration/Code/Core/include/cvnRegistrationKernel.h"),
            "Code/Core/include/cvnRegistrationKernel");
  EXPECT_EQ(sourceFileText("Code/Algorithms/ITK/include/cvnA.h"), "Code/Algorithms/ITK/include/cvnA");
  // The address is only printed, never dereferenced. Its text form depends on the standard
  // library, so the expected text is made with a stream too.
  const void *address = reinterpret_cast<const void *>(0x10);
  std::ostringstream expectedAddress;
  expectedAddress << address;
  EXPECT_EQ(composeObjectEntry("a/Code/Core/include/cvnX.h", 12, "X", address, "text"),
            "In Code/Core/include/cvnX, line 12\nX (" + expectedAddress.str() + "): text\n");
  EXPECT_EQ(composeStaticEntry("a/Code/Core/include/cvnX.h", 12, address, "text"),
            "In Code/Core/include/cvnX, line 12, sig unkown\n (& " + expectedAddress.str() + "): text\n");
}

TEST(FrameworkServices, ValidatorUIDProfileAndStaticLock)
{
  cvn::core::ModificationTimeValidator validator;
  EXPECT_EQ(validator.getMTime(), 0u);

  auto uid = cvn::algorithm::UID::New("org.vorn", "MultiModal.rigid.default", "1.0.0", "tag");
  EXPECT_EQ(uid->toStr(), "org.vorn::MultiModal.rigid.default::1.0.0::tag");

  const std::string profile = "<Profile>;<Description>Rigid default.</Description>;<Contact>project</Contact>;"
                              "<Keywords>;<Keyword>rigid</Keyword>;</Keywords>;</Profile>";
  // The description is the text between its tags. A profile without one, even a cut-off profile,
  // gives an empty string and no exception.
  EXPECT_EQ(cvn::algorithm::profile::getDescription(profile), "Rigid default.");
  EXPECT_EQ(cvn::algorithm::profile::getDescription("<Profile>"), "");
  EXPECT_EQ(cvn::algorithm::profile::getDescription("<Profile>;</Profile>"), "");

  // The static lock is held while a sentinel lives and released with it.
  {
    cvn::core::services::FastMutexLockSentinel sentinel;
    cvn::core::services::FastLockedThreadingStaticPolicy::activateSentinel(sentinel);
  }
  // There is no expectation for the lock: the test passes by getting beyond this second
  // activation.
  cvn::core::services::FastMutexLockSentinel again;
  cvn::core::services::FastLockedThreadingStaticPolicy::activateSentinel(again);
}
