/*
 * Runs the VornFiberStatistics program on tractograms in several formats and compares its text
 * file with blocks built here, in the test process, by loading the same files and printing the
 * bundles. The expected text thus follows the library's readers and PrintSelf, and the fixed
 * numbers are few. TrkFile assembles TrackVis files byte by byte, so that byte order, voxel order
 * and damaged contents can be varied. Other tests cover refused inputs, the precision of the
 * length statistics over millions of streamlines and what reaches standard output.
 */
#include "../../RidedOvazurazor/test/vornFiberAppsTestHelpers.h"
#include "../../../FiberBundle/test/vornTckTestFile.h"

#include "vornTractogramStreamWriter.h"

#include <itkImageFileWriter.h>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyDataWriter.h>

using namespace vorn::testing;

namespace
{
  ProgramResult Statistics(const std::vector<std::string> &arguments)
  {
    return RunProgram(BuiltProgram("VornFiberStatistics"), arguments);
  }

  /** The block the app writes for one tractogram file. */
  std::string Block(const std::string &path)
  {
    std::ostringstream text;
    text << "File: " << path << "\n";
    // The bundle is read back from the file, so whatever writing does to coordinates or weights
    // affects the expected and the actual text alike.
    ReadTractogram(path)->PrintSelf(text, itk::Indent(2));
    text << std::string(73, '-') << "\n\n\n";
    return text.str();
  }
} // namespace

TEST(VornFiberStatistics, OneBlockPerTractogram)
{
  TemporaryDirectory folder;
  // With no arguments at all the program must fail.
  EXPECT_EQ(Statistics({}).exitCode, 1);

  const std::string a = folder.File("a.fib");
  const std::string empty = folder.File("empty.fib");
  WriteTractogram(MakeBundle({{{0, 0, 0}, {3, 4, 0}}, {{0, 0, 1}, {0, 0, 2}}}, {0.5f, 2}), a);
  WriteTractogram(vorn::FiberBundle::New(), empty);

  const ProgramResult run = Statistics({"-i", a, empty, "-o", folder.File("stats.txt")});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  const std::string text = ReadText(folder.File("stats.txt"));
  // Blocks follow in the order of the inputs, and an empty bundle still gets its own.
  EXPECT_EQ(text, Block(a) + Block(empty));
  EXPECT_NE(text.find("  Number of fibers: 2\n"), std::string::npos) << text;

  const ProgramResult unwritable = Statistics({"-i", a, "-o", folder.File("no/such/folder/stats.txt")});
  EXPECT_EQ(unwritable.exitCode, 1);
  EXPECT_NE(unwritable.err.find("no/such/folder/stats.txt"), std::string::npos) << unwritable.err;
}

TEST(VornFiberStatistics, TckFilesGiveTheBlockOfTheirBundleReadStreamlineByStreamline)
{
  TemporaryDirectory folder;
  using T = vorn::testing::TckFile;
  // Tracks of several lengths, an empty one and a one-point one.
  T tck;
  // A NaN triple ends a track and the Inf triple ends the file. The tracks hold 3, 0, 1 and 2
  // points; the empty one is dropped while the one-point track is kept, hence the 3 fibers
  // expected below.
  tck.triples = {{1, 2, 3}, {4, 5, 6}, {7, 8.5, 9}, {T::NaN, T::NaN, T::NaN}, {T::NaN, T::NaN, T::NaN},
                 {-3, 0.5, 2}, {T::NaN, T::NaN, T::NaN}, {10, -4, 1}, {11, -3.5, 1.25}, {T::NaN, T::NaN, T::NaN},
                 {T::Inf, T::Inf, T::Inf}};
  const std::string tracks = folder.File("tracks.tck");
  tck.Write(tracks);
  T empty;
  // A file that ends at once, without a single track.
  empty.triples = {{T::Inf, T::Inf, T::Inf}};
  const std::string none = folder.File("none.tck");
  empty.Write(none);

  const ProgramResult run = Statistics({"-i", tracks, none, "-o", folder.File("stats.txt")});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  // The block of the bundle the tck reader makes of the file.
  auto blockOfBundle = [](const std::string &path) {
    std::ostringstream text;
    text << "File: " << path << "\n";
    // Loading goes through IOUtil here, so the expected text comes from the reader that builds a
    // whole bundle.
    vorn::IOUtil::Load<vorn::FiberBundle>(path)->PrintSelf(text, itk::Indent(2));
    text << std::string(73, '-') << "\n\n\n";
    return text.str();
  };
  EXPECT_EQ(ReadText(folder.File("stats.txt")), blockOfBundle(tracks) + blockOfBundle(none));
  EXPECT_NE(ReadText(folder.File("stats.txt")).find("  Number of fibers: 3\n"), std::string::npos);
}

