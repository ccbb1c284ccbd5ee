// The MRtrix tck reader on files built from the published layout: data
// types, separators and end marker, coordinates, extensions and refusals.

#include "vornFiberBundleTckReader.h"
#include "vornFiberBundleTestHelpers.h"
#include "vornTckStreamReader.h"
#include "vornTckTestFile.h"
#include "vornTestTemporaryDirectory.h"
#include "vornTractogramIOTestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <random>

using namespace vorn::testing;
using vorn::FiberBundle;

namespace
{
  class TckReader : public ::testing::Test
  {
  protected:
    static void SetUpTestSuite() { s_Reader = std::make_unique<vorn::FiberBundleTckReader>(); }
    static void TearDownTestSuite() { s_Reader.reset(); }

    std::vector<vorn::BaseData::Pointer> Read(const std::string &path)
    {
      std::unique_ptr<vorn::FiberBundleTckReader> reader(s_Reader->Clone());
      reader->SetInput(path);
      return reader->Read();
    }

    std::vector<Fiber> ReadFibers(const TckFile &tck, const std::string &name = "tracts.tck")
    {
      tck.Write(m_Folder.File(name));
      const auto data = Read(m_Folder.File(name));
      EXPECT_EQ(data.size(), 1u) << name;
      auto *bundle = data.empty() ? nullptr : dynamic_cast<FiberBundle *>(data[0].GetPointer());
      return bundle ? FibersOf(bundle) : std::vector<Fiber>{};
    }

    TemporaryDirectory m_Folder;
    static std::unique_ptr<vorn::FiberBundleTckReader> s_Reader;
  };
  std::unique_ptr<vorn::FiberBundleTckReader> TckReader::s_Reader;

  const std::vector<Fiber> TwoTracksInWorld = {{{-1, -2, 3}, {-4, -5, 6}}, {{-7, -8, 9}}};
} // namespace

TEST_F(TckReader, EveryDataTypeGivesTheSameTracksWithXAndYNegated)
{
  for (const std::string type : {"Float32LE", "Float32BE", "Float64LE", "Float64BE", "Float32", "Float64"})
  {
    TckFile tck = TckFile::TwoTracks();
    tck.dataType = type;
    EXPECT_EQ(ReadFibers(tck), TwoTracksInWorld) << type;
  }
}

TEST_F(TckReader, SeparatorsAndEndMarker)
{
  using T = TckFile;
  struct Case
  {
    const char *what;
    std::vector<T::Triple> triples;
    std::vector<Fiber> fibers;
  };
  const T::Triple close = {T::NaN, T::NaN, T::NaN}, end = {T::Inf, T::Inf, T::Inf};
  const std::vector<Case> cases = {
    {"double NaN leaves no empty fiber", {{1, 2, 3}, close, close, {4, 5, 6}, close, end}, {{{-1, -2, 3}}, {{-4, -5, 6}}}},
    {"what follows the end marker is not read",
     {{1, 2, 3}, close, end, {7, 8, 9}, {T::NaN, 0, 0}},
     {{{-1, -2, 3}}}},
    {"a negative infinity ends the data too", {{1, 2, 3}, close, {-T::Inf, T::Inf, -T::Inf}}, {{{-1, -2, 3}}}},
  };
  for (const Case &c : cases)
  {
    TckFile tck;
    tck.triples = c.triples;
    CapturingLogBackend log;
    EXPECT_EQ(ReadFibers(tck), c.fibers) << c.what;
    EXPECT_EQ(CountRecords(log, vorn::LogLevel::Warn), 0u) << c.what;
  }
}

TEST_F(TckReader, ALargeFileReadsEveryTrack)
{
  // Some megabytes of points, past the size from which the reader's arrays
  // are laid out for huge pages.
  TckFile tck;
  const int tracks = 2000, points = 100;
  for (int t = 0; t < tracks; ++t)
  {
    for (int k = 0; k < points; ++k)
      tck.triples.push_back({double(t), double(k), 0.5 * k});
    tck.triples.push_back({TckFile::NaN, TckFile::NaN, TckFile::NaN});
  }
  tck.triples.push_back({TckFile::Inf, TckFile::Inf, TckFile::Inf});

  CapturingLogBackend log;
  const std::vector<Fiber> fibers = ReadFibers(tck);
  ASSERT_EQ(fibers.size(), std::size_t(tracks));
  for (int t : {0, 1, tracks - 1})
  {
    ASSERT_EQ(fibers[t].size(), std::size_t(points)) << "track " << t;
    EXPECT_EQ(fibers[t].front(), (Point{-double(t), -0.0, 0}));
    EXPECT_EQ(fibers[t].back(), (Point{-double(t), -double(points - 1), 0.5 * (points - 1)}));
  }
  EXPECT_EQ(CountRecords(log, vorn::LogLevel::Warn), 0u);
}

