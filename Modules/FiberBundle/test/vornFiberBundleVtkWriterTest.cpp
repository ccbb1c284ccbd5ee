// The VTK tractogram reader and writer: round trips over the writer's
// options, hand-written legacy and XML files, written files parsed here
// without VTK, refusals, the RAS option and the caller's locale.

#include "vornFiberBundleTestHelpers.h"
#include "vornFiberBundleVtkReader.h"
#include "vornFiberBundleVtkWriter.h"
#include "vornImage.h"
#include "vornTestTemporaryDirectory.h"
#include "vornTractogramIOTestHelpers.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>
#include <vtkCellData.h>
#include <vtkFloatArray.h>
#include <vtkPolyDataWriter.h>
#include <vtkUnsignedCharArray.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

namespace fs = std::filesystem;
using namespace vorn::testing;
using vorn::FiberBundle;

namespace
{
  // The two fibers differ in length, 3 and 2 points, so a mix-up of counts or offsets shows. The
  // coordinates are whole numbers or 0.5, which binary floating point holds exactly, so parsed
  // files can be compared with == as well as within a tolerance.
  const std::vector<Fiber> Streamlines = {{{0, 0, 0}, {1, 0, 0}, {2, 0.5, 0}}, {{10, 20, 30}, {11, 21, 31}}};

  // One reader and one writer serve as prototypes for the whole suite, and the helpers clone them
  // for each call, so options set in one call do not carry over into the next. GoogleTest builds a
  // new fixture object per test, which gives each test its own folder.
  class VtkIO : public ::testing::Test
  {
  protected:
    // Registered in their constructors, as the module activator will create them.
    static void SetUpTestSuite()
    {
      s_Reader = std::make_unique<vorn::FiberBundleVtkReader>();
      s_Writer = std::make_unique<vorn::FiberBundleVtkWriter>();
    }
    static void TearDownTestSuite()
    {
      // Releasing the prototypes here destroys them at the end of the suite and not during static
      // destruction at program exit.
      s_Reader.reset();
      s_Writer.reset();
    }

    // The size check does not stop the function, but at(0) throws on an empty result. The returned
    // smart pointer takes its own reference before the local vector is destroyed, and it is null
    // if the object read is no FiberBundle.
    FiberBundle::Pointer Read(const std::string &path, bool ras = false)
    {
      std::unique_ptr<vorn::FiberBundleVtkReader> reader(s_Reader->Clone());
      reader->SetOption("Use RAS space", ras);
      reader->SetInput(path);
      const auto data = reader->Read();
      EXPECT_EQ(data.size(), 1u);
      return dynamic_cast<FiberBundle *>(data.at(0).GetPointer());
    }

    // Callers should go on with the returned path and not the one they passed: a name without an
    // extension, such as "out0", is expected back with ".fib".
    std::string Write(const FiberBundle *bundle,
                      const std::string &path,
                      bool binary = true,
                      bool xml = false,
                      bool colors = true,
                      bool weights = true)
    {
      std::unique_ptr<vorn::FiberBundleVtkWriter> writer(s_Writer->Clone());
      writer->SetOption("Save as binary file", binary);
      writer->SetOption("Save as xml file (vtp style)", xml);
      writer->SetOption("Save color information", colors);
      writer->SetOption("Save fiber weights", weights);
      writer->SetInput(bundle);
      writer->SetOutputLocation(path);
      writer->Write();
      return writer->GetOutputLocation();
    }

    /** Reading path fails naming the file and the reason. */
    void ExpectRefused(const std::string &path, const std::string &reason)
    {
      // Only vorn::Exception is caught, so an exception of an unrelated type leaves the helper and
      // fails the test. The checks are non-fatal, which lets the loops calling this go on to their
      // next case.
      try
      {
        Read(path);
        ADD_FAILURE() << "no exception";
      }
      catch (const vorn::Exception &e)
      {
        const std::string description = e.GetDescription();
        EXPECT_NE(description.find(path), std::string::npos) << description;
        EXPECT_NE(description.find(reason), std::string::npos) << description;
      }
    }

