// VTK XML poly data tractograms read as the format defines them: every layout
// VTK's own writer makes is read to the same fibers, and an array that holds
// another number of values than its piece declares is refused in one line
// naming the file, the array and the reason.

#include "vornFiberBundle.h"
#include "vornIOUtil.h"
#include "vornTestTemporaryDirectory.h"

#include <gtest/gtest.h>
#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkFloatArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkXMLPolyDataWriter.h>

#include <array>
#include <fstream>
#include <string>
#include <vector>

namespace
{
  using Fiber = std::vector<std::array<double, 3>>;

  // Goes through the poly data's cells in order and copies the coordinates out as doubles, so
  // whole bundles can be compared with == and without VTK objects.
  std::vector<Fiber> FibersOf(vorn::FiberBundle *bundle)
  {
    std::vector<Fiber> fibers;
    vtkPolyData *polyData = bundle->GetFiberPolyData();
    for (vtkIdType i = 0; i < polyData->GetNumberOfCells(); ++i)
    {
      Fiber fiber;
      // VTK hands out an internal cell object that the next GetCell call overwrites, so its points
      // are copied before the loop moves on.
      vtkCell *cell = polyData->GetCell(i);
      for (vtkIdType j = 0; j < cell->GetNumberOfPoints(); ++j)
      {
        std::array<double, 3> p;
        cell->GetPoints()->GetPoint(j, p.data());
        fiber.push_back(p);
      }
      fibers.push_back(fiber);
    }
    return fibers;
  }

  /** Two lines of 3 and 2 points, with a weight per line. */
  vtkSmartPointer<vtkPolyData> TwoLines()
  {
    // The insertion order gives the points ids 0 to 4, which the two cells below refer to. Values
    // such as 1.5 and 6.25 are exact in single precision, so they come back equal after a round
    // trip.
    auto points = vtkSmartPointer<vtkPoints>::New();
    for (const auto &p : std::vector<std::array<double, 3>>{{0, 0, 0}, {1.5, 2, 3}, {4, 5, 6.25}, {7, 8, 9}, {10, 11, 12}})
      points->InsertNextPoint(p.data());
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType first[] = {0, 1, 2}, second[] = {3, 4};
    lines->InsertNextCell(3, first);
    lines->InsertNextCell(2, second);
    // One value per line, in the order of the cells, since the array is attached to the cell data.
    auto weights = vtkSmartPointer<vtkFloatArray>::New();
    weights->SetName("FIBER_WEIGHTS");
    weights->InsertNextValue(0.5f);
    weights->InsertNextValue(2.0f);
    auto polyData = vtkSmartPointer<vtkPolyData>::New();
    polyData->SetPoints(points);
    polyData->SetLines(lines);
    polyData->GetCellData()->AddArray(weights);
    return polyData;
  }

  // Has to stay in step with both TwoLines() and the text in AsciiFile(), which spell out the same
  // coordinates.
  const std::vector<Fiber> TwoLinesFibers = {{{0, 0, 0}, {1.5, 2, 3}, {4, 5, 6.25}}, {{7, 8, 9}, {10, 11, 12}}};

