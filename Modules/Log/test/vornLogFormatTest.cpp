/*
 * Checks the text of log records in two layouts, a short "smart" line and a full line with bars
 * between its fields. Record builds a fixed message, Smart and Full format it into a string, and
 * ExpectMatch compares that with a pattern, since times differ from run to run. Later cases go
 * through the console back-end and through a separate program. The time-stamp line is printed once
 * per process, so the suite uses it up before its first case.
 */
#include "vornLogBackendCout.h"
#include "vornTestCaptureStdout.h"
#include "vornTestRunProgram.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

namespace
{
  // The smart format's time-stamp line holds the stamp alone; the full line
  // follows it with a blank.
  const std::string StampOnly = "[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}";
  const std::string TimeStamp = StampOnly + " ";
  const char *const CpuTime = "[0-9]+\\.[0-9]{3}";

  // The level is a plain int so that values outside the known levels, such as 7 or -1, can be
  // passed too.
  vorn::LogMessage Record(int level, const std::string &text, const std::string &category = "")
  {
    vorn::LogMessage m(static_cast<vorn::LogLevel>(level), "/src/Reader", 42, "Read");
    m.moduleName = "VornDiffusionImage";
    m.category = category;
    m.message = text;
    return m;
  }

  std::string Smart(const vorn::LogMessage &m)
  {
    std::ostringstream out;
    vorn::LogBackendText::FormatSmart(out, m, 0);
    return out.str();
  }

  std::string Full(const vorn::LogMessage &m, int threadId = 0)
  {
    std::ostringstream out;
    vorn::LogBackendText::FormatFull(out, m, threadId);
    return out.str();
  }

  // regex_match must cover the whole text, so extra output or a missing line feed fails as well.
  void ExpectMatch(const std::string &text, const std::string &pattern)
  {
    EXPECT_TRUE(std::regex_match(text, std::regex(pattern))) << "text:    " << text << "\npattern: " << pattern;
  }

  class LogFormatTest : public ::testing::Test
  {
  protected:
    // The time-stamp line belongs to the first smart line of the process;
    // spend it here so that every case sees ordinary lines.
    static void SetUpTestSuite() { Smart(Record(0, "")); }
  };
} // namespace

TEST_F(LogFormatTest, FullLineHasEveryFieldInOrder)
{
  // The double bar encloses a field that is empty for this record; it keeps its place in the line.
  ExpectMatch(Full(Record(1, "Cannot open file")),
              std::string("WARN\\|") + TimeStamp + "\\|\\|/src/Reader\\(42\\)\\|Read\\|0\\|VornDiffusionImage\\|Cannot open file\n");
}

TEST_F(LogFormatTest, SmartMarksAndPrefixesByLevel)
{
  // The @ in each pattern stands for the CPU time and is filled in below. Levels 7 and -1 are
  // unknown and get the mark of level 0, without a word.
  const std::pair<int, std::string> cases[] = {
    {0, "\\[@\\] text\n"},
    {1, "!@! WARNING: text\n"},
    {2, "#@# ERROR: text\n"},
    {3, "\\*@\\* FATAL: text\n"},
    {4, "\\{@\\} DEBUG: text\n"},
    {7, "\\[@\\] text\n"},
    {-1, "\\[@\\] text\n"},
  };
  for (const auto &[level, pattern] : cases)
  {
    SCOPED_TRACE(level);
    // Only a dollar sign is special in the replacement text, so the backslash in CpuTime survives
    // and still escapes the dot.
    ExpectMatch(Smart(Record(level, "text")), std::regex_replace(pattern, std::regex("@"), CpuTime));
  }
}

TEST_F(LogFormatTest, SmartCategoryEmptyTextAndInnerLineFeed)
{
  // An empty text keeps its prefix and the blank after it.
  ExpectMatch(Smart(Record(1, "", "X")), std::string("!") + CpuTime + "! \\[X\\] WARNING: \n");
  ExpectMatch(Smart(Record(2, "Cannot open file", "IO")), std::string("#") + CpuTime + "# \\[IO\\] ERROR: Cannot open file\n");
  // The second line of a text gets no mark of its own.
  ExpectMatch(Smart(Record(0, "one\ntwo")), std::string("\\[") + CpuTime + "\\] one\ntwo\n");
}