    /** Two fibers with weights 0.5 and -2 and one colour (10, 20, 30, 40). */
    static FiberBundle::Pointer Bundle()
    {
      auto bundle = MakeBundle(Streamlines);
      // The negative weight tells the formats apart when read back: legacy files give 0 for it and
      // XML files give -2.
      bundle->SetFiberWeight(0, 0.5f);
      bundle->SetFiberWeight(1, -2.f);
      bundle->SetFiberColors(10, 20, 30, 40);
      return bundle;
    }

    static std::unique_ptr<vorn::FiberBundleVtkReader> s_Reader;
    static std::unique_ptr<vorn::FiberBundleVtkWriter> s_Writer;
    TemporaryDirectory m_Folder;
  };
  std::unique_ptr<vorn::FiberBundleVtkReader> VtkIO::s_Reader;
  std::unique_ptr<vorn::FiberBundleVtkWriter> VtkIO::s_Writer;

  // A fatal assertion in a helper returns from the helper only, so the caller carries on after a
  // mismatch. The size checks come first because the loops index both lists with the same i and j.
  void ExpectPoints(const FiberBundle *bundle, const std::vector<Fiber> &expected)
  {
    const auto fibers = FibersOf(bundle);
    ASSERT_EQ(fibers.size(), expected.size());
    for (std::size_t i = 0; i < fibers.size(); ++i)
    {
      ASSERT_EQ(fibers[i].size(), expected[i].size());
      for (std::size_t j = 0; j < fibers[i].size(); ++j)
        for (int k = 0; k < 3; ++k)
          EXPECT_FLOAT_EQ(fibers[i][j][k], expected[i][j][k]) << "fiber " << i << " point " << j;
    }
  }

  // Copying the stream buffer keeps blanks and newlines, which >> would drop; the tests compute
  // byte offsets from this string. A file that cannot be opened gives an empty string.
  std::string Text(const std::string &path)
  {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  /** The points of a legacy ASCII poly-data file in the 4.2 layout, read
   *  without VTK: "POINTS n type" with 3n numbers, "LINES n size" with n
   *  cells of "count ids...". */
  std::vector<Fiber> ParseLegacyAscii(const std::string &path)
  {
    std::istringstream in(Text(path));
    // A new stream takes the global C++ locale. The classic one makes "0.5" parse with a point,
    // and a "0,5" in the file would then not pass as the same number.
    in.imbue(std::locale::classic());
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "# vtk DataFile Version 4.2");
    std::vector<Point> points;
    std::vector<Fiber> fibers;
    std::string word;
    // Words other than the two keywords fall through, which skips the titles, attribute arrays and
    // their values. POINTS has to come before LINES in the file, since the cells are turned into
    // coordinates as they are read.
    while (in >> word)
      if (word == "POINTS")
      {
        std::size_t n;
        in >> n >> word;
        points.resize(n);
        for (Point &p : points)
          in >> p[0] >> p[1] >> p[2];
      }
      else if (word == "LINES")
      {
        // The size is read only to step over it. For the two fibers it is 7: two counts and five
        // ids.
        std::size_t n, size;
        in >> n >> size;
        for (std::size_t i = 0; i < n; ++i)
        {
          std::size_t count, id;
          in >> count;
          Fiber fiber;
          // The comma expression reads the next id and then yields it, so "3 0 1 2" appends points
          // 0, 1 and 2. An id outside the list makes at() throw instead of reading past the end.
          for (std::size_t j = 0; j < count; ++j)
            fiber.push_back(points.at((in >> id, id)));
          fibers.push_back(fiber);
        }
      }
    return fibers;
  }

  /** The points of an ASCII .vtp file, read with tinyxml2. */
  std::vector<Point> ParseVtpPoints(const std::string &path)
  {
    tinyxml2::XMLDocument document;
    EXPECT_EQ(document.LoadFile(path.c_str()), tinyxml2::XML_SUCCESS);
    // The path leads to the first array of the first piece, so the file needs each of these
    // elements, and points in further pieces would not be returned.
    const auto *array = document.FirstChildElement("VTKFile")
                          ->FirstChildElement("PolyData")
                          ->FirstChildElement("Piece")
                          ->FirstChildElement("Points")
                          ->FirstChildElement("DataArray");
    EXPECT_STREQ(array->Attribute("format"), "ascii");
    std::istringstream in(array->GetText());
    in.imbue(std::locale::classic());
    std::vector<Point> points;
    Point p;
    // The loop ends when the text runs out. A trailing group of fewer than three numbers is not
    // added, so it shows up as a missing point.
    while (in >> p[0] >> p[1] >> p[2])
      points.push_back(p);
    return points;
  }

