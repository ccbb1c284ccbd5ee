/*
 * Checks how vorn::Exception builds its description from streamed values, and what a copy and a
 * throw preserve. Fresh supplies an exception with an empty description, so the text compared
 * afterwards is just what the test streamed in. One test swaps the process-wide locale for a
 * moment; the last one throws through vornThrow and catches by the ITK base class.
 */
#include "vornException.h"

#include <gtest/gtest.h>

#include <locale>

namespace
{
  vorn::Exception Fresh()
  {
    return vorn::Exception("/src/vornThrower.cpp", 17, "", "unknown");
  }
} // namespace

TEST(Exception, StreamedValuesAppendToTheDescription)
{
  vorn::Exception e = Fresh();
  e << "Value " << 12LL;
  EXPECT_STREQ(e.GetDescription(), "Value 12");

  vorn::Exception ab = Fresh();
  std::string b = "b";
  const char *a = "a";
  ab << a << b;
  EXPECT_STREQ(ab.GetDescription(), "ab");
}

TEST(Exception, NullCStringLeavesTheDescriptionUnchanged)
{
  vorn::Exception e = Fresh();
  const char *missing = nullptr;
  e << "kept" << missing;
  EXPECT_STREQ(e.GetDescription(), "kept");
  e << " more";
  EXPECT_STREQ(e.GetDescription(), "kept more");
}

TEST(Exception, UsesTheGlobalLocale)
{
  struct Grouping : std::numpunct<char>
  {
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
  };
  // The locale owns the facet made with new and deletes it. Groups of three joined by '.' turn
  // 1234567 into 1.234.567.
  const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new Grouping));
  vorn::Exception e = Fresh();
  e << 1234567LL;
  // Put back before the check, so later tests do not inherit the grouping.
  std::locale::global(previous);
  EXPECT_STREQ(e.GetDescription(), "1.234.567");
}

TEST(Exception, CopyKeepsDescriptionFileAndLineAndTheClassName)
{
  vorn::Exception original = Fresh();
  original << "broken";
  const vorn::Exception copy(original);
  EXPECT_STREQ(copy.GetDescription(), "broken");
  EXPECT_EQ(copy.GetFile(), std::string("/src/vornThrower.cpp"));
  EXPECT_EQ(copy.GetLine(), 17u);
  EXPECT_TRUE(copy.GetReThrowData().empty());

  try
  {
    vornThrow() << "thrown " << 3LL;
  }
  catch (const itk::ExceptionObject &e)
  {
    EXPECT_STREQ(e.GetNameOfClass(), "Exception");
    EXPECT_STREQ(e.GetDescription(), "thrown 3");
    EXPECT_STREQ(e.GetLocation(), "unknown");
    EXPECT_NE(std::string(e.GetFile()).find("vornExceptionTest.cpp"), std::string::npos);
    EXPECT_NE(std::string(e.what()).find("thrown 3"), std::string::npos);
    return;
  }
  FAIL() << "nothing was thrown";
}
