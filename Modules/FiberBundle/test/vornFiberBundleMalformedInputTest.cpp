// Damaged tractogram files that once crashed the reader: each is read or
// refused with the file named, never a crash.

#include "vornFiberBundle.h"
#include "vornIOUtil.h"
#include "vornTestTemporaryDirectory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace
{
  const char *const AsciiFib = "# vtk DataFile Version 4.2\nfibers\nASCII\nDATASET POLYDATA\n"
                               "POINTS 5 float\n0 0 0 1 0 0 2 0.5 0\n10 20 30 11 21 31\n"
                               "LINES 2 7\n3 0 1 2\n2 3 4\n";
} // namespace

TEST(FiberBundleMalformedInput, LegacyVtkLinesOfOtherWhiteSpaceAreBlankLines)
{
  // A line holding only a vertical tab or a form feed between the sections
  // left the layout check with a line of no fields, which it indexed.
  vorn::testing::TemporaryDirectory folder;
  for (const char *blank : {"\v", "\f", " \v\f "})
  {
    std::string text = AsciiFib;
    text.insert(text.find("LINES"), std::string(blank) + "\n");
    const std::string path = folder.File("fibers.fib");
    std::ofstream(path, std::ios::binary) << text;
    auto bundle = vorn::IOUtil::Load<vorn::FiberBundle>(path);
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->GetNumFibers(), 2u);
  }
}