  const char *const Legacy42 = R"(# vtk DataFile Version 4.2
fibers
ASCII
DATASET POLYDATA
POINTS 5 float
0 0 0 1 0 0 2 0.5 0
10 20 30 11 21 31
LINES 2 7
3 0 1 2
2 3 4
CELL_DATA 2
FIELD FieldData 1
FIBER_WEIGHTS 1 2 float
0.5 -2
POINT_DATA 5
FIELD FieldData 1
FIBER_COLORS 4 5 unsigned_char
10 20 30 40 10 20 30 40 10 20 30 40 10 20 30 40 10 20 30 40
)";

  const char *const Legacy51 = R"(# vtk DataFile Version 5.1
fibers
ASCII
DATASET POLYDATA
POINTS 5 float
0 0 0 1 0 0 2 0.5 0
10 20 30 11 21 31
LINES 3 5
OFFSETS vtktypeint64
0 3 5
CONNECTIVITY vtktypeint64
0 1 2 3 4
CELL_DATA 2
FIELD FieldData 1
FIBER_WEIGHTS 1 2 float
0.5 -2
POINT_DATA 5
FIELD FieldData 1
FIBER_COLORS 4 5 unsigned_char
10 20 30 40 10 20 30 40 10 20 30 40 10 20 30 40 10 20 30 40
)";

  // The same data again as XML. Here the offsets hold only the end of each fiber, so "3 5" has one
  // value per line and no leading 0.
  const char *const Vtp = R"(<?xml version="1.0"?>
<VTKFile type="PolyData" version="1.0" byte_order="LittleEndian" header_type="UInt64">
  <PolyData>
    <Piece NumberOfPoints="5" NumberOfVerts="0" NumberOfLines="2" NumberOfStrips="0" NumberOfPolys="0">
      <PointData>
        <DataArray type="UInt8" Name="FIBER_COLORS" NumberOfComponents="4" format="ascii">
          10 20 30 40 10 20 30 40 10 20 30 40 10 20 30 40 10 20 30 40
        </DataArray>
      </PointData>
      <CellData>
        <DataArray type="Float32" Name="FIBER_WEIGHTS" format="ascii">0.5 -2</DataArray>
      </CellData>
      <Points>
        <DataArray type="Float32" NumberOfComponents="3" format="ascii">0 0 0 1 0 0 2 0.5 0 10 20 30 11 21 31</DataArray>
      </Points>
      <Lines>
        <DataArray type="Int64" Name="connectivity" format="ascii">0 1 2 3 4</DataArray>
        <DataArray type="Int64" Name="offsets" format="ascii">3 5</DataArray>
      </Lines>
    </Piece>
  </PolyData>
</VTKFile>
)";

  // Only the first point's colour is looked at. With given false, the bundle must still have a
  // colour array, but its first tuple must differ from (10, 20, 30, 40).
  void ExpectColor(const FiberBundle *bundle, bool given)
  {
    const unsigned char *rgba = bundle->GetFiberColors()->GetPointer(0);
    const bool isGiven = rgba[0] == 10 && rgba[1] == 20 && rgba[2] == 30 && rgba[3] == 40;
    EXPECT_EQ(isGiven, given);
  }
} // namespace