TEST_F(LogFormatTest, FullLineLevelWordsAndUnknownLevel)
{
  const std::pair<int, std::string> cases[] = {
    {0, "INFO|"}, {1, "WARN|"}, {2, "ERROR|"}, {3, "FATAL|"}, {4, "DEBUG|"}, {7, "|"}, {-3, "|"}};
  for (const auto &[level, start] : cases)
  {
    const std::string line = Full(Record(level, "t"));
    // Only the start is compared, as the rest holds the time. An unknown level leaves the word out
    // but keeps the bar.
    EXPECT_EQ(line.substr(0, start.size()), start) << line;
  }
}

TEST_F(LogFormatTest, OnlyTheThreadIdIsHexadecimal)
{
  std::ostringstream out;
  vorn::LogMessage first = Record(0, "a");
  // Line number and thread id are both 26, so the output tells them apart: 26 in decimal and 1a in
  // hexadecimal.
  first.lineNumber = 26;
  vorn::LogMessage second = Record(0, "b");
  second.lineNumber = 27;
  vorn::LogBackendText::FormatFull(out, first, 26);
  vorn::LogBackendText::FormatFull(out, second, 26);
  const std::string text = out.str();
  EXPECT_NE(text.find("/src/Reader(26)|Read|1a|"), std::string::npos) << text;
  // The second record on the same stream would show 1b as its line number if the first had left
  // the stream in hexadecimal.
  EXPECT_NE(text.find("/src/Reader(27)|Read|1a|"), std::string::npos) << text;
  // The stream's own state is as before.
  out << 26;
  // Looks only at what was added after the two records.
  EXPECT_EQ(out.str().substr(text.size()), "26");
}

TEST_F(LogFormatTest, SmartLineLeavesTheStreamFormatAsItWas)
{
  std::ostringstream out;
  out.precision(9);
  vorn::LogBackendText::FormatSmart(out, Record(0, "x"), 0);
  const auto size = out.str().size();
  // Had the formatter left fixed notation behind, 0.5 would appear with nine decimals.
  out << 0.5 << ' ' << 12;
  EXPECT_EQ(out.str().substr(size), "0.5 12");
  EXPECT_EQ(out.precision(), 9);
}

TEST_F(LogFormatTest, ConsoleBackendWritesTheChosenFormatToStandardOutput)
{
  vorn::LogBackendCout console;
  EXPECT_EQ(console.GetOutputType(), vorn::LogBackendBase::Console);
  vorn::testing::CaptureStdout capture;
  console.ProcessMessage(Record(2, "smart"));
  console.SetFull(true);
  console.ProcessMessage(Record(2, "full"));
  // One match over both lines also proves their order and that the switch to the full format took
  // effect between them.
  ExpectMatch(capture.Stop(),
              std::string("#") + CpuTime + "# ERROR: smart\n" + "ERROR\\|" + TimeStamp +
                "\\|\\|/src/Reader\\(42\\)\\|Read\\|0\\|VornDiffusionImage\\|full\n");
}

// A process of its own: only its first smart line carries the time stamp.
TEST(LogCheckProgram, PrintsEachFormatAndTheTimeStampOnce)
{
  const auto result = vorn::testing::RunProgram(vorn::testing::BuiltProgram("VornLogCheck"), {});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  // The path before Modules is optional because it depends on how the compiler was called. The
  // full line carries its own time, so the stamp on a line alone still appears once.
  ExpectMatch(result.out,
              std::string("\\[") + StampOnly + "\\]\n\\[" + CpuTime + "\\] demo started\n" + "!" + CpuTime +
                "! WARNING: demo warning\n" + "WARN\\|" + TimeStamp +
                "\\|\\|(.*/)?Modules/Log/VornLogCheck\\.cpp\\([0-9]+\\)\\|main\\|0\\|main\\|demo warning\n");
}
