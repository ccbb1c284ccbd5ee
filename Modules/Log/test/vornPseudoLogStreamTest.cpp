/*
 * Checks the text and fields of records made by the log macros, reading them back through a
 * capturing back-end. LoggedText runs one statement against a sink of its own and returns the
 * text; tests that look at fields or at several records keep a sink themselves. The back-end
 * registry is shared by the whole process, so each test starts with ResetLogRegistry.
 */
#include "vornLog.h"
#include "vornLogTestReset.h"
#include "vornTestCapturingLogBackend.h"

#include <gtest/gtest.h>

#include <iomanip>
#include <locale>
#include <stdexcept>

void LogFromLibA();
void LogFromLibB();

using vorn::testing::CapturingLogBackend;

namespace
{
  // Under this facet 3.5 would print as 3,5 and 1234567 as 1.234.567, so a stream that follows the
  // global locale is easy to spot.
  struct DecimalComma : std::numpunct<char>
  {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // The character's value, 3, is the group size; it is not the digit '3'.
    std::string do_grouping() const override { return "\3"; }
  };

  // Returns the text if there is exactly one record, otherwise a count such as "<2 records>", so a
  // lost or extra record fails the comparison too.
  std::string LoggedText(const std::function<void()> &statement)
  {
    CapturingLogBackend sink;
    statement();
    const auto records = sink.Records();
    return records.size() == 1 ? records[0].message : "<" + std::to_string(records.size()) + " records>";
  }
} // namespace

TEST(PseudoLogStream, InsertionsAndTheirText)
{
  ResetLogRegistry();
  // The line feed of std::endl goes into the text and is trimmed as trailing white space during
  // distribution.
  EXPECT_EQ(LoggedText([] { VORN_INFO << "a" << std::endl; }), "a");
  // A statement without insertions still makes one record, with empty text.
  EXPECT_EQ(LoggedText([] { VORN_INFO; }), "");
  // Both a plain and a const variable must print as numbers, with nothing put between them.
  EXPECT_EQ(LoggedText([] {
              unsigned int seven = 7;
              const unsigned int twelve = 12;
              VORN_INFO << seven << twelve;
            }),
            "712");
  EXPECT_EQ(LoggedText([] { VORN_INFO << std::string("s") << ' ' << 2.5f << ' ' << -3LL; }), "s 2.5 -3");
  // A manipulator stays in force for the rest of its statement only.
  EXPECT_EQ(LoggedText([] { VORN_INFO << std::setprecision(2) << 3.14159 << ' ' << 2.71828; }), "3.1 2.7");
  // Back to the default six digits: the precision of 2 set above would give 3.1 here.
  EXPECT_EQ(LoggedText([] { VORN_INFO << 3.14159; }), "3.14159");
}

TEST(PseudoLogStream, NumbersIgnoreTheGlobalLocale)
{
  ResetLogRegistry();
  // The new locale owns the facet and deletes it with its last reference.
  const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new DecimalComma));
  const std::string text = LoggedText([] { VORN_INFO << 3.5 << ' ' << 1234567; });
  // The global locale belongs to the process, so it is put back before later tests can see it.
  std::locale::global(previous);
  EXPECT_EQ(text, "3.5 1234567");
}

TEST(PseudoLogStream, NullCStringStopsTheStatementButKeepsTheRecord)
{
  ResetLogRegistry();
  EXPECT_EQ(LoggedText([] {
              const char *missing = nullptr;
              char *alsoMissing = nullptr;
              // Each statement meets a null pointer, one const and one not, and each must still
              // deliver its record.
              VORN_INFO << "before " << missing << "after";
              VORN_INFO << alsoMissing;
            }),
            "<2 records>");
  EXPECT_EQ(LoggedText([] {
              const char *missing = nullptr;
              // Everything after the null pointer is dropped, the number 5 included.
              VORN_INFO << "before" << missing << "after" << 5;
            }),
            "before");
}

TEST(PseudoLogStream, RecordFieldsComeFromTheStatement)
{
  ResetLogRegistry();
  CapturingLogBackend sink;
  // Works only while the log statement stands on the very next line.
  const int line = __LINE__ + 1;
  VORN_WARN << "where";
  // Stops the test on a wrong count, because the next line reads element 0.
  ASSERT_EQ(sink.Records().size(), 1u);
  const vorn::LogMessage m = sink.Records()[0];
  EXPECT_EQ(m.level, vorn::Warn);
  EXPECT_EQ(m.lineNumber, line);
  // GoogleTest puts the test's code into a method of this name, which is what __func__ yields.
  EXPECT_EQ(m.functionName, "TestBody");
  EXPECT_NE(m.filePath.find("vornPseudoLogStreamTest.cpp"), std::string::npos);
  EXPECT_EQ(m.moduleName, "main");
  EXPECT_EQ(m.category, "");
}

TEST(PseudoLogStream, EveryLibraryWritesItsOwnModuleName)
{
  ResetLogRegistry();
  CapturingLogBackend sink;
  LogFromLibA();
  LogFromLibB();
  const auto records = sink.Records();
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[0].message, "library A");
  EXPECT_EQ(records[0].moduleName, "VornLogTestLibA");
  EXPECT_EQ(records[1].message, "template 1");
  EXPECT_EQ(records[1].moduleName, "VornLogTestLibA");
  EXPECT_EQ(records[2].message, "library B");
  EXPECT_EQ(records[2].moduleName, "VornLogTestLibB");
  // The same template instance lives in both libraries; each runs its own.
  EXPECT_EQ(records[3].message, "template 2");
  EXPECT_EQ(records[3].moduleName, "VornLogTestLibB");
}

TEST(PseudoLogStream, AFailingBackendCostsOneRecordNotTheProgram)
{
  ResetLogRegistry();
  struct Throwing : vorn::LogBackendBase
  {
    void ProcessMessage(const vorn::LogMessage &) override { throw std::runtime_error("broken back-end"); }
    // Any int fits, as the enum has a fixed underlying type; type 9 is enabled because it is not
    // in the disabled set.
    OutputType GetOutputType() const override { return static_cast<OutputType>(9); }
  } throwing;
  // The list is empty after the reset, so this is the sole back-end and no console fallback is
  // created beside it.
  vorn::RegisterBackend(&throwing);
  ::testing::internal::CaptureStderr();
  // The exception leaves DistributeToBackends; the statement has to contain it and report it in
  // one line on standard error.
  VORN_ERROR << "lost";
  const std::string err = ::testing::internal::GetCapturedStderr();
  // The registry keeps a bare pointer, so the local object must be taken out before it goes out of
  // scope.
  vorn::UnregisterBackend(&throwing);
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  // Would hang if the failed record had left the registry locked.
  EXPECT_EQ(LoggedText([] { VORN_INFO << "still logging"; }), "still logging");
}