TEST_F(VtkIO, RoundTripOverTheWriterOptions)
{
  struct Case
  {
    bool binary, xml, colors, weights;
  };
  // The first four rows cover each pairing of binary and XML with both arrays saved; the last two
  // leave both arrays out, once in binary legacy and once in ASCII XML.
  const Case cases[] = {{true, false, true, true},
                        {false, false, true, true},
                        {true, true, true, true},
                        {false, true, true, true},
                        {true, false, false, false},
                        {false, true, false, false}};
  // The counter lives outside the lambda, so file names go on counting if the lambda runs more
  // than once.
  int n = 0;
  // Held in a lambda so that the same checks can run inside ExpectLocaleKept. Where that returns
  // false, they are run directly under the current locale instead.
  auto roundTrips = [&] {
    for (const Case &c : cases)
    {
      SCOPED_TRACE(::testing::Message() << "binary " << c.binary << " xml " << c.xml << " colors " << c.colors
                                        << " weights " << c.weights);
      // Built anew for each case, because the write is checked below for its effect on the
      // bundle's arrays.
      auto bundle = Bundle();
      const std::string path = Write(bundle, m_Folder.File("out" + std::to_string(n++)), c.binary, c.xml, c.colors, c.weights);
      EXPECT_EQ(fs::path(path).extension(), ".fib");
      // The writer's effect on the bundle: its own arrays stay or come back.
      EXPECT_EQ(bundle->GetFiberPolyData()->GetCellData()->GetArray("FIBER_WEIGHTS") != nullptr, c.weights);

      auto read = Read(path);
      ExpectPoints(read, Streamlines);
      EXPECT_FLOAT_EQ(read->GetFiberWeight(0), c.weights ? 0.5f : 1.f);
      // Three outcomes for the stored -2: 1 when weights were not saved, the same default as for
      // the first fiber, -2 from XML, and 0 from legacy files.
      EXPECT_FLOAT_EQ(read->GetFiberWeight(1), !c.weights ? 1.f : c.xml ? -2.f : 0.f) << "clamped on legacy only";
      ExpectColor(read, c.colors);

      // The round trip alone could not show an error that writer and reader share, such as both
      // using a decimal comma. The parser here does not go through VTK, so it sees what the file
      // really holds.
      if (!c.binary && !c.xml)
      {
        EXPECT_EQ(ParseLegacyAscii(path), Streamlines);
      }
      if (!c.binary && c.xml)
      {
        // Two points are enough to pin the order: index 4 is the last point of the second fiber,
        // and index 2 holds the only fractional coordinate, 0.5.
        const std::vector<Point> points = ParseVtpPoints(path);
        ASSERT_EQ(points.size(), 5u);
        EXPECT_EQ(points[4], Streamlines[1][1]);
        EXPECT_EQ(points[2], Streamlines[0][2]);
      }
      if (c.binary && c.xml)
      {
        EXPECT_NE(Text(path).find("format=\"binary\""), std::string::npos) << "inline, not appended";
      }
    }
  };
  // Under a decimal-comma locale where the machine has one: numbers must still be "C" numbers.
  if (!ExpectLocaleKept(roundTrips, "round trips"))
    roundTrips();
}

TEST_F(VtkIO, HandWrittenLegacyAndXmlFilesAreRead)
{
  struct Case
  {
    const char *name;
    const char *text;
    float secondWeight;
  };
  // Both "v51.fib" and "xml.fib" end in .fib but hold different formats, so the reader cannot go
  // by the extension.
  const Case cases[] = {{"v42.vtk", Legacy42, 0.f}, {"v51.fib", Legacy51, 0.f}, {"xml.fib", Vtp, -2.f}};
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.name);
    // A new capture per case, so the count below covers this file alone.
    CapturingLogBackend log;
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before it is read.
    std::ofstream(m_Folder.File(c.name)) << c.text;
    auto bundle = Read(m_Folder.File(c.name));
    ExpectPoints(bundle, Streamlines);
    EXPECT_FLOAT_EQ(bundle->GetFiberWeight(0), 0.5f);
    EXPECT_FLOAT_EQ(bundle->GetFiberWeight(1), c.secondWeight);
    // Clamping the one negative weight is logged once. In the XML case the -2 is kept, so no such
    // record may appear.
    EXPECT_EQ(CountRecords(log, vorn::Error, "Fiber weight<0 detected! Setting value to 0."),
              c.secondWeight < 0 ? 0u : 1u);
    ExpectColor(bundle, true);
    EXPECT_FALSE(bundle->IsRAS());
  }
}