  /** A file of the two lines in ASCII, as the toolkit writes them. */
  std::string AsciiFile()
  {
    // The piece declares 5 points and 2 lines, which calls for 15 coordinates, 2 weights and 2
    // offsets. The last offset, 5, in turn sets the number of connectivity values. The tests break
    // one of these relations at a time by replacing exact substrings, so the wording here matters
    // to them.
    return "<?xml version=\"1.0\"?>\n"
           "<VTKFile type=\"PolyData\" version=\"0.1\" byte_order=\"LittleEndian\">\n"
           "  <PolyData>\n"
           "    <Piece NumberOfPoints=\"5\" NumberOfVerts=\"0\" NumberOfLines=\"2\" NumberOfStrips=\"0\" "
           "NumberOfPolys=\"0\">\n"
           "      <CellData>\n"
           "        <DataArray type=\"Float32\" Name=\"FIBER_WEIGHTS\" format=\"ascii\">0.5 2</DataArray>\n"
           "      </CellData>\n"
           "      <Points>\n"
           "        <DataArray type=\"Float32\" Name=\"Points\" NumberOfComponents=\"3\" format=\"ascii\">\n"
           "          0 0 0 1.5 2 3 4 5 6.25\n"
           "          7 8 9 10 11 12\n"
           "        </DataArray>\n"
           "      </Points>\n"
           "      <Lines>\n"
           "        <DataArray type=\"Int64\" Name=\"connectivity\" format=\"ascii\">0 1 2 3 4</DataArray>\n"
           "        <DataArray type=\"Int64\" Name=\"offsets\" format=\"ascii\">3 5</DataArray>\n"
           "      </Lines>\n"
           "    </Piece>\n"
           "  </PolyData>\n"
           "</VTKFile>\n";
  }

  // Takes the text by value, so calls can be nested to make several edits. Only the first match is
  // replaced. A search text that is not found fails the test but returns the text unchanged, as
  // replacing at npos would throw.
  std::string Replaced(std::string text, const std::string &from, const std::string &to)
  {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
  }

  vorn::FiberBundle::Pointer Load(const std::string &path)
  {
    return vorn::IOUtil::Load<vorn::FiberBundle>(path);
  }
} // namespace

TEST(FiberBundleVtkXml, EveryLayoutOfVtksWriterIsReadToTheSameFibers)
{
  vorn::testing::TemporaryDirectory folder;
  struct Layout
  {
    const char *name;
    int mode; // 0 ascii, 1 binary, 2 appended
    bool compressed;
    bool header64;
    bool encodeAppended;
  };
  // The encodeAppended flag matters only for mode 2; the inline modes leave it false.
  const Layout layouts[] = {{"ascii", 0, false, false, false},
                            {"binary", 1, false, false, false},
                            {"binary compressed", 1, true, false, false},
                            {"binary, 64-bit headers", 1, false, true, false},
                            {"appended raw", 2, false, false, false},
                            {"appended raw compressed, 64-bit headers", 2, true, true, false},
                            {"appended base64", 2, false, false, true},
                            {"appended base64 compressed", 2, true, false, true}};
  for (const Layout &l : layouts)
  {
    SCOPED_TRACE(l.name);
    const std::string path = folder.File("lines.fib");
    auto writer = vtkSmartPointer<vtkXMLPolyDataWriter>::New();
    writer->SetInputData(TwoLines());
    writer->SetFileName(path.c_str());
    writer->SetDataMode(l.mode);
    // VTK's XML writer compresses unless told otherwise, so the plain layouts have to switch it
    // off.
    if (!l.compressed)
      writer->SetCompressorTypeToNone();
    if (l.header64)
      writer->SetHeaderTypeToUInt64();
    // Set in each case because VTK encodes appended data as base64 by default; the raw layouts
    // need it turned off.
    writer->SetEncodeAppendedData(l.encodeAppended);
    ASSERT_EQ(writer->Write(), 1);
    const vorn::FiberBundle::Pointer bundle = Load(path);
    EXPECT_EQ(FibersOf(bundle), TwoLinesFibers);
    EXPECT_EQ(bundle->GetFiberWeight(1), 2.0f);
  }

  // Values as the format separates them: any white space, across lines.
  const std::string spaced = folder.File("spaced.fib");
  // Mixes tabs, a carriage return, repeated blanks and line breaks between the numbers, while the
  // values and their count stay the same.
  std::ofstream(spaced) << Replaced(Replaced(AsciiFile(), "0 1 2 3 4", "0\t1\r\n2   3\n4"), "3 5", "\n 3\n 5 \n");
  EXPECT_EQ(FibersOf(Load(spaced)), TwoLinesFibers);
}