TEST_F(TckReader, NativeFloatsAreReadAsEveryOtherTypeIsPointByPoint)
{
  // Little-endian floats are decoded in parts on several threads, the other
  // types one triple at a time: both must give the same tracks from an
  // irregular file of several read blocks, with empty tracks and an end
  // marker in the middle of a block with data after it; and both refuse a
  // damaged point far into the file, naming the same track.
  std::mt19937 random(5);
  std::uniform_int_distribution<int> length(0, 60);
  std::uniform_real_distribution<double> coordinate(-100, 100);
  TckFile tck;
  while (tck.triples.size() < 250000)
  {
    const int points = length(random);
    for (int k = 0; k < points; ++k)
      tck.triples.push_back({coordinate(random), coordinate(random), coordinate(random)});
    tck.triples.push_back({TckFile::NaN, TckFile::NaN, TckFile::NaN});
  }
  tck.triples.insert(tck.triples.begin() + 200001, {1, 2, 3});
  tck.triples.insert(tck.triples.begin() + 200002, {TckFile::NaN, TckFile::NaN, TckFile::NaN});
  tck.triples.insert(tck.triples.begin() + 200003, {TckFile::Inf, TckFile::Inf, TckFile::Inf});

  std::vector<std::vector<Fiber>> read;
  std::vector<std::size_t> warnings;
  for (const std::string type : {"Float32LE", "Float32BE"})
  {
    tck.dataType = type;
    CapturingLogBackend log;
    read.push_back(ReadFibers(tck, type + ".tck"));
    warnings.push_back(CountRecords(log, vorn::LogLevel::Warn));
  }
  ASSERT_GT(read[0].size(), 6000u);
  EXPECT_EQ(read[0], read[1]);
  EXPECT_EQ(warnings[0], 0u);
  EXPECT_EQ(warnings[1], 0u);

  tck.triples[150000] = {1, TckFile::NaN, 2};
  const auto tracksBefore = std::count_if(tck.triples.begin(), tck.triples.begin() + 150000,
                                          [](const TckFile::Triple &t) { return std::isnan(t[0]); });
  std::vector<std::string> refusals;
  for (const std::string type : {"Float32LE", "Float32BE"})
  {
    tck.dataType = type;
    tck.Write(m_Folder.File("damaged.tck"));
    try
    {
      Read(m_Folder.File("damaged.tck"));
      ADD_FAILURE() << type << ": the damaged point was read";
    }
    catch (const vorn::Exception &e)
    {
      refusals.push_back(e.GetDescription());
    }
  }
  ASSERT_EQ(refusals.size(), 2u);
  EXPECT_EQ(refusals[0], refusals[1]);
  EXPECT_NE(refusals[0].find("streamline " + std::to_string(tracksBefore) + " has the point (1, nan, 2)"),
            std::string::npos)
    << refusals[0];
}

TEST_F(TckReader, ACountThatMatchesIsRead)
{
  TckFile tck = TckFile::TwoTracks();
  for (const std::string count : {"0000000002", "2"})
  {
    tck.extraHeader = "count: " + count + "\n";
    CapturingLogBackend log;
    EXPECT_EQ(ReadFibers(tck), TwoTracksInWorld) << count;
    EXPECT_EQ(CountRecords(log, vorn::LogLevel::Warn), 0u) << count;
  }
}

// Writers that stop early leave the count they set out to write (nibabel's
// matlab_nan.tck: "count: 615000" over one streamline of 108 points). With the
// end marker the data are whole: every track is read, as nibabel reads them,
// and the count is warned about once.
TEST_F(TckReader, ACountThatDiffersIsReadWithOneWarningWhenTheDataAreWhole)
{
  TckFile single;
  single.extraHeader = "count: 615000\n";
  for (int j = 0; j < 108; ++j)
    single.triples.push_back({0.5 * j, 1.0 + 0.25 * j, -2.0});
  single.triples.push_back({TckFile::NaN, TckFile::NaN, TckFile::NaN});
  single.triples.push_back({TckFile::Inf, TckFile::Inf, TckFile::Inf});
  {
    CapturingLogBackend log;
    const std::vector<Fiber> fibers = ReadFibers(single);
    ASSERT_EQ(fibers.size(), 1u);
    ASSERT_EQ(fibers[0].size(), 108u);
    EXPECT_EQ(fibers[0][107], (std::array<double, 3>{-53.5, -27.75, -2.0}));
    EXPECT_EQ(CountRecords(log, vorn::LogLevel::Warn, "announces 615000 tracks"), 1u);
  }
  for (const std::string count : {"3", "1", "two"})
  {
    TckFile tck = TckFile::TwoTracks();
    tck.extraHeader = "count: " + count + "\n";
    CapturingLogBackend log;
    EXPECT_EQ(ReadFibers(tck), TwoTracksInWorld) << count;
    EXPECT_EQ(CountRecords(log, vorn::LogLevel::Warn, "announces " + count + " tracks"), 1u) << count;
  }
}

