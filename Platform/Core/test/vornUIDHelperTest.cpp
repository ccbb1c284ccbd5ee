/*
 * Checks that EnsureUID gives data an identifier at the first call, stores it as a string property
 * and returns the same one from then on, also when several threads ask at once.
 */
#include "vornException.h"
#include "vornImage.h"
#include "vornIntProperty.h"
#include "vornStringProperty.h"
#include "vornUIDHelper.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <thread>
#include <vector>

TEST(EnsureUID, CreatedOnceThenStable)
{
  auto a = vorn::Image::New();
  auto b = vorn::Image::New();
  const std::string uid = vorn::EnsureUID(a);
  EXPECT_TRUE(std::regex_match(uid, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}"))) << uid;
  EXPECT_EQ(uid, vorn::EnsureUID(a));
  std::string stored;
  ASSERT_TRUE(a->GetPropertyList()->GetStringProperty(vorn::DataUIDPropertyName, stored));
  EXPECT_EQ(uid, stored);
  EXPECT_NE(uid, vorn::EnsureUID(b));

  // An identifier that is set already is kept; an empty or non-text one is replaced.
  a->SetProperty(vorn::DataUIDPropertyName, vorn::StringProperty::New("given"));
  EXPECT_EQ("given", vorn::EnsureUID(a));
  a->SetProperty(vorn::DataUIDPropertyName, vorn::StringProperty::New(""));
  EXPECT_FALSE(vorn::EnsureUID(a).empty());
  a->SetProperty(vorn::DataUIDPropertyName, vorn::IntProperty::New(3));
  // The new text has 32 hex digits and 4 hyphens, 36 characters; the next call returns it again,
  // so it was stored over the int.
  const std::string replaced = vorn::EnsureUID(a);
  EXPECT_EQ(36u, replaced.size());
  EXPECT_EQ(replaced, vorn::EnsureUID(a));

  EXPECT_THROW(vorn::EnsureUID(nullptr), vorn::Exception);
}

TEST(EnsureUID, ThreadsAgreeOnOneIdentifier)
{
  auto data = vorn::Image::New();
  // Sized before the threads start, so each thread writes its own element and nothing reallocates
  // under them.
  std::vector<std::string> seen(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i)
    threads.emplace_back([&, i]() { seen[i] = vorn::EnsureUID(data); });
  for (auto &thread : threads)
    thread.join();
  // A set drops duplicates, so size 1 means equal results.
  EXPECT_EQ(1u, std::set<std::string>(seen.begin(), seen.end()).size());
}
