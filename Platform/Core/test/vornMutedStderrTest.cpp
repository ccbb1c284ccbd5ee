#include "vornMutedStdout.h"
#include "vornTestCaptureItkWarnings.h"

#include <gtest/gtest.h>

#include <itkOutputWindow.h>

#include <thread>

// ITK's messages are dropped on the muted thread only; what another thread
// says meanwhile, and what is said after, reaches the window set before.
TEST(MutedStderr, DropsItkMessagesOfTheMutedThreadOnly)
{
  const vorn::testing::ScopedWarnings warnings;
  {
    const vorn::MutedStderr muted;
    {
      const vorn::MutedStderr nested;
      itk::OutputWindowDisplayWarningText("muted, nested");
    }
    itk::OutputWindowDisplayErrorText("muted");
    std::thread other([] { itk::OutputWindowDisplayWarningText("other thread"); });
    other.join();
  }
  itk::OutputWindowDisplayWarningText("after");
  EXPECT_EQ(warnings.Texts(), (std::vector<std::string>{"other thread", "after"}));
}
