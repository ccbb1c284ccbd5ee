// What the VTK tractogram reader says of a file it refuses: one line naming
// the file and the reason, without VTK's source locations or object
// addresses, the bytes the file holds escaped; and points that are no place
// refused, naming their line.

#include "vornFiberBundle.h"
#include "vornIOUtil.h"
#include "vornTestTemporaryDirectory.h"
#include "vornVtkErrorObserver.h"

#include <gtest/gtest.h>
#include <vtkExecutive.h>
#include <vtkSmartPointer.h>
#include <vtkXMLPolyDataReader.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace
{
  const std::string Header = "# vtk DataFile Version 4.2\nfibers\nASCII\nDATASET POLYDATA\n";

  /** A binary legacy file of one line through the points, stored big-endian
   *  as the format has it. */
  std::string BinaryLine(const std::vector<float> &coordinates)
  {
    const std::size_t n = coordinates.size() / 3;
    std::string text = "# vtk DataFile Version 4.2\nfibers\nBINARY\nDATASET POLYDATA\nPOINTS " + std::to_string(n) +
                       " float\n";
    auto put = [&text](std::uint32_t bits) {
      for (int shift = 24; shift >= 0; shift -= 8)
        text += static_cast<char>((bits >> shift) & 0xff);
    };
    for (const float value : coordinates)
    {
      std::uint32_t bits;
      std::memcpy(&bits, &value, 4);
      put(bits);
    }
    text += "\nLINES 1 " + std::to_string(n + 1) + "\n";
    put(static_cast<std::uint32_t>(n));
    for (std::uint32_t i = 0; i < n; ++i)
      put(i);
    return text + "\n";
  }

  /** A VTK XML file of one line of two points, with the given arrays. */
  std::string XmlLine(const std::string &arrays)
  {
    return "<?xml version=\"1.0\"?>\n<VTKFile type=\"PolyData\" version=\"0.1\" byte_order=\"LittleEndian\">\n"
           "<PolyData><Piece NumberOfPoints=\"2\" NumberOfVerts=\"0\" NumberOfLines=\"1\" NumberOfStrips=\"0\" "
           "NumberOfPolys=\"0\">\n<Points><DataArray type=\"Float32\" NumberOfComponents=\"3\" format=\"ascii\">0 0 0 "
           "1 1 1</DataArray></Points>\n" +
           arrays +
           "\n<Lines><DataArray type=\"Int64\" Name=\"connectivity\" format=\"ascii\">0 1</DataArray><DataArray "
           "type=\"Int64\" Name=\"offsets\" format=\"ascii\">2</DataArray></Lines>\n</Piece></PolyData>\n</VTKFile>\n";
  }

  /** The refusal's text and what reached the process's standard error. */
  std::pair<std::string, std::string> Refusal(const std::string &path)
  {
    std::fflush(stderr);
    const int saved = dup(2);
    std::FILE *capture = std::tmpfile();
    dup2(fileno(capture), 2);
    std::string text = "(read)";
    try
    {
      vorn::IOUtil::Load(path);
    }
    catch (const itk::ExceptionObject &e)
    {
      text = e.GetDescription();
    }
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::string err;
    std::rewind(capture);
    for (int c; (c = std::fgetc(capture)) != EOF;)
      err += static_cast<char>(c);
    std::fclose(capture);
    return {text, err};
  }
} // namespace