TEST_F(TckReader, MissingDataTypeReadsFloat32LittleEndianWithAWarning)
{
  TckFile tck = TckFile::TwoTracks();
  tck.dataType.clear();
  CapturingLogBackend log;
  EXPECT_EQ(ReadFibers(tck), TwoTracksInWorld);
  EXPECT_EQ(CountRecords(log, vorn::LogLevel::Warn, "datatype"), 1u);
}

TEST_F(TckReader, ExtensionsAndHeaderVariantsThatAreRead)
{
  EXPECT_EQ(ReadFibers(TckFile::TwoTracks(), "UPPER.TCK"), TwoTracksInWorld);

  TckFile crlf = TckFile::TwoTracks();
  crlf.offsetText = "512\r";
  crlf.extraHeader = "count: 2\r\n";
  EXPECT_EQ(ReadFibers(crlf), TwoTracksInWorld);

  // The peer's tracker pads its first line with blanks.
  TckFile padded = TckFile::TwoTracks();
  padded.firstLine = "mrtrix tracks    ";
  EXPECT_EQ(ReadFibers(padded), TwoTracksInWorld);

  TckFile plus = TckFile::TwoTracks();
  plus.offsetText = "+512";
  plus.extraHeader = "comment: the END of a line is not the END line\n";
  EXPECT_EQ(ReadFibers(plus), TwoTracksInWorld);

  TckFile::TwoTracks().Write(m_Folder.File("tracts.tck.gz"));
  CapturingLogBackend log;
  EXPECT_TRUE(Read(m_Folder.File("tracts.tck.gz")).empty());
  EXPECT_EQ(CountRecords(log, vorn::LogLevel::Info, "Fiber bundle read"), 1u);
}

TEST_F(TckReader, RefusesBrokenFilesNamingFileAndReason)
{
  struct Case
  {
    const char *what;
    std::string bytes;
    const char *reason;
  };
  const auto with = [](auto change) {
    TckFile tck = TckFile::TwoTracks();
    change(tck);
    return tck.Bytes();
  };
  const std::string complete = TckFile::TwoTracks().Bytes();
  const auto Float64Label = [](std::string bytes) {
    const std::size_t at = bytes.find("Float32LE");
    return bytes.replace(at, 9, "Float64LE");
  };
  const std::vector<Case> cases = {
    {"no mrtrix tracks line", with([](TckFile &t) { t.firstLine = "tracks"; }), "mrtrix tracks"},
    {"no END line", with([](TckFile &t) { t.endLine = false; }), "END"},
    {"header cut off", complete.substr(0, 30), "END"},
    {"offset abc", with([](TckFile &t) { t.offsetText = "abc"; }), "Could not parse header size from"},
    {"offset -1", with([](TckFile &t) { t.offsetText = "-1"; }), "Could not parse header size from"},
    {"no file line", "mrtrix tracks\ndatatype: Float32LE\nEND\n", "Could not parse header size from"},
    {"offset inside the header", with([](TckFile &t) { t.offsetText = "20"; }), "inside the header"},
    {"offset beyond the end", with([](TckFile &t) { t.offsetText = "100000"; }), "beyond the end"},
    {"data in another file", "mrtrix tracks\nfile: other.dat 0\nEND\n", "another file"},
    {"datatype Int16", with([](TckFile &t) { t.dataType = "Int16"; }), "Int16"},
    // The data as nibabel reads them: whole, closed, ending in the marker.
    {"cut inside the data", complete.substr(0, complete.size() - 20), "without the end-of-data marker"},
    {"cut inside a triple", complete.substr(0, complete.size() - 5), "without the end-of-data marker"},
    {"no end marker", with([](TckFile &t) { t.triples.pop_back(); }), "without the end-of-data marker"},
    {"no end marker, count off", with([](TckFile &t) { t.triples.pop_back(); t.extraHeader = "count: 9\n"; }),
     "without the end-of-data marker"},
    {"last track not closed", with([](TckFile &t) { t.triples.erase(t.triples.end() - 2); }), "not closed"},
    {"Float64LE over float32 data", Float64Label(complete), "datatype"},
    {"NaN beside numbers", with([](TckFile &t) { t.triples[1] = {4, TckFile::NaN, 6}; }),
     "streamline 0 has the point (4, nan, 6)"},
    {"infinite z", with([](TckFile &t) { t.triples[3] = {7, 8, TckFile::Inf}; }),
     "streamline 1 has the point (7, 8, inf)"},
    {"infinite x", with([](TckFile &t) { t.triples[3] = {-TckFile::Inf, 8, 9}; }), "streamline 1 has the point (-inf"},
    {"huge coordinate", with([](TckFile &t) { t.triples[0] = {1e30, 2, 3}; }), "streamline 0 has the point (1e+30"},
    {"huge negative coordinate", with([](TckFile &t) { t.triples[3] = {7, -1e38, 9}; }), "(7, -1e+38, 9)"},
  };
  for (const Case &c : cases)
  {
    const std::string path = m_Folder.File("broken.tck");
    std::ofstream(path, std::ios::binary) << c.bytes;
    try
    {
      Read(path);
      ADD_FAILURE() << c.what << ": no exception";
    }
    catch (const vorn::Exception &e)
    {
      EXPECT_NE(std::string(e.GetDescription()).find(path), std::string::npos) << c.what << ": " << e.GetDescription();
      EXPECT_NE(std::string(e.GetDescription()).find(c.reason), std::string::npos) << c.what << ": " << e.GetDescription();
    }
  }
}