TEST(FiberBundleVtkXml, ArraysThatHoldOtherCountsThanDeclaredAreRefused)
{
  vorn::testing::TemporaryDirectory folder;
  struct Case
  {
    const char *name;
    std::string text;
    const char *reason;
  };
  const std::string ascii = AsciiFile();
  // The connectivity and offsets arrays named into each other.
  std::string swapped = Replaced(ascii, "Name=\"connectivity\"", "Name=\"@\"");
  // The swap goes through the placeholder "@". Renaming connectivity straight to offsets would
  // leave two arrays of that name, and the next replacement, taking the first match, would change
  // the wrong one back.
  swapped = Replaced(swapped, "Name=\"offsets\"", "Name=\"connectivity\"");
  swapped = Replaced(swapped, "Name=\"@\"", "Name=\"offsets\"");
  // A blank in "1.5" makes two numbers of one, so 16 values meet a demand for 15. After the name
  // swap, "offsets" holds the five ids where two lines call for two values. For the falling
  // offsets the ids are cut to three, which agrees with the last offset 3, so the order is the
  // only thing left to object to.
  const Case cases[] = {
    {"a blank inside a point coordinate", Replaced(ascii, "1.5 2 3", "1. 5 2 3"),
     "its Points array \"Points\" holds 16 values, but its 5 points of 3 components (piece 0) call for 15"},
    {"a point value missing", Replaced(ascii, "10 11 12", "10 11"), "holds 14 values"},
    {"a blank inside a weight", Replaced(ascii, ">0.5 2<", ">0. 5 2<"),
     "its CellData array \"FIBER_WEIGHTS\" holds 3 values, but its 2 cells of 1 components (piece 0) call for 2"},
    {"connectivity and offsets named into each other", swapped,
     "its Lines array \"offsets\" holds 5 values, but its 2 Lines cells (piece 0) call for 2"},
    {"an offset split", Replaced(ascii, ">3 5<", ">3 5 0<"), "its Lines array \"offsets\" holds 3 values"},
    {"a connectivity value more", Replaced(ascii, ">0 1 2 3 4<", ">0 1 2 3 4 4<"),
     "its Lines array \"connectivity\" holds 6 values, but its offsets call for 5"},
    {"offsets that fall", Replaced(Replaced(ascii, ">3 5<", ">5 3<"), ">0 1 2 3 4<", ">0 1 2<"),
     "\"offsets\" falls from 5 to 3"},
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.name);
    const std::string path = folder.File("bad.fib");
    std::ofstream(path) << c.text;
    try
    {
      Load(path);
      ADD_FAILURE() << "read";
    }
    catch (const itk::ExceptionObject &e)
    {
      const std::string message = e.GetDescription();
      EXPECT_NE(message.find("'" + path + "'"), std::string::npos) << message;
      EXPECT_NE(message.find(c.reason), std::string::npos) << message;
      // The message has to stay on one line, so that it can be shown or logged as a single entry.
      EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    }
  }

  // The binary layouts: the byte count of a block's header against the declared count.
  const std::string path = folder.File("binary.fib");
  auto writer = vtkSmartPointer<vtkXMLPolyDataWriter>::New();
  auto lines = TwoLines();
  writer->SetInputData(lines);
  writer->SetFileName(path.c_str());
  writer->SetDataMode(1);
  ASSERT_EQ(writer->Write(), 1);
  std::string text;
  {
    // The scope closes the input stream before the same path is opened for writing. Binary mode on
    // both sides keeps the other bytes as VTK wrote them.
    std::ifstream in(path, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Only the declaration changes: 4 points call for 12 values, while the data block still holds
  // the 15 values of five points.
  std::ofstream(path, std::ios::binary) << Replaced(text, "NumberOfPoints=\"5\"", "NumberOfPoints=\"4\"");
  try
  {
    Load(path);
    ADD_FAILURE() << "read";
  }
  catch (const itk::ExceptionObject &e)
  {
    EXPECT_NE(std::string(e.GetDescription()).find("its Points array \"Points\" holds 15 values"), std::string::npos)
      << e.GetDescription();
  }
}