TEST_F(VtkIO, RasSpaceIsFlippedOnReadAndBackOnWrite)
{
  std::ofstream(m_Folder.File("ras.vtk")) << Legacy42;
  auto bundle = Read(m_Folder.File("ras.vtk"), true);
  EXPECT_TRUE(bundle->IsRAS());
  // The flip negates x and y and leaves z. The first point of the second fiber shows this, having
  // three nonzero coordinates; the first fiber starts at the origin, where a flip would not show.
  EXPECT_EQ(FibersOf(bundle)[1][0], (Point{-10, -20, 30}));

  // Written as ASCII so that the file can be parsed without the reader, whose own flip could hide
  // a missing one in the writer.
  const std::string path = Write(bundle, m_Folder.File("back.vtk"), false);
  EXPECT_EQ(ParseLegacyAscii(path)[1][0], (Point{10, 20, 30}));
  EXPECT_EQ(FibersOf(bundle)[1][0], (Point{-10, -20, 30})) << "the bundle keeps its points";
}

TEST_F(VtkIO, BadFilesAndColorArraysAreRefused)
{
  CapturingLogBackend log;
  std::ofstream(m_Folder.File("grid.vtk"))
    << "# vtk DataFile Version 4.2\ngrid\nASCII\nDATASET UNSTRUCTURED_GRID\nPOINTS 0 float\nCELLS 0 0\nCELL_TYPES 0\n";
  // The file has a valid legacy header but holds another dataset type. Both the legacy and the XML
  // attempt have to give up, each leaving one log record, before the exception is thrown.
  try
  {
    Read(m_Folder.File("grid.vtk"));
    FAIL() << "no exception";
  }
  catch (const vorn::Exception &e)
  {
    const std::string text = e.GetDescription();
    EXPECT_NE(text.find("Selected file is no vtk readable fiber format (binary or ascii vtk or vtp file)."),
              std::string::npos);
    EXPECT_NE(text.find(m_Folder.File("grid.vtk")), std::string::npos);
  }
  EXPECT_EQ(CountRecords(log, vorn::Info, "File is not VTK format."), 1u);
  EXPECT_EQ(CountRecords(log, vorn::Info, "File is not VTP format."), 1u);

  // Colours of five components, or fewer tuples than points, are skipped.
  std::string fiveComponents = Legacy42;
  // The search text is 16 characters long. Swapping 4 x 5 for 5 x 4 keeps the number of values at
  // 20, so the file still reads as a whole and only the shape of the array is unsuitable: five
  // components, and four tuples for five points.
  fiveComponents.replace(fiveComponents.find("FIBER_COLORS 4 5"), 16, "FIBER_COLORS 5 4");
  std::ofstream(m_Folder.File("five.vtk")) << fiveComponents;
  // Drops the records of the refused grid file, so that the count below belongs to the colour
  // array.
  log.Clear();
  auto bundle = Read(m_Folder.File("five.vtk"));
  ExpectPoints(bundle, Streamlines);
  ExpectColor(bundle, false);
  EXPECT_GE(CountRecords(log, vorn::Warn, "FIBER_COLORS array skipped"), 1u);
}