TEST_F(TckReader, KeepsTheCallersLocale)
{
  const std::string good = m_Folder.File("good.tck"), bad = m_Folder.File("bad.tck");
  TckFile::TwoTracks().Write(good);
  std::ofstream(bad, std::ios::binary) << "garbage";
  for (const std::string &path : {good, bad})
    if (!ExpectLocaleKept([&] { Read(path); }, path))
      GTEST_SKIP() << "no decimal-comma locale";
}

TEST_F(TckReader, StreamedTrackBoundsAreTheLoadedBundlesBounds)
{
  // Only non-empty tracks count: an empty track changes nothing; a one-point
  // track counts.
  using T = TckFile;
  const T::Triple close = {T::NaN, T::NaN, T::NaN};
  struct Case
  {
    const char *what;
    std::vector<T::Triple> triples;
  };
  std::vector<T::Triple> longTrack;
  for (int k = 0; k < 70000; ++k) // more than a block
    longTrack.push_back({0.001 * k, -0.002 * k, 3 + std::sin(0.001 * k)});
  longTrack.push_back(close);
  std::vector<T::Triple> open = {{1, 2, 3}, {4, -5, 6}, close, close, {7, 8, 9}, close, {T::Inf, T::Inf, T::Inf}};
  std::vector<T::Triple> closedLong = longTrack;
  closedLong.push_back({-50, 60, 70});
  closedLong.push_back(close);
  closedLong.push_back({T::Inf, T::Inf, T::Inf});
  const std::vector<Case> cases = {
    {"an empty and a one-point track", open},
    {"a track over more than a block", closedLong},
  };
  for (const Case &c : cases)
  {
    TckFile tck;
    tck.triples = c.triples;
    const std::string path = m_Folder.File("bounds.tck");
    tck.Write(path);
    const auto data = Read(path);
    auto *bundle = dynamic_cast<FiberBundle *>(data.at(0).GetPointer());
    ASSERT_NE(bundle, nullptr) << c.what;

    vorn::TckStreamReader stream(path);
    double bounds[6];
    EXPECT_EQ(stream.ReadTrackBounds(bounds), bundle->GetNumFibers()) << c.what;
    const auto expected = bundle->GetGeometry()->GetBounds();
    for (int i = 0; i < 6; ++i)
      EXPECT_EQ(bounds[i], expected[i]) << c.what << ", bound " << i;

    // Back at the start of the data: the tracks read again, all of them.
    std::vector<float> coordinates(3 * (vorn::TckStreamReader::BlockTriples + c.triples.size()));
    std::vector<vtkIdType> closes;
    vtkIdType count = 0;
    while (stream.ReadBlock(coordinates.data(), count, closes))
    {
    }
    const auto separators = std::count_if(
      c.triples.begin(), c.triples.end(), [](const T::Triple &t) { return std::isnan(t[0]); });
    EXPECT_EQ(stream.TracksRead(), static_cast<std::uint64_t>(separators)) << c.what;
  }
}
