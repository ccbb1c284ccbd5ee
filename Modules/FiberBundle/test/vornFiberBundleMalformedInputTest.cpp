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

TEST(FiberBundleMalformedInput, CountsAndTypesVtkWouldTrustAreRefused)
{
  // A points type VTK does not know (a line end turned into a control
  // character) made VTK's legacy reader fail inside its string reading; an
  // XML array of 2^32 components made its XML reader parse for minutes.
  struct Case
  {
    const char *name, *text, *reason;
  };
  const std::string legacy = std::string(AsciiFib).replace(std::string(AsciiFib).find("float\n"), 6, "float\x0e");
  const std::string xml = "<?xml version=\"1.0\"?>\n<VTKFile type=\"PolyData\" version=\"0.1\">\n<PolyData>\n"
                          "<Piece NumberOfPoints=\"2\" NumberOfLines=\"1\">\n<PointData>\n"
                          "<DataArray type=\"UInt8\" Name=\"FIBER_COLORS\" NumberOfComponents=\"4294967296\" "
                          "format=\"ascii\">1 2 3 4</DataArray>\n</PointData>\n</Piece>\n</PolyData>\n</VTKFile>\n";
  const std::string manyPoints = std::string(xml).replace(xml.find("NumberOfComponents=\"4294967296\""), 31,
                                                          "NumberOfComponents=\"4\"")
                                   .replace(xml.find("NumberOfPoints=\"2\""), 18, "NumberOfPoints=\"2000000000\"");
  const Case cases[] = {{"legacy", legacy.c_str(), "names the type"},
                        {"components", xml.c_str(), "NumberOfComponents"},
                        {"points", manyPoints.c_str(), "more than its"}};
  vorn::testing::TemporaryDirectory folder;
  for (const Case &c : cases)
  {
    const std::string path = folder.File(std::string(c.name) + ".fib");
    std::ofstream(path, std::ios::binary) << c.text;
    std::string text;
    try
    {
      vorn::IOUtil::Load(path);
    }
    catch (const itk::ExceptionObject &e)
    {
      text = e.GetDescription();
    }
    EXPECT_NE(text.find(path), std::string::npos) << c.name << ": " << text;
    EXPECT_NE(text.find(c.reason), std::string::npos) << c.name << ": " << text;
  }
}