TEST_F(VtkIO, CutShortOrInconsistentBinaryLegacyFilesAreRefused)
{
  // A binary file in each cell layout: 4.2 as the writer writes it ("LINES n
  // size" of count-and-ids cells), 5.1 as VTK writes by default (offsets and
  // connectivity arrays).
  const std::string v42 = Write(Bundle(), m_Folder.File("v42.fib"));
  const std::string v51 = m_Folder.File("v51.fib");
  {
    auto polyData = vtkSmartPointer<vtkPolyData>::New();
    // The bundle is a temporary that is gone after this statement; the deep copy gives the writer
    // data of its own.
    polyData->DeepCopy(Bundle()->GetFiberPolyData());
    auto writer = vtkSmartPointer<vtkPolyDataWriter>::New();
    writer->SetInputData(polyData);
    writer->SetFileName(v51.c_str());
    writer->SetFileType(VTK_BINARY);
    ASSERT_EQ(writer->Write(), 1);
  }
  // Shows that the uncut file reads, so the refusals below can be put down to the cuts.
  ExpectPoints(Read(v51), Streamlines);

  // Where to cut: inside the data after a keyword line, or just after that line.
  struct Cut
  {
    const char *name;
    const char *keyword;
    std::ptrdiff_t intoData; // bytes after the keyword line; -1 cuts one byte before the end of the data
  };
  // Most of the odd byte counts stop in the middle of a value. Offsets and ids of the 5.1 layout
  // take 8 bytes, so 9 leaves one offset and a byte, and 17 two ids and a byte. Seven bytes of
  // colour leave one tuple of four and three bytes of the next. A count of 0 keeps the keyword
  // line and nothing after it.
  const Cut cuts[] = {
    {"inside the points", "POINTS", 13},
    {"after the LINES line", "LINES", 0},
    {"inside the cells", "LINES", 10},
    {"inside the offsets", "OFFSETS", 9},
    {"inside the connectivity", "CONNECTIVITY", 17},
    {"inside the weights", "FIBER_WEIGHTS", 5},
    {"inside the colours", "FIBER_COLORS", 7},
    {"last data byte missing", "", -1},
  };
  for (const std::string &path : {v42, v51})
  {
    const std::string full = Text(path);
    for (const Cut &cut : cuts)
    {
      std::size_t at = full.size() - 2; // the file ends with the last data byte and a newline
      if (cut.intoData >= 0)
      {
        // The newline in front and the blank behind make the keyword match only as a whole word at
        // the start of a line.
        const std::size_t keyword = full.find(std::string("\n") + cut.keyword + " ");
        if (keyword == std::string::npos)
          continue; // a section of the other layout
        // The position found is that of the newline before the keyword, so the search starts one
        // further on to find the end of the keyword's own line. Adding 1 then gives the first data
        // byte.
        at = full.find('\n', keyword + 1) + 1 + cut.intoData;
      }
      SCOPED_TRACE(::testing::Message() << path << ": " << cut.name);
      // At least one data byte has to be missing. Cutting only the final newline would leave the
      // data complete and prove nothing.
      ASSERT_LT(at, full.size() - 1);
      const std::string cutPath = m_Folder.File("cut.fib");
      std::ofstream(cutPath, std::ios::binary) << full.substr(0, at);
      ExpectRefused(cutPath, "the file ends inside");
    }
  }

  // Whole files whose cell counts do not fit what they declare, or name points that do not exist.
  const std::string full = Text(v42);
  // First byte of the cell list. Its values are big-endian and 4 bytes wide: bytes 0 to 3 hold the
  // first fiber's count 3, and bytes 4 to 7 its first id 0.
  const std::size_t cells = full.find('\n', full.find("\nLINES ") + 1) + 1;
  struct Patch
  {
    const char *name;
    std::size_t offset;
    unsigned char byte;
    const char *reason;
  };
  // Each patch changes one byte and leaves the file's length alone. Byte 3 is the low byte of the
  // count, so 3 becomes 200, far beyond the seven values listed. 0xff in byte 0 sets the sign bit
  // and turns 3 into -16777213. Byte 7 turns id 0 into 5, one past the last valid id 4.
  const Patch patches[] = {
    {"first cell runs past the list", cells + 3, 200, "holds 1 with the last one cut short"},
    {"negative point count", cells, 0xff, "cell of -"},
    {"point id past the points", cells + 7, 5, "refers to point 5 of 5"},
  };
  for (const Patch &patch : patches)
  {
    SCOPED_TRACE(patch.name);
    // Starts from the unpatched bytes each time, so the patches do not add up.
    std::string bytes = full;
    bytes[patch.offset] = static_cast<char>(patch.byte);
    const std::string patchedPath = m_Folder.File("patched.fib");
    std::ofstream(patchedPath, std::ios::binary) << bytes;
    ExpectRefused(patchedPath, patch.reason);
  }
}

