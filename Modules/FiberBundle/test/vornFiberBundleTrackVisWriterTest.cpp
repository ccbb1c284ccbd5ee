// The TrackVis reader and writer classes: registry selection, file names,
// failures without leftovers, the written file decoded independently, and the
// caller's locale. The file layouts themselves are covered with TrackVisFiberReader.

#include "vornFiberBundleTestHelpers.h"
#include "vornFiberBundleTrackVisReader.h"
#include "vornFiberBundleTrackVisWriter.h"
#include "vornIOUtil.h"
#include "vornTestCaptureStdout.h"
#include "vornTestTemporaryDirectory.h"
#include "vornTractogramIOTestHelpers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

namespace fs = std::filesystem;
using namespace vorn::testing;
using vorn::FiberBundle;

namespace
{
  const std::vector<Fiber> Streamlines = {{{1, 2, 3}, {4, 5, 6}, {7, 8.5, 9}}, {{-2, 0.25, 1}, {0, 0, 0}}};

  class TrackVisIO : public ::testing::Test
  {
  protected:
    // Registered in their constructors, as the module activator will create them.
    static void SetUpTestSuite()
    {
      s_Reader = std::make_unique<vorn::FiberBundleTrackVisReader>();
      s_Writer = std::make_unique<vorn::FiberBundleTrackVisWriter>();
    }
    static void TearDownTestSuite()
    {
      s_Reader.reset();
      s_Writer.reset();
    }

    FiberBundle::Pointer Read(const std::string &path, bool flipX = false)
    {
      std::unique_ptr<vorn::FiberBundleTrackVisReader> reader(s_Reader->Clone());
      reader->SetOption("Print header", false);
      reader->SetOption("Flip x", flipX);
      reader->SetInput(path);
      const auto data = reader->Read();
      return data.empty() ? nullptr : dynamic_cast<FiberBundle *>(data[0].GetPointer());
    }

    std::unique_ptr<vorn::FiberBundleTrackVisWriter> Writer(const FiberBundle *bundle, const std::string &path)
    {
      std::unique_ptr<vorn::FiberBundleTrackVisWriter> writer(s_Writer->Clone());
      writer->SetInput(bundle);
      writer->SetOutputLocation(path);
      return writer;
    }

    static std::unique_ptr<vorn::FiberBundleTrackVisReader> s_Reader;
    static std::unique_ptr<vorn::FiberBundleTrackVisWriter> s_Writer;
    TemporaryDirectory m_Folder;
  };
  std::unique_ptr<vorn::FiberBundleTrackVisReader> TrackVisIO::s_Reader;
  std::unique_ptr<vorn::FiberBundleTrackVisWriter> TrackVisIO::s_Writer;

  template <typename T>
  T At(const std::string &bytes, std::size_t offset)
  {
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
  }