TEST(VornFiberStatistics, InputsThatAreNoTractogramsAreRefusedBeforeAnyIsRead)
{
  TemporaryDirectory folder;
  const std::string a = folder.File("a.fib");
  WriteTractogram(MakeBundle({{{0, 0, 0}, {3, 4, 0}}}), a);
  const std::string image = folder.File("fa.nii.gz");
  {
    auto fa = itk::Image<float, 3>::New();
    fa->SetRegions(itk::Size<3>{{4, 4, 4}});
    // Passing true zero-fills the pixels, so the image written has defined contents.
    fa->Allocate(true);
    auto writer = itk::ImageFileWriter<itk::Image<float, 3>>::New();
    writer->SetInput(fa);
    writer->SetFileName(image);
    writer->Update();
  }
  const std::string text = folder.File("notes.txt");
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // program runs.
  std::ofstream(text) << "no tractogram";

  const std::string out = folder.File("stats.txt");
  // The valid tractogram stands first in two cases and last in one, so a refusal must not depend
  // on where the bad input is listed.
  const struct
  {
    std::vector<std::string> inputs;
    std::string named;
  } cases[] = {{{image}, image}, {{a, image}, image}, {{text, a}, text}, {{a, folder.File("missing.trk")}, "missing.trk"}};
  for (const auto &c : cases)
  {
    SCOPED_TRACE(c.named);
    std::vector<std::string> arguments{"-i"};
    arguments.insert(arguments.end(), c.inputs.begin(), c.inputs.end());
    arguments.insert(arguments.end(), {"-o", out});
    const ProgramResult run = Statistics(arguments);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE((run.out + run.err).find(c.named), std::string::npos) << run.out << run.err;
    // Even with a valid first input no output may appear, and a file left by one case would fail
    // the following ones too.
    EXPECT_FALSE(std::filesystem::exists(out));
  }
  const ProgramResult refused = Statistics({"-i", image, "-o", out});
  EXPECT_NE((refused.out + refused.err).find("is not a tractogram: expected a .fib, .vtk, .trk, .tck or DICOM tractogram file"),
            std::string::npos)
    << refused.out << refused.err;
}

namespace
{
  /** A .trk file written byte by byte from the published layout: header, then
   *  per fiber the point count, x y z and `scalars` values per point, then
   *  `properties` values. */
  struct TrkFile
  {
    std::string voxelOrder = "RAS";
    // Row by row, with small off-diagonal terms and a negative x axis, so that a swapped or
    // ignored matrix changes the lengths or positions. The last element doubles as a marker: 0
    // there means that no matrix is recorded.
    float voxToRas[4][4] = {{-1.5f, 0.1f, 0, 40}, {0.05f, 2, 0, -30}, {0, 0, 2.5f, -12}, {0, 0, 0, 1}};
    float voxelSize[3] = {1.5f, 2, 2.5f};
    short scalars = 0;
    short properties = 0;
    bool bigEndian = false;
    std::vector<std::vector<std::array<float, 3>>> fibers;

