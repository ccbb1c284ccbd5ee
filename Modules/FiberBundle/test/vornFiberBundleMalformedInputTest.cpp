// Damaged tractogram files that once crashed the reader: each is read or
// refused with the file named, never a crash.

#include "vornFiberBundle.h"
#include "vornIOUtil.h"
#include "vornTestTemporaryDirectory.h"

#include <gtest/gtest.h>
#include <vtkPolyData.h>
#include <vtkPolyDataReader.h>
#include <vtkSmartPointer.h>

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

TEST(FiberBundleMalformedInput, LegacyVtkSectionsAreWordsWhereverLinesBreak)
{
  // VTK reads the keywords, names and counts after the title as words,
  // whatever white space parts them: a line end turned into a vertical tab
  // or a blank left the layout check reading a line it did not know, and a
  // damaged cell list after it reached VTK, which crashed on it. Such a file
  // reads as VTK's own reader reads it; damaged, it is refused.
  struct Join
  {
    const char *name, *from, *to;
  };
  const Join joins[] = {{"polydata and points (vertical tab)", "POLYDATA\n", "POLYDATA\v"},
                        {"ascii and dataset (blank)", "ASCII\n", "ASCII "},
                        {"points and their values (tab)", "float\n", "float\t"},
                        {"lines and their cells (form feed)", "LINES 2 7\n", "LINES\f2 7 "}};
  vorn::testing::TemporaryDirectory folder;
  for (const Join &join : joins)
  {
    SCOPED_TRACE(join.name);
    std::string text = AsciiFib;
    text.replace(text.find(join.from), std::string(join.from).size(), join.to);
    const std::string path = folder.File("joined.fib");
    std::ofstream(path, std::ios::binary) << text;
    auto control = vtkSmartPointer<vtkPolyDataReader>::New();
    control->SetFileName(path.c_str());
    control->Update();
    ASSERT_EQ(control->GetOutput()->GetNumberOfLines(), 2);
    auto bundle = vorn::IOUtil::Load<vorn::FiberBundle>(path);
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->GetNumFibers(), 2u);
    EXPECT_EQ(bundle->GetNumberOfPoints(), control->GetOutput()->GetNumberOfPoints());

    // A cell value damaged after the joined lines.
    text.replace(text.rfind("2 3 4"), 5, "2 3$4");
    const std::string damaged = folder.File("damaged.fib");
    std::ofstream(damaged, std::ios::binary) << text;
    std::string error = "no exception";
    try
    {
      vorn::IOUtil::Load(damaged);
    }
    catch (const itk::ExceptionObject &e)
    {
      error = e.GetDescription();
    }
    EXPECT_NE(error.find(damaged), std::string::npos) << error;
    EXPECT_NE(error.find("'3$4' where an integer is declared"), std::string::npos) << error;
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
  // A '>' in an attribute value of an array's tag is XML, but VTK's reader
  // takes the inline data to begin there and crashed on the rest of the tag.
  std::string early = std::string(xml).replace(xml.find("NumberOfComponents=\"4294967296\""), 31,
                                                "NumberOfComponents=\"4\"");
  early.replace(early.find("FIBER_COLORS"), 12, "FIBER>COLORS");
  early.replace(early.find("NumberOfPoints=\"2\""), 18, "NumberOfPoints=\"1\"");
  const Case cases[] = {{"legacy", legacy.c_str(), "names the type"},
                        {"components", xml.c_str(), "NumberOfComponents"},
                        {"points", manyPoints.c_str(), "more than its"},
                        {"tag", early.c_str(), "array \"FIBER>COLORS\" holds '>' in an attribute value of its tag"}};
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