  std::string Bytes(const std::string &path)
  {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
} // namespace

TEST_F(TrackVisIO, WrittenFileFollowsThePublishedLayout)
{
  auto bundle = MakeBundle(Streamlines);
  auto writer = Writer(bundle, m_Folder.File("out"));
  writer->Write();
  EXPECT_EQ(writer->GetOutputLocation(), m_Folder.File("out.trk"));

  // Published layout, decoded here: a header derived from the bundle's
  // geometry (identity index-to-world, voxel size 1) has vox_to_ras
  // diag(-1, -1, 1), the voxel-to-RAS matrix of that grid, and voxel order
  // "LPS"; the file holds voxel-corner millimetres: the point plus half a voxel.
  const std::string file = Bytes(m_Folder.File("out.trk"));
  ASSERT_GE(file.size(), 1000u);
  EXPECT_EQ(file.substr(0, 6), std::string("TRACK\0", 6));
  EXPECT_EQ(At<std::int32_t>(file, 996), 1000);
  EXPECT_EQ(At<std::int16_t>(file, 36), 0) << "n_scalars";
  EXPECT_EQ(At<std::int16_t>(file, 238), 0) << "n_properties";
  EXPECT_EQ(file.substr(948, 3), "LPS");
  EXPECT_EQ(At<float>(file, 440), -1.0f) << "vox_to_ras[0][0]";
  EXPECT_EQ(At<float>(file, 440 + 20), -1.0f) << "vox_to_ras[1][1]";
  EXPECT_EQ(At<float>(file, 440 + 40), 1.0f) << "vox_to_ras[2][2]";
  EXPECT_EQ(At<std::int32_t>(file, 988), 2) << "n_count";
  std::size_t offset = 1000;
  for (const Fiber &fiber : Streamlines)
  {
    ASSERT_EQ(At<std::int32_t>(file, offset), static_cast<std::int32_t>(fiber.size()));
    offset += 4;
    for (const Point &p : fiber)
    {
      EXPECT_NEAR(At<float>(file, offset) - 0.5, p[0], 1e-5);
      EXPECT_NEAR(At<float>(file, offset + 4) - 0.5, p[1], 1e-5);
      EXPECT_NEAR(At<float>(file, offset + 8) - 0.5, p[2], 1e-5);
      offset += 12;
    }
  }
  EXPECT_EQ(offset, file.size());

  // Read back, with the upper-case extension and through the registry.
  fs::rename(m_Folder.File("out.trk"), m_Folder.File("OUT.TRK"));
  auto read = Read(m_Folder.File("OUT.TRK"));
  ASSERT_TRUE(read);
  const auto fibers = FibersOf(read);
  ASSERT_EQ(fibers.size(), Streamlines.size());
  for (std::size_t i = 0; i < fibers.size(); ++i)
    for (std::size_t j = 0; j < fibers[i].size(); ++j)
      for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(fibers[i][j][k], Streamlines[i][j][k], 1e-5);
  EXPECT_NEAR(FibersOf(Read(m_Folder.File("OUT.TRK"), true))[0][0][0], -1, 1e-5) << "Flip x";

  CaptureStdout quiet;
  auto loaded = vorn::IOUtil::Load<FiberBundle>(m_Folder.File("OUT.TRK"));
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->GetNumFibers(), 2u);
}

TEST_F(TrackVisIO, OtherExtensionsAreNotReadAndTheWriterKeepsAnyName)
{
  CapturingLogBackend log;
  std::ofstream(m_Folder.File("bundle.fib")) << "not read";
  EXPECT_FALSE(Read(m_Folder.File("bundle.fib")));
  EXPECT_EQ(CountRecords(log, vorn::Info, "Fiber bundle read"), 1u);

  // The writer keeps a name with an extension: out.dat holds TrackVis data.
  auto bundle = MakeBundle(Streamlines);
  Writer(bundle, m_Folder.File("out.dat"))->Write();
  EXPECT_EQ(Bytes(m_Folder.File("out.dat")).substr(0, 5), "TRACK");
  EXPECT_EQ(CountRecords(log, vorn::Info, "TrackVis Fiber bundle written to " + m_Folder.File("out.dat")), 1u);
}