    // Writes one value at a byte offset and grows the buffer when the value reaches past its end.
    // An offset of b.size() therefore appends, while one inside the header overwrites in place.
    template <typename T>
    void Put(std::string &bytes, std::size_t offset, T value) const
    {
      char raw[sizeof(T)];
      // Copying bytes avoids alignment trouble at arbitrary offsets. Reversing them gives
      // big-endian data on the premise that the host is little-endian.
      std::memcpy(raw, &value, sizeof(T));
      if (bigEndian)
        std::reverse(raw, raw + sizeof(T));
      if (bytes.size() < offset + sizeof(T))
        bytes.resize(offset + sizeof(T));
      std::memcpy(&bytes[offset], raw, sizeof(T));
    }

    std::string Bytes() const
    {
      // The header is zero-filled first, so fields not set below read as 0.
      std::string b(1000, '\0');
      // Six bytes, to include the terminating zero.
      std::memcpy(&b[0], "TRACK", 6);
      const short dim[3] = {30, 40, 20};
      for (int i = 0; i < 3; ++i)
      {
        Put<short>(b, 6 + 2 * i, dim[i]);
        Put<float>(b, 12 + 4 * i, voxelSize[i]);
      }
      Put<short>(b, 36, scalars);
      Put<short>(b, 238, properties);
      // Row-major floats: element [3][3] lands at 440 + 48 + 12 = 500.
      for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
          Put<float>(b, 440 + 16 * r + 4 * c, voxToRas[r][c]);
      // Copies the terminator as well, capped at four bytes: "RAS" fills all four.
      std::memcpy(&b[948], voxelOrder.c_str(), std::min<std::size_t>(4, voxelOrder.size() + 1));
      Put<int>(b, 988, static_cast<int>(fibers.size()));
      Put<int>(b, 992, 2);
      Put<int>(b, 996, 1000);
      // Scalars and properties get the running values 1.25, 2.25 and so on, which no two of them
      // share. A reader that took them for coordinates would produce other lengths.
      float junk = 0.25f;
      for (const auto &fiber : fibers)
      {
        // With 2 scalars and 3 properties a fiber of 3 points takes 4 bytes for the count and 3 *
        // 5 + 3 = 18 floats, 76 bytes in all.
        Put<int>(b, b.size(), static_cast<int>(fiber.size()));
        for (const auto &p : fiber)
        {
          for (float v : p)
            Put<float>(b, b.size(), v);
          for (int s = 0; s < scalars; ++s)
            Put<float>(b, b.size(), junk += 1);
        }
        for (int s = 0; s < properties; ++s)
          Put<float>(b, b.size(), junk += 1);
      }
      return b;
    }

    void Write(const std::string &path) const { std::ofstream(path, std::ios::binary) << Bytes(); }
  };

  /** The block of the bundle the TrackVis reader makes of the file (its
   *  refusal's text for a file it refuses). */
  std::string LoadedBlock(const std::string &path)
  {
    // A refusal returns the exception's description alone, without the "File:" line already in the
    // stream, so it can be compared directly with what the program prints on standard error. Other
    // exception types pass through and fail the test.
    std::ostringstream text;
    text << "File: " << path << "\n";
    try
    {
      vorn::IOUtil::Load<vorn::FiberBundle>(path)->PrintSelf(text, itk::Indent(2));
    }
    catch (const itk::ExceptionObject &e)
    {
      return e.GetDescription();
    }
    text << std::string(73, '-') << "\n\n\n";
    return text.str();
  }

  /** The text the app writes for the files, checked to be their loaded blocks. */
  std::string StatisticsMatchingTheLoadedBlocks(const TemporaryDirectory &folder, const std::vector<std::string> &paths)
  {
    // Files are listed and their blocks joined in one loop, which keeps the expected text in input
    // order.
    std::vector<std::string> arguments{"-i"};
    std::string expected;
    for (const std::string &path : paths)
    {
      arguments.push_back(path);
      expected += LoadedBlock(path);
    }
    arguments.insert(arguments.end(), {"-o", folder.File("stats.txt")});
    const ProgramResult run = Statistics(arguments);
    // EXPECT rather than ASSERT, because GoogleTest's fatal assertions need a function that
    // returns void. A failed run is therefore recorded and the comparison still goes on.
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    const std::string text = ReadText(folder.File("stats.txt"));
    EXPECT_EQ(text, expected);
    return text;
  }
} // namespace