// A streamline of 20 000 points: its ids run over the blocks the check reads
// them in. The file reads whole in both cell layouts, and one id past the
// points or negative, beyond the first block, is named as the first bad one.
TEST_F(VtkIO, PointIdsOfALongStreamlineAreCheckedAcrossTheBlocksTheyAreReadIn)
{
  constexpr std::size_t count = 20000;
  Fiber line;
  for (std::size_t i = 0; i < count; ++i)
    line.push_back({0.1f * i, 0, 0});
  const std::vector<Fiber> lines{line};
  const std::string v42 = Write(MakeBundle(lines), m_Folder.File("long42.fib"));
  const std::string v51 = m_Folder.File("long51.fib");
  {
    auto polyData = vtkSmartPointer<vtkPolyData>::New();
    polyData->DeepCopy(MakeBundle(lines)->GetFiberPolyData());
    auto writer = vtkSmartPointer<vtkPolyDataWriter>::New();
    writer->SetInputData(polyData);
    writer->SetFileName(v51.c_str());
    writer->SetFileType(VTK_BINARY);
    ASSERT_EQ(writer->Write(), 1);
  }
  // Describes where the ids lie, so that one loop can patch both layouts. In 4.2 the list starts
  // with the fiber's count, 4 bytes to skip, and ids are 4 bytes wide; in 5.1 the connectivity
  // holds nothing but ids of 8 bytes.
  struct Layout
  {
    std::string path;
    std::string section; // the line before the ids
    std::size_t skip;    // bytes before the first id
    std::size_t width;   // bytes an id
  };
  const std::string full42 = Text(v42), full51 = Text(v51);
  // 20001 is the count followed by 20000 ids. These two assertions also guard the offset computed
  // below, which would be meaningless if the section line were not found.
  ASSERT_NE(full42.find("\nLINES 1 20001\n"), std::string::npos);
  ASSERT_NE(full51.find("\nCONNECTIVITY vtktypeint64\n"), std::string::npos);
  for (const Layout &layout : {Layout{v42, "\nLINES 1 20001\n", 4, 4}, Layout{v51, "\nCONNECTIVITY vtktypeint64\n", 0, 8}})
  {
    SCOPED_TRACE(layout.path);
    // The untouched file has to read first; otherwise a refusal below might have nothing to do
    // with the changed id.
    ExpectPoints(Read(layout.path), lines);
    const std::string full = Text(layout.path);
    const std::size_t ids = full.find(layout.section) + layout.section.size() + layout.skip;
    struct Bad
    {
      std::size_t index;
      bool negative;
      const char *reason;
    };
    for (const Bad &bad : {Bad{17000, false, "refers to point 20000 of 20000"},
                           Bad{19999, true, "refers to point -1 of 20000"}})
    {
      std::string bytes = full;
      // Big-endian: the id's last byte carries 20000's low byte; -1 is all ones.
      std::string id(layout.width, bad.negative ? '\xff' : '\0');
      if (!bad.negative)
      {
        // 20000 is 0x4E20, so the last two bytes become 0x4E and 0x20 and those before them stay
        // zero. It is the smallest id that is out of range for 20000 points.
        id[layout.width - 2] = static_cast<char>(20000 >> 8);
        id[layout.width - 1] = static_cast<char>(20000 & 0xff);
      }
      // A later bad id too: the first one is named.
      bytes.replace(ids + layout.width * bad.index, layout.width, id);
      // Applies to index 17000 only. The last id then becomes -1 as well, and the expected message
      // about point 20000 shows that the earlier one is reported. Index 19999 is itself the last
      // id.
      if (bad.index + 1 < count)
        bytes.replace(ids + layout.width * (count - 1), layout.width, std::string(layout.width, '\xff'));
      const std::string path = m_Folder.File("bad.fib");
      std::ofstream(path, std::ios::binary) << bytes;
      ExpectRefused(path, bad.reason);
    }
  }
}