TEST_F(TrackVisIO, ReadAndWrittenBackKeepsTheHeader)
{
  // A file without scalars and with a correct fiber count, whose header holds
  // a recorded matrix and something in every other field.
  Writer(MakeBundle(Streamlines), m_Folder.File("base.trk"))->Write();
  std::string original = Bytes(m_Folder.File("base.trk"));
  ASSERT_GT(original.size(), 1000u);
  auto put = [&](std::size_t offset, auto value) { std::memcpy(&original[offset], &value, sizeof(value)); };
  const std::int16_t dim[3] = {10, 12, 14};
  const float voxelSize[3] = {2, 3, 4};
  for (int i = 0; i < 3; ++i)
  {
    put(6 + 2 * i, dim[i]);
    put(12 + 4 * i, voxelSize[i]);
    put(24 + 4 * i, 0.5f * i);               // origin
    put(440 + 16 * i + 4 * i, voxelSize[i]); // vox_to_ras: voxel size on the diagonal
    put(440 + 16 * i + 12, 10.f * (i + 1));  // and a translation
  }
  original.replace(38, 10, "scalar one");    // names stay, though no scalars are stored
  original.replace(240, 8, "property");
  for (std::size_t i = 504; i < 948; ++i)
    original[i] = static_cast<char>(i * 7); // reserved
  original.replace(952, 2, "p2");
  const float orientation[6] = {1, 0, 0, 0, 1, 0};
  for (int i = 0; i < 6; ++i)
    put(956 + 4 * i, orientation[i]);
  original[982] = 1; // invert_x
  original[985] = 1; // swap_xy
  put(992, std::int32_t{2}); // version
  ASSERT_EQ(At<std::int32_t>(original, 988), 2) << "n_count";
  std::ofstream(m_Folder.File("in.trk"), std::ios::binary) << original;

  auto bundle = Read(m_Folder.File("in.trk"));
  ASSERT_TRUE(bundle);
  Writer(bundle, m_Folder.File("out.trk"))->Write();
  const std::string written = Bytes(m_Folder.File("out.trk"));
  ASSERT_GE(written.size(), 1000u);
  EXPECT_TRUE(written.compare(0, 1000, original, 0, 1000) == 0) << "header bytes differ";

  // With the LPS option only voxel_order differs.
  auto lpsWriter = Writer(bundle, m_Folder.File("lps.trk"));
  lpsWriter->SetOption("Use LPS coordinate system (default is RAS)", true);
  lpsWriter->Write();
  std::string lps = Bytes(m_Folder.File("lps.trk"));
  ASSERT_GE(lps.size(), 1000u);
  EXPECT_EQ(lps.substr(948, 4), std::string("LPS\0", 4));
  lps.replace(948, 4, original, 948, 4);
  EXPECT_TRUE(lps.compare(0, 1000, original, 0, 1000) == 0) << "header bytes other than voxel_order differ";

  // Both read back to the same points.
  for (const char *name : {"out.trk", "lps.trk"})
  {
    SCOPED_TRACE(name);
    const auto expected = FibersOf(bundle);
    const auto fibers = FibersOf(Read(m_Folder.File(name)));
    ASSERT_EQ(fibers.size(), expected.size());
    for (std::size_t i = 0; i < fibers.size(); ++i)
      for (std::size_t j = 0; j < fibers[i].size(); ++j)
        for (int k = 0; k < 3; ++k)
          EXPECT_NEAR(fibers[i][j][k], expected[i][j][k], 1e-4);
  }
}

TEST_F(TrackVisIO, FailedReadsAndWritesThrowAndLeaveNoFile)
{
  CapturingLogBackend log;
  auto bundle = MakeBundle(Streamlines);

  try
  {
    Writer(bundle, m_Folder.File("missing/out"))->Write();
    FAIL() << "no exception";
  }
  catch (const vorn::Exception &e)
  {
    EXPECT_NE(std::string(e.GetDescription()).find("Stream not good."), std::string::npos);
    EXPECT_NE(std::string(e.GetDescription()).find("missing/out.trk"), std::string::npos);
  }
  EXPECT_FALSE(fs::exists(m_Folder.File("missing")));

  // A header matrix that cannot be inverted fails after the file was created.
  FiberBundle::TrackVis_header header = bundle->GetTrackVisHeader();
  std::memset(header.vox_to_ras, 0, sizeof(header.vox_to_ras));
  header.vox_to_ras[3][3] = 1;
  bundle->SetTrackVisHeader(header);
  EXPECT_THROW(Writer(bundle, m_Folder.File("singular.trk"))->Write(), vorn::Exception);
  EXPECT_FALSE(fs::exists(m_Folder.File("singular.trk")));

  // A writer without an output location: the registry never writes to a stream.
  EXPECT_THROW(Writer(bundle, "")->Write(), vorn::Exception);
  EXPECT_EQ(CountRecords(log, vorn::Info, "TrackVis Fiber bundle written to"), 0u);

  std::ofstream(m_Folder.File("short.trk"), std::ios::binary) << std::string(999, '\0');
  try
  {
    Read(m_Folder.File("short.trk"));
    FAIL() << "no exception";
  }
  catch (const vorn::Exception &e)
  {
    EXPECT_NE(std::string(e.GetDescription()).find(m_Folder.File("short.trk")), std::string::npos);
  }
}

TEST_F(TrackVisIO, CallersLocaleIsRestoredAfterEveryReadAndWrite)
{
  auto bundle = MakeBundle(Streamlines);
  const bool ran = ExpectLocaleKept([&] { Writer(bundle, m_Folder.File("a.trk"))->Write(); }, "write") &&
                   ExpectLocaleKept([&] { Read(m_Folder.File("a.trk")); }, "read") &&
                   ExpectLocaleKept([&] { Writer(bundle, m_Folder.File("no/a.trk"))->Write(); }, "failed write") &&
                   ExpectLocaleKept([&] { Read(m_Folder.File("no.trk")); }, "failed read");
  if (!ran)
    GTEST_SKIP() << "no decimal-comma locale installed";
}