TEST(VornFiberStatistics, TrkFilesGiveTheBlockOfTheirBundleReadFiberByFiber)
{
  TemporaryDirectory folder;
  TrkFile plain;
  // Fibers of 3, 1 and 2 points: 6 points in total, and the single-point fiber has length 0, which
  // gives the minimum checked at the end.
  plain.fibers = {{{1, 2, 3}, {4, 5, 6.5f}, {7, 8.5f, 9}}, {{12, 3, 4}}, {{20, 30, 10}, {21, 31, 12}}};
  TrkFile extras = plain; // scalars and properties are skipped
  extras.scalars = 2;
  extras.properties = 3;
  // Starts from extras, so byte swapping is also tried on the scalars and properties that have to
  // be skipped.
  TrkFile bigEndian = extras;
  bigEndian.bigEndian = true;
  bigEndian.voxelOrder = "LPS";
  TrkFile permuted = plain; // stored in a grid other than the matrix's
  permuted.voxelOrder = "PIR";
  TrkFile unrecorded = plain; // no matrix: world millimetres
  unrecorded.voxToRas[3][3] = 0;
  TrkFile empty = plain;
  empty.fibers.clear();
  const struct
  {
    const char *name;
    TrkFile file;
  } cases[] = {{"plain", plain},           {"scalars and properties", extras}, {"big-endian LPS", bigEndian},
               {"voxel order PIR", permuted}, {"no matrix", unrecorded},        {"no fibers", empty}};
  std::vector<std::string> paths;
  for (const auto &c : cases)
  {
    paths.push_back(folder.File(std::string(c.name) + ".trk"));
    c.file.Write(paths.back());
  }
  const std::string text = StatisticsMatchingTheLoadedBlocks(folder, paths);
  EXPECT_NE(text.find("  Number of fibers: 3\n  Min. fiber length: 0\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  Number of points: 6\n"), std::string::npos) << text;
}