TEST_F(VtkIO, AsciiLegacyFilesWhoseCountsDoNotFitAreRefusedBeforeVtkReadsThem)
{
  // One edit of a hand-written file each: VTK would reserve memory for the
  // declared counts, or read cells naming points that do not exist.
  struct Edit
  {
    const char *name;
    const char *layout;
    const char *from;
    // A std::string, unlike its neighbours, because one replacement contains a NUL byte, at which
    // a plain character pointer would end.
    std::string to;
    const char *reason;
  };
  // Each reason names the point where the count and the content part. With "30 11 21 31" cut to
  // "30", only 12 of the 15 coordinates are left and the next word, LINES, stands where the 13th
  // should be. An offset of 6 points past the five ids. The NUL row passes its length, 8,
  // explicitly, and the message shows that byte as '?'.
  const Edit edits[] = {
    {"a billion points", Legacy42, "POINTS 5 float", "POINTS 1000000000 float", "ends inside its POINTS section"},
    {"points cut short", Legacy42, "10 20 30 11 21 31\n", "10 20 30\n", "holds the value 'LINES'"},
    {"cell list too long", Legacy42, "LINES 2 7", "LINES 2 700000000", "ends inside its LINES section"},
    {"point id past the points", Legacy42, "2 3 4", "2 3 9", "refers to point 9 of 5"},
    {"cell value not a number", Legacy42, "3 0 1 2", "3 0 x 2", "holds the value 'x'"},
    // VTK stops its number at the byte and loses its way in the cell list.
    {"a NUL byte ending a cell value", Legacy42, "3 0 1 2", std::string("3 0 1\0 2", 8), "holds the value '1?'"},
    // VTK reads a word beginning with a keyword as the keyword, then the next words as its counts.
    {"a keyword run into its count", Legacy42, "LINES 2 7", "LINES!2 7", "holds the word 'LINES!2'"},
    {"a value longer than any number written", Legacy42, "10 20 30", "10 20 30." + std::string(70, '0') + "x",
     "holds the value '30.000"},
    {"weights too many", Legacy42, "FIBER_WEIGHTS 1 2 float", "FIBER_WEIGHTS 1 2000000000 float",
     "ends inside its FIBER_WEIGHTS section"},
    {"connectivity too long", Legacy51, "LINES 3 5", "LINES 3 500000000", "ends its offsets at 5 of 500000000"},
    {"offset past the connectivity", Legacy51, "0 3 5\n", "0 3 6\n", "holds the offset 6"},
  };
  for (const Edit &edit : edits)
  {
    SCOPED_TRACE(edit.name);
    std::string text = edit.layout;
    // Only the first match is replaced, so the search text must occur first at the place meant:
    // "10 20 30" also begins the colour values, but the points come earlier.
    const std::size_t at = text.find(edit.from);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, std::string(edit.from).size(), edit.to);
    const std::string path = m_Folder.File("edited.fib");
    // Binary mode writes the edited text byte for byte, with the NUL included.
    std::ofstream(path, std::ios::binary) << text;
    ExpectRefused(path, edit.reason);
  }
}

TEST_F(VtkIO, FailedWritesThrowAndLeaveNoFile)
{
  CapturingLogBackend log;
  try
  {
    // The folder "missing" does not exist, and the check after the catch shows that the writer
    // does not create it.
    Write(Bundle(), m_Folder.File("missing/bundle"));
    FAIL() << "no exception";
  }
  catch (const vorn::Exception &e)
  {
    EXPECT_NE(std::string(e.GetDescription()).find("Stream not good."), std::string::npos);
  }
  EXPECT_FALSE(fs::exists(m_Folder.File("missing")));
  EXPECT_THROW(Write(Bundle(), ""), vorn::Exception) << "no output location";
  EXPECT_EQ(CountRecords(log, vorn::Info, "VTK Fiber bundle written to"), 0u);

  // A failed write keeps an older file at the location, and leaves nothing else in the folder.
  const std::string older = m_Folder.File("older.fib");
  std::ofstream(older) << "older contents";
  {
    std::unique_ptr<vorn::FiberBundleVtkWriter> writer(s_Writer->Clone());
    // An image is no fiber bundle, which makes the write fail although the location is valid and
    // already holds a file.
    auto notABundle = vorn::Image::New();
    writer->SetInput(notABundle);
    writer->SetOutputLocation(older);
    EXPECT_THROW(writer->Write(), vorn::Exception);
  }
  EXPECT_EQ(Text(older), "older contents");
  // The iterator leaves out the dot entries, so a distance of 1 means that the older file is alone
  // and no temporary file was left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(m_Folder.Path()), fs::directory_iterator()), 1);
  // A successful write replaces it.
  Write(Bundle(), older, false);
  ExpectPoints(Read(older), Streamlines);

  // Both callbacks are calls that fail, so this covers the locale on the error paths. The && skips
  // the second when the first reports that it could not run.
  const bool ran =
    ExpectLocaleKept([&] { Write(Bundle(), m_Folder.File("missing/bundle")); }, "failed write") &&
    ExpectLocaleKept([&] { Read(m_Folder.File("missing.fib")); }, "failed read");
  // The skip comes last, so the checks above it have been made even without such a locale.
  if (!ran)
    GTEST_SKIP() << "no decimal-comma locale installed";
}