TEST(FiberBundleVtkReaderRefusal, OneLineNamingTheFileWithTheFilesBytesEscaped)
{
  struct Case
  {
    const char *name;
    std::string text;
    const char *reason;
  };
  const std::string points = "POINTS 3 float\n0 0 0 1 1 1 2 2 2\nLINES 1 4\n3 0 1 2\n";
  const Case cases[] = {
    {"keyword with control bytes", Header + points + "GARBAGE\x01\x1b[31m\xff end\n",
     "Unrecognized keyword: garbage\\x01\\x1b[31m\\xff"},
    {"XML not well-formed",
     "<?xml version=\"1.0\"?>\n<VTKFile type=\"PolyData\" version=\"0.1\"><PolyData><Piece NumberOfPoints=\"2\" "
     "NumberOfLines=\"1\"><Points><DataArray type=\"Float32\" NumberOfComponents=\"3\" format=\"ascii\">0 0 0 1 1 "
     "\x01\x02 1</DataArray></Points></Piece></PolyData>\n",
     "Error parsing XML"},
    {"cell array without a name", XmlLine("<CellData><DataArray type=\"Float32\" format=\"ascii\">1</DataArray></CellData>"),
     "its CellData array 0 (piece 0) has no Name"},
    {"point array of an empty name",
     XmlLine("<PointData><DataArray type=\"Float32\" Name=\"\" format=\"ascii\">1 2</DataArray></PointData>"),
     "its PointData array 0 (piece 0) has no Name"},
    {"NaN point", BinaryLine({0, 0, 0, 1, std::nanf(""), 1, 2, 2, 2}), "streamline 0 has the point (1, nan, 1)"},
    {"infinite point", BinaryLine({0, 0, 0, 1, 1, -HUGE_VALF}), "streamline 0 has the point (1, 1, -inf)"},
    {"too few values", Header + "POINTS 3 float\n0 0 0 1 1\n", ""},
    {"huge point in the second line", Header + "POINTS 4 float\n0 0 0 1 1 1 2 2 2 -1e38 3 3\nLINES 2 6\n2 0 1\n2 2 3\n",
     "streamline 1 has the point (-1e+38, 3, 3)"},
  };
  vorn::testing::TemporaryDirectory folder;
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.name);
    const std::string path = folder.File("fibers.fib");
    std::ofstream(path, std::ios::binary) << c.text;
    const auto [text, err] = Refusal(path);
    EXPECT_NE(text.find("'" + path + "'"), std::string::npos) << text;
    EXPECT_NE(text.find(c.reason), std::string::npos) << text;
    EXPECT_EQ(text.find('\n'), std::string::npos) << text;
    EXPECT_EQ(text.find(".cxx"), std::string::npos) << text;
    EXPECT_EQ(text.find("(0x"), std::string::npos) << text;
    for (const char c : text)
      EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7f) << text;
    // Nothing printed by VTK on its own (its source lines, its colours);
    // what the toolkit's log shows there is its own.
    EXPECT_EQ(err.find(".cxx"), std::string::npos) << err;
    EXPECT_EQ(err.find('\x1b'), std::string::npos) << err;
  }
}

TEST(FiberBundleVtkReaderRefusal, APipelineStepThatFailsWithoutAReasonIsNamedNotPrinted)
{
  // VTK's reader itself, without the toolkit's checks before it: the
  // pipeline reports the failed step with a print of its request object.
  vorn::testing::TemporaryDirectory folder;
  const std::string path = folder.File("fibers.vtp");
  std::ofstream(path) << XmlLine("<CellData><DataArray type=\"Float32\" format=\"ascii\">1</DataArray></CellData>");
  auto errors = vtkSmartPointer<vorn::VtkErrorObserver>::New();
  auto reader = vtkSmartPointer<vtkXMLPolyDataReader>::New();
  reader->AddObserver(vtkCommand::ErrorEvent, errors);
  reader->GetExecutive()->AddObserver(vtkCommand::ErrorEvent, errors);
  reader->SetFileName(path.c_str());
  reader->Update();
  ASSERT_TRUE(errors->HasError());
  ASSERT_NE(errors->GetMessage().find("Debug: Off"), std::string::npos) << "VTK's report changed: " << errors->GetMessage();
  EXPECT_EQ(errors->GetReason(), "vtkXMLPolyDataReader failed in its REQUEST_INFORMATION step without giving a reason");
}