TEST(VornFiberStatistics, TrkFilesTheReaderRefusesAreRefusedInItsWords)
{
  TemporaryDirectory folder;
  TrkFile good;
  good.fibers = {{{1, 2, 3}, {4, 5, 6}}, {{7, 8, 9}, {10, 11, 12}, {13, 14, 15}}};
  // The intact file takes 1000 + 4 + 24 + 4 + 36 = 1068 bytes. The damaged variants are either
  // edits of these bytes or changes to the structure before it is serialised.
  const std::string bytes = good.Bytes();
  TrkFile notFinite = good;
  notFinite.voxelSize[2] = std::numeric_limits<float>::infinity();
  std::string noPoints = bytes;
  const int zero = 0;
  // The offset passes the header, the first fiber's count and its two points of 12 bytes, which
  // makes 1028. It holds only while there are no scalars or properties.
  std::memcpy(&noPoints[1000 + 4 + 2 * 12], &zero, 4); // the second fiber's point count
  std::string headerSize = bytes;
  // Replaces the low byte of the little-endian 1000, so the field reads 3 * 256 + 7 = 775.
  headerSize[996] = 7;
  // Points that statistics cannot be made of: no lengths of NaN, no voxel
  // size of 0 taken as 1 mm.
  TrkFile notANumber = good;
  notANumber.fibers[1][1][0] = std::numeric_limits<float>::quiet_NaN();
  TrkFile huge = good;
  // Finite as a float, yet its square lies far beyond the float range.
  huge.fibers[0][0][2] = -1e38f;
  TrkFile noVoxelSize = good;
  noVoxelSize.voxelSize[1] = 0;
  // Cutting 5 bytes leaves 1063, which ends within the last point of the second fiber; fibers are
  // counted from 0, hence "fiber 1". The messages about points quote the coordinates as stored in
  // the file, not as transformed by the matrix.
  const struct
  {
    const char *name;
    std::string bytes;
    const char *reason;
  } cases[] = {{"cut inside a fiber", bytes.substr(0, bytes.size() - 5), "ends inside fiber 1"},
               {"cut inside the header", bytes.substr(0, 999), "fewer than the 1000-byte header"},
               {"header size", headerSize, "header size field"},
               {"fiber without points", noPoints, "with 0 points"},
               {"voxel size infinite", notFinite.Bytes(), "not finite"},
               {"a coordinate NaN", notANumber.Bytes(), "streamline 1 has the point (nan, 11, 12)"},
               {"a coordinate -1e38", huge.Bytes(), "streamline 0 has the point (1, 2, -1e+38)"},
               {"voxel size 0", noVoxelSize.Bytes(), "is not above 0 on every axis"}};
  const std::string out = folder.File("stats.txt");
  for (const auto &c : cases)
  {
    SCOPED_TRACE(c.name);
    const std::string path = folder.File("bad.trk");
    // The same path is rewritten for each case, and the stream closes here, before the program or
    // the loader opens it.
    std::ofstream(path, std::ios::binary) << c.bytes;
    const ProgramResult run = Statistics({"-i", path, "-o", out});
    EXPECT_EQ(run.exitCode, 1);
    const std::string refusal = LoadedBlock(path);
    EXPECT_NE(refusal.find(c.reason), std::string::npos) << refusal;
    EXPECT_NE(refusal.find(path), std::string::npos) << refusal;
    // Standard error must hold the loader's refusal and nothing else, so an additional log line
    // there fails the test.
    EXPECT_EQ(run.err, refusal + "\n");
    EXPECT_FALSE(std::filesystem::exists(out));
  }
}

