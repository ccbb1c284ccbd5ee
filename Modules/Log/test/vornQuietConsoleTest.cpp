// A quiet console drops the chatter of the thread that holds it and sends its
// warnings and errors to standard error; nothing else changes.
#include "vornLogBackendCout.h"
#include "vornQuietConsole.h"
#include "vornTestCaptureStreams.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace
{
  // Calls the back-end directly, past the registry, so only its own choice of stream and format is
  // tested. Module name and category stay empty.
  void Print(vorn::LogBackendCout &console, vorn::LogLevel level, const std::string &text)
  {
    vorn::LogMessage message(level, "/src/Reader.cpp", 7, "Read");
    message.message = text;
    console.ProcessMessage(message);
  }
} // namespace

TEST(QuietConsole, DropsChatterAndSendsWarningsToStandardErrorOnItsThreadOnly)
{
  vorn::LogBackendCout console;
  vorn::testing::CaptureStreams streams;
  Print(console, vorn::Info, "loud info");
  {
    vorn::QuietConsole quiet;
    EXPECT_TRUE(vorn::QuietConsole::IsActive());
    Print(console, vorn::Info, "quiet info");
    Print(console, vorn::Debug, "quiet debug");
    // A value outside the enumerators counts as chatter, since only Warn, Error and Fatal pass.
    Print(console, static_cast<vorn::LogLevel>(7), "quiet level 7");
    {
      // The end of the inner object must not end the outer one's quiet: the error printed after
      // this block still belongs on standard error.
      vorn::QuietConsole nested;
      Print(console, vorn::Warn, "voxel size 0");
    }
    Print(console, vorn::Error, "broken file");
    console.SetFull(true);
    Print(console, vorn::Fatal, "gone");
    // Back to the smart format, whose "WARNING: " prefix is checked for the last record.
    console.SetFull(false);
    // Another thread's records are printed as ever.
    std::thread([&] {
      EXPECT_FALSE(vorn::QuietConsole::IsActive());
      Print(console, vorn::Info, "other thread");
    }).join();
  }
  EXPECT_FALSE(vorn::QuietConsole::IsActive());
  Print(console, vorn::Warn, "loud warning");

  const std::string out = streams.Out(), err = streams.Err();
  for (const char *shown : {"loud info", "other thread", "WARNING: loud warning"})
    EXPECT_NE(out.find(shown), std::string::npos) << shown << " in\n" << out;
  // "quiet" covers all three dropped texts at once.
  for (const char *hidden : {"quiet", "voxel size 0", "broken file", "gone"})
    EXPECT_EQ(out.find(hidden), std::string::npos) << hidden << " in\n" << out;
  EXPECT_NE(err.find("WARNING: voxel size 0\n"), std::string::npos) << err;
  EXPECT_NE(err.find("ERROR: broken file\n"), std::string::npos) << err;
  EXPECT_NE(err.find("FATAL|"), std::string::npos) << err;
  // The tail of a full line: function, thread 0, empty module, then the empty category joined to
  // the text.
  EXPECT_NE(err.find("|Read|0||gone\n"), std::string::npos) << err;
  EXPECT_EQ(err.find("quiet"), std::string::npos) << err;
  // Covers both "loud info" and "loud warning", printed before and after the quiet scope.
  EXPECT_EQ(err.find("loud"), std::string::npos) << err;
}
