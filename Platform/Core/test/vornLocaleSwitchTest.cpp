/*
 * Checks that vorn::LocaleSwitch changes the numeric locale of the calling thread for the lifetime
 * of the object and puts the earlier one back when it is destroyed. The effect is observed from
 * two sides: the locale name glibc reports, and the decimal mark used in printing and parsing.
 * Nesting, exceptions, an unknown name, a second thread and a decimal-comma locale are covered in
 * turn.
 */
#include "vornException.h"
#include "vornLocaleSwitch.h"
#include "vornTestDecimalCommaLocale.h"

#include <gtest/gtest.h>

#include <langinfo.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace
{
  // glibc tells the name of the calling thread's locale per category.
  std::string LocaleName(int category)
  {
    return nl_langinfo(_NL_LOCALE_NAME(category));
  }

  std::string NumericLocale()
  {
    return LocaleName(LC_NUMERIC);
  }

  std::string Printed(double value)
  {
    char text[32];
    std::snprintf(text, sizeof(text), "%.1f", value);
    return text;
  }
} // namespace

TEST(LocaleSwitchTest, NestsRestoresAndSurvivesExceptions)
{
  const std::string before = NumericLocale();
  const std::string ctype = LocaleName(LC_CTYPE);
  {
    vorn::LocaleSwitch outer("C.utf8");
    EXPECT_EQ(NumericLocale(), "C.utf8");
    EXPECT_EQ(LocaleName(LC_CTYPE), ctype) << "only the numeric category changes";
    {
      vorn::LocaleSwitch inner(std::string("C"));
      EXPECT_EQ(NumericLocale(), "C");
    }
    EXPECT_EQ(NumericLocale(), "C.utf8");
    try
    {
      // Unwinding destroys this switch before the catch block runs, so the outer C.utf8 is back
      // afterwards, not the locale from before the test.
      vorn::LocaleSwitch thrown("C");
      throw std::runtime_error("reading failed");
    }
    catch (const std::runtime_error &)
    {
    }
    EXPECT_EQ(NumericLocale(), "C.utf8");
  }
  EXPECT_EQ(NumericLocale(), before);
}

TEST(LocaleSwitchTest, AnUnknownLocaleThrowsAndChangesNothing)
{
  const std::string before = NumericLocale();
  try
  {
    vorn::LocaleSwitch missing("xx_NOWHERE.UTF-8");
    FAIL() << "an unknown locale must throw";
  }
  catch (const vorn::Exception &e)
  {
    EXPECT_NE(std::string(e.GetDescription()).find("xx_NOWHERE.UTF-8"), std::string::npos) << e.GetDescription();
  }
  EXPECT_EQ(NumericLocale(), before);
}

TEST(LocaleSwitchTest, OtherThreadsKeepTheirLocale)
{
  const std::string before = NumericLocale();
  std::mutex mutex;
  std::condition_variable changed;
  bool switched = false, done = false;
  std::string seenInThread;
  std::thread other([&] {
    vorn::LocaleSwitch localeSwitch("C.utf8");
    std::unique_lock<std::mutex> lock(mutex);
    seenInThread = NumericLocale();
    switched = true;
    changed.notify_all();
    // Waiting releases the mutex but keeps the switch alive, so the main thread compares while
    // this thread is still switched.
    changed.wait(lock, [&] { return done; });
  });
  {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return switched; });
    EXPECT_EQ(seenInThread, "C.utf8");
    EXPECT_EQ(NumericLocale(), before) << "the switch of another thread must not reach this one";
    done = true;
    changed.notify_all();
  }
  // Joined only after the block above has released the mutex, which the other thread needs to
  // return from its wait.
  other.join();
}

TEST(LocaleSwitchTest, PointUnderADecimalCommaLocale)
{
  const char *commaLocale = vorn::testing::DecimalCommaLocale();
  if (!commaLocale)
    GTEST_SKIP() << "no decimal-comma locale installed";

  setlocale(LC_NUMERIC, commaLocale); // as the GUI does from the environment
  EXPECT_EQ(Printed(0.5), "0,5");
  {
    vorn::LocaleSwitch localeSwitch("C");
    EXPECT_EQ(Printed(0.5), "0.5");
    EXPECT_EQ(std::strtod("0.25", nullptr), 0.25);
  }
  EXPECT_EQ(Printed(0.5), "0,5");
  // The comma locale was set for the whole process, so without this line later tests would inherit
  // it.
  setlocale(LC_NUMERIC, "C");
}