TEST(VornFiberStatistics, VtkFilesGiveTheBlockOfTheirBundleWhicheverWayTheyAreRead)
{
  TemporaryDirectory folder;
  // Fibers of 3, 1, 2 and 4 points, the second without any length.
  const std::vector<Fiber> fibers = {{{1, 2, 3}, {4, 5, 6.5}, {7, 8.5, 9}}, {{12, 3, 4}}, {{20, 30, 10}, {21, 31, 12}},
                                     {{-5, 0, 2}, {-6, 1, 2}, {-7, 1, 3}, {-9, 2, 5}}};
  const std::vector<float> weights = {0.5f, -2, 3, 0.25f}; // a negative weight reads as 0
  std::vector<std::string> paths;
  // The toolkit's writers: read fiber by fiber.
  paths.push_back(folder.File("written.fib"));
  WriteTractogram(MakeBundle(fibers, weights), paths.back());
  paths.push_back(folder.File("made.vtk"));
  {
    // The stream writer takes each fiber as flat x y z floats with its point count and weight, and
    // gets the same fibers and weights as the bundle writer above.
    auto writer = vorn::TractogramStreamWriter::Create(paths.back(), nullptr);
    for (std::size_t f = 0; f < fibers.size(); ++f)
    {
      std::vector<float> xyz;
      for (const auto &p : fibers[f])
        xyz.insert(xyz.end(), {float(p[0]), float(p[1]), float(p[2])});
      writer->Append(xyz.data(), fibers[f].size(), weights[f]);
    }
    writer->Finish();
  }
  paths.push_back(folder.File("unweighted.fib"));
  {
    vorn::FiberBundleVtkWriter writer;
    writer.SetInput(MakeBundle(fibers));
    writer.SetOutputLocation(paths.back());
    // A file without stored weights has to load as well, and its block must follow whatever the
    // reader assumes for them.
    writer.SetOption("Save fiber weights", false);
    writer.Write();
  }
  // Read whole: ASCII, and fibers that share points (found only as they are read).
  paths.push_back(folder.File("ascii.fib"));
  {
    vorn::FiberBundleVtkWriter writer;
    writer.SetInput(MakeBundle(fibers, weights));
    writer.SetOutputLocation(paths.back());
    writer.SetOption("Save as binary file", false);
    writer.Write();
  }
  // Two lines over four points: 0 and 2 belong to both, so six point references meet only four
  // stored points.
  paths.push_back(folder.File("shared.fib"));
  {
    auto polyData = vtkSmartPointer<vtkPolyData>::New();
    auto points = vtkSmartPointer<vtkPoints>::New();
    for (const auto &p : std::vector<Point>{{0, 0, 0}, {1, 0, 0}, {1, 2, 0}, {1, 2, 3}})
      points->InsertNextPoint(p[0], p[1], p[2]);
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    for (const std::vector<vtkIdType> &ids : std::vector<std::vector<vtkIdType>>{{0, 1, 2}, {2, 3, 0}})
      lines->InsertNextCell(static_cast<vtkIdType>(ids.size()), ids.data());
    polyData->SetPoints(points);
    polyData->SetLines(lines);
    auto writer = vtkSmartPointer<vtkPolyDataWriter>::New();
    writer->SetInputData(polyData);
    writer->SetFileName(paths.back().c_str());
    // The older legacy layout puts each line's point count in front of its ids. Together with
    // binary data this leaves the sharing, not the encoding, as what sets this file apart.
    writer->SetFileVersion(vtkPolyDataWriter::VTK_LEGACY_READER_VERSION_4_2);
    writer->SetFileTypeToBinary();
    ASSERT_EQ(writer->Write(), 1);
  }
  paths.push_back(folder.File("empty.fib"));
  WriteTractogram(vorn::FiberBundle::New(), paths.back());

  // The weights read as 0, 0.25, 0.5 and 3 once sorted. The median printed is 0.5, the upper of
  // the two middle values, not their mean of 0.375.
  const std::string text = StatisticsMatchingTheLoadedBlocks(folder, paths);
  EXPECT_NE(text.find("  Min: 0\n  1% quantile: 0\n  5% quantile: 0\n  25% quantile: 0.25\n  Median: 0.5\n"),
            std::string::npos)
    << text;

  // A file cut short: refused as the VTK reader refuses it.
  const std::string whole = ReadText(paths[0]);
  const std::string cut = folder.File("cut.fib");
  // The first path must remain the binary file written above. Keeping 20 bytes from "LINES" on
  // preserves the points but loses nearly all of the connectivity.
  std::ofstream(cut, std::ios::binary) << whole.substr(0, whole.find("LINES") + 20);
  const ProgramResult refused = Statistics({"-i", cut, "-o", folder.File("cut.txt")});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(refused.err, LoadedBlock(cut) + "\n");
  EXPECT_NE(refused.err.find(cut), std::string::npos) << refused.err;
}

// Whole-brain counts: the mean and standard deviation of three million
// lengths, against the same statistics taken in double precision over the
// lengths the file holds. Both lie in [50, 100), where the six digits printed
// resolve 1e-6 of the value.
TEST(VornFiberStatistics, LengthStatisticsHoldAtMillionsOfStreamlines)
{
  TemporaryDirectory folder;
  const std::string path = folder.File("many.tck");
  constexpr std::size_t fibers = 3000000;
  // The "file" entry says that the data starts at byte 128. The header text takes 65 bytes and is
  // padded with zeros up to that offset, so it must not outgrow it.
  const std::string header = "mrtrix tracks\ndatatype: Float32LE\ncount: " + std::to_string(fibers) +
                             "\nfile: . 128\nEND\n";
  std::string bytes = header;
  bytes.resize(128, '\0');
  std::vector<float> data;
  // Nine floats per track, two points and the NaN triple, plus the closing Inf triple: 27,000,003
  // floats, about 108 MB. Reserving avoids repeated copies while they are added.
  data.reserve(9 * fibers + 3);
  std::vector<double> lengths(fibers);
  // A fixed seed and unsigned arithmetic, which wraps by definition, give the same lengths on
  // every run.
  std::uint32_t state = 12345;
  for (std::size_t i = 0; i < fibers; ++i)
  {
    state = state * 1664525u + 1013904223u;
    // The upper 24 bits scale to [0, 1) and then to [-5, 5).
    const double jitter = (state >> 8) / double(1u << 24) * 10.0 - 5.0;
    // Two points along x: the length is the float end point itself.
    const float end = static_cast<float>((i % 2 ? 135.0 : 15.0) + jitter);
    // Stores the rounded float, not the double it came from, so the reference describes what the
    // file really holds.
    lengths[i] = end;
    data.insert(data.end(), {0.0f, 1.0f, 2.0f, end, 1.0f, 2.0f, NAN, NAN, NAN});
  }
  data.insert(data.end(), {INFINITY, INFINITY, INFINITY});
  bytes.append(reinterpret_cast<const char *>(data.data()), data.size() * sizeof(float));
  std::ofstream(path, std::ios::binary) << bytes;

  double sum = 0;
  for (const double l : lengths)
    sum += l;
  const double mean = sum / fibers;
  double squares = 0;
  for (const double l : lengths)
    squares += (l - mean) * (l - mean);
  // Divides by one less than the count: the sample standard deviation.
  const double stdev = std::sqrt(squares / (fibers - 1));

  const ProgramResult run = Statistics({"-i", path, "-o", folder.File("stats.txt")});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  const std::string text = ReadText(folder.File("stats.txt"));
  auto value = [&text](const std::string &key) {
    // The key is searched with its two-space indent and colon, and the 4 added below skips those
    // four characters. A missing key is recorded as a failure and yields 0, so stod is not given
    // unrelated text.
    const auto at = text.find("  " + key + ": ");
    EXPECT_NE(at, std::string::npos) << key << " missing in\n" << text;
    return at == std::string::npos ? 0.0 : std::stod(text.substr(at + key.size() + 4));
  };
  EXPECT_EQ(value("Number of fibers"), double(fibers));
  // Six digits of a value near 75 are off by at most 0.00005, which fits into the tolerance of
  // about 0.000075; near 60 it is 0.00006.
  EXPECT_NEAR(value("Mean fiber length"), mean, 1e-6 * mean) << text;
  EXPECT_NEAR(value("STDEV fiber length"), stdev, 1e-6 * stdev) << text;
}

TEST(VornFiberStatistics, ReadersKeepTheirLinesOffStandardOutput)
{
  TemporaryDirectory folder;
  const vorn::FiberBundle::Pointer bundle = MakeBundle({{{0, 0, 0}, {3, 4, 0}}, {{0, 0, 1}, {0, 0, 2}}}, {1, 1});
  using T = vorn::testing::TckFile;
  T tck;
  tck.triples = {{1, 2, 3}, {4, 5, 6}, {T::NaN, T::NaN, T::NaN}, {T::Inf, T::Inf, T::Inf}};
  tck.Write(folder.File("a.tck"));
  TrkFile trk;
  trk.fibers = {{{1, 2, 3}, {4, 5, 6.5f}}};
  trk.Write(folder.File("a.trk"));
  WriteTractogram(bundle, folder.File("a.fib"));
  // One run per format, so each reader's output is examined by itself.
  for (const char *name : {"a.tck", "a.trk", "a.fib"})
  {
    const ProgramResult run = Statistics({"-i", folder.File(name), "-o", folder.File("stats.txt")});
    ASSERT_EQ(run.exitCode, 0) << name << run.err;
    // The app's own line names the bundle; nothing a reader logs (the tck header, "Loading ...") shows.
    EXPECT_NE(run.out.find("Writing statistics of bundle"), std::string::npos) << name;
    for (const char *chatter : {"Header", "mrtrix tracks", "Loading", "Reading"})
      EXPECT_EQ(run.out.find(chatter), std::string::npos) << name << ": " << chatter << " in\n" << run.out;
  }
}
