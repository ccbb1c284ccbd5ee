/*
 * Tests TrackVisFiberReader against .trk files that the helpers here assemble and decode byte by
 * byte, so a mistake shared by the reader and the writer cannot cancel out. Read tests start from
 * streamlines in voxel indices, turn them into file millimetres, save header and body, read the
 * file into a bundle and compare the bundle with world points computed separately. Write tests go
 * the other way: a bundle is written, then decoded independently or read back. File points count
 * from the voxel corner in RAS-style grids, while bundle points are in LPS world space, so
 * half-voxel shifts and negated x and y recur throughout. Refused input and failed writes are
 * checked for their message and for what they leave behind.
 */
#include "TrackVisFiberReader.h"

#include "vornGeometry3D.h"

#include "vornFiberBundleTestHelpers.h"
#include "vornTestCaptureStdout.h"
#include "vornTestTemporaryDirectory.h"

#include <gtest/gtest.h>
#include <vtkMatrix4x4.h>
#include <vtkSmartPointer.h>

#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>

using vorn::FiberBundle;
using vorn::testing::CapturingLogBackend;
using vorn::testing::CountRecords;
using vorn::testing::Fiber;
using vorn::testing::FibersOf;
using vorn::testing::MakeBundle;
using vorn::testing::Point;
using vorn::testing::TemporaryDirectory;

namespace
{
  // ---------------------------------------------------------------------------
  // .trk files built and decoded byte by byte from the published layout,
  // without the project's header record or reader.
  // ---------------------------------------------------------------------------
  using Bytes = std::vector<unsigned char>;
  using Matrix = std::array<std::array<double, 4>, 4>;

  // Writes one value at a byte offset, growing the buffer with zero bytes if it is too short. The
  // bytes are reversed for big-endian output, which takes the host to be little-endian.
  template <typename T>
  void Put(Bytes &bytes, std::size_t offset, T value, bool bigEndian)
  {
    // The value goes through a raw array because header and body offsets need not be aligned for
    // T; memcpy has no alignment requirement, unlike a cast pointer.
    unsigned char raw[sizeof(T)];
    std::memcpy(raw, &value, sizeof(T));
    if (bigEndian)
      std::reverse(raw, raw + sizeof(T));
    if (bytes.size() < offset + sizeof(T))
      bytes.resize(offset + sizeof(T));
    std::memcpy(bytes.data() + offset, raw, sizeof(T));
  }

  // Writes at the current end, so each call makes the buffer exactly sizeof(T) longer. T is named
  // explicitly by the callers because it fixes the width of the field in the file.
  template <typename T>
  void Append(Bytes &bytes, T value, bool bigEndian)
  {
    Put(bytes, bytes.size(), value, bigEndian);
  }

  // Reads in host byte order without swapping, so it suits the little-endian files the writer
  // produces. The caller must make sure that offset + sizeof(T) lies within the buffer.
  template <typename T>
  T Get(const Bytes &bytes, std::size_t offset)
  {
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
  }

  // The header values that tests vary. Voxel sizes and dimensions differ on every axis, so
  // mixed-up axes change the resulting points instead of passing unnoticed.
  struct HeaderFields
  {
    std::string voxelOrder = "RAS";
    // All zero by default, which the reader treats as a matrix that was not recorded; tests that
    // want points placed by the matrix must set it.
    Matrix voxToRas{};
    std::array<float, 3> voxelSize{2, 3, 4};
    std::array<short, 3> dim{10, 12, 14};
    short scalars = 0;
    short properties = 0;
    // Matches the two fibers of Streamlines, so the usual files raise no warning about a count
    // that differs from the body.
    int count = 2;
    int headerSize = 1000;
  };

  Bytes MakeHeader(const HeaderFields &f, bool bigEndian)
  {
    // Starting from zeros makes every byte not set below predictable, which the whole-header
    // comparisons depend on.
    Bytes h(1000, 0);
    // Six bytes: the five letters and their terminating zero.
    std::memcpy(h.data(), "TRACK", 6);
    for (int i = 0; i < 3; ++i)
    {
      Put<short>(h, 6 + 2 * i, f.dim[i], bigEndian);
      Put<float>(h, 12 + 4 * i, f.voxelSize[i], bigEndian);
      // An origin of (0, 0.5, 1). It must survive in the header, but the expected points in these
      // tests are computed without it.
      Put<float>(h, 24 + 4 * i, 0.5f * i, bigEndian);
    }
    Put<short>(h, 36, f.scalars, bigEndian);
    // The names are written even when the scalar and property counts are 0. A header whose counts
    // were reset therefore still has to keep these name bytes to compare equal.
    std::memcpy(h.data() + 38, "scalar one", 10);
    Put<short>(h, 238, f.properties, bigEndian);
    std::memcpy(h.data() + 240, "property", 8);
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c)
        Put<float>(h, 440 + 16 * r + 4 * c, static_cast<float>(f.voxToRas[r][c]), bigEndian);
    // The pattern changes from byte to byte, so shifted or cleared bytes show up: byte 504 holds
    // 504 * 7 = 3528, of which the low eight bits, 200, are kept.
    for (std::size_t i = 504; i < 948; ++i)
      h[i] = static_cast<unsigned char>(i * 7); // reserved bytes survive a round trip
    // Copies the terminator as well if it fits in the four-byte field: "RAS" takes all 4 bytes,
    // while an empty order copies a single zero.
    std::memcpy(h.data() + 948, f.voxelOrder.c_str(), std::min<std::size_t>(4, f.voxelOrder.size() + 1));
    h[952] = 'p';
    h[953] = '2';
    const float orientation[6] = {1, 0, 0, 0, 1, 0};
    for (int i = 0; i < 6; ++i)
      Put<float>(h, 956 + 4 * i, orientation[i], bigEndian);
    h[980] = 'p';
    h[982] = 1; // invert_x
    Put<int>(h, 988, f.count, bigEndian);
    // Format version 2, the one that carries the vox_to_ras matrix; the version tests overwrite
    // this field afterwards.
    Put<int>(h, 992, 2, bigEndian);
    Put<int>(h, 996, f.headerSize, bigEndian);
    return h;
  }

  /** Header and body: per fiber the point count, x y z and the scalars of each
   *  point (junk values), then the fiber's properties (junk). */
  Bytes MakeFile(const HeaderFields &f, const std::vector<Fiber> &filePoints, bool bigEndian)
  {
    Bytes bytes = MakeHeader(f, bigEndian);
    for (const Fiber &fiber : filePoints)
    {
      Append<int>(bytes, static_cast<int>(fiber.size()), bigEndian);
      for (const Point &p : fiber)
      {
        for (int k = 0; k < 3; ++k)
          Append<float>(bytes, static_cast<float>(p[k]), bigEndian);
        // Values far from any coordinate used here, so a reader that fails to skip the scalars
        // would produce points that are clearly wrong. The same goes for the -77 of the
        // properties.
        for (int s = 0; s < f.scalars; ++s)
          Append<float>(bytes, 1000.0f + s, bigEndian);
      }
      for (int s = 0; s < f.properties; ++s)
        Append<float>(bytes, -77.0f, bigEndian);
    }
    return bytes;
  }

  void Save(const std::string &path, const Bytes &bytes)
  {
    // Opening truncates the file, so a path reused for several cases keeps no tail of a longer
    // predecessor. The stream closes when the function returns, so the data is complete before a
    // reader opens it.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  Bytes Load(const std::string &path)
  {
    std::ifstream in(path, std::ios::binary);
    // Stream-buffer iterators take the raw bytes; formatted extraction would skip those that look
    // like white space.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  /** A little-endian .trk file as the published format defines it: the RAS
   *  millimetres of every point, vox_to_ras applied to the voxel index
   *  p / voxel_size - 1/2. */
  struct Decoded
  {
    Bytes header;
    int count, scalars, properties, headerSize;
    std::vector<Fiber> ras;
  };

  // Decodes without the project's reader, to judge what the writer produced. The file must hold at
  // least the 1000-byte header, and its body must have no scalars or properties, since the loop
  // moves on by 12 bytes per point.
  Decoded Decode(const std::string &path)
  {
    const Bytes bytes = Load(path);
    Decoded d;
    d.header.assign(bytes.begin(), bytes.begin() + 1000);
    d.headerSize = Get<int>(bytes, 996);
    d.count = Get<int>(bytes, 988);
    d.scalars = Get<short>(bytes, 36);
    d.properties = Get<short>(bytes, 238);
    float vs[3];
    float v[4][4];
    for (int k = 0; k < 3; ++k)
      vs[k] = Get<float>(bytes, 12 + 4 * k);
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c)
        v[r][c] = Get<float>(bytes, 440 + 16 * r + 4 * c);
    std::size_t offset = 1000;
    // The body is read up to the end of the file, not up to the count in the header, so tests can
    // compare the two independently.
    while (offset < bytes.size())
    {
      const int n = Get<int>(bytes, offset);
      offset += 4;
      Fiber fiber;
      for (int j = 0; j < n; ++j, offset += 12)
      {
        double index[3];
        // Undoes the storage rule (index + 1/2) * voxel size. With voxel size 2, a stored 3 gives
        // 3 / 2 - 0.5 = index 1.
        for (int k = 0; k < 3; ++k)
          index[k] = Get<float>(bytes, offset + 4 * k) / vs[k] - 0.5;
        Point ras;
        for (int r = 0; r < 3; ++r)
          ras[r] = v[r][0] * index[0] + v[r][1] * index[1] + v[r][2] * index[2] + v[r][3];
        fiber.push_back(ras);
      }
      d.ras.push_back(fiber);
    }
    return d;
  }

  // ---------------------------------------------------------------------------
  // Two streamlines in continuous voxel indices, and the files that hold them.
  // ---------------------------------------------------------------------------
  const std::vector<Fiber> Streamlines = {{{1, 2, 3}, {1.5, 2.5, 3.5}, {2, 3, 5}}, {{0, 0, 0}, {4, 1, 2}}};

  /** A voxel-to-RAS matrix whose axes are R, A, S (with a little shear). */
  Matrix RasMatrix()
  {
    // No two axes have the same scale or offset, and the shear terms 0.2 and 0.1 differ, so a
    // transposed matrix gives other points. Index (1, 2, 3) goes to RAS (-7.6, 11.1, 19), which a
    // bundle holds as (7.6, -11.1, 19).
    return {{{2, 0.2, 0, -10}, {0.1, 3, 0, 5}, {0, 0, 4, 7}, {0, 0, 0, 1}}};
  }

  Matrix Multiply(const Matrix &a, const Matrix &b)
  {
    // Must start at zero, because the innermost loop adds to the elements.
    Matrix m{};
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c)
        for (int k = 0; k < 4; ++k)
          m[r][c] += a[r][k] * b[k][c];
    return m;
  }

  // Applies an affine matrix: the bottom row is taken to be 0 0 0 1 and is not read.
  Point Apply(const Matrix &m, const Point &p)
  {
    Point q;
    for (int r = 0; r < 3; ++r)
      q[r] = m[r][0] * p[0] + m[r][1] * p[1] + m[r][2] * p[2] + m[r][3];
    return q;
  }

  /** The same image stored in another voxel order: axes mirrored as asked,
   *  u' = F u, and the matrix V F^-1 (F is its own inverse) that keeps every
   *  voxel's world position. */
  Matrix Mirror(bool x, bool y, const std::array<short, 3> &dim)
  {
    // A mirrored axis maps index u to dim - 1 - u. With 10 voxels along x, index 1 becomes 8, and
    // mirroring 8 gives 1 again.
    Matrix f{{{x ? -1.0 : 1.0, 0, 0, x ? dim[0] - 1.0 : 0}, {0, y ? -1.0 : 1.0, 0, y ? dim[1] - 1.0 : 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    return f;
  }

  // Turns voxel indices into the millimetres a .trk body stores, measured from the corner of the
  // first voxel. With voxel size 2, index 1 is stored as (1 + 0.5) * 2 = 3; mirrored over 10
  // voxels it becomes index 8 and is stored as 17.
  std::vector<Fiber> FilePoints(const std::vector<Fiber> &indices, const Matrix &f, const std::array<float, 3> &vs)
  {
    std::vector<Fiber> files;
    for (const Fiber &fiber : indices)
    {
      Fiber file;
      for (const Point &u : fiber)
      {
        const Point mirrored = Apply(f, u);
        file.push_back({(mirrored[0] + 0.5) * vs[0], (mirrored[1] + 0.5) * vs[1], (mirrored[2] + 0.5) * vs[2]});
      }
      files.push_back(file);
    }
    return files;
  }

  // The ASSERT checks guard the indexing below them. They leave this helper but not the calling
  // test, which goes on with its next statement.
  void ExpectNear(const std::vector<Fiber> &actual, const std::vector<Fiber> &expected, double tolerance)
  {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i)
    {
      ASSERT_EQ(actual[i].size(), expected[i].size()) << "fiber " << i;
      for (std::size_t j = 0; j < actual[i].size(); ++j)
        for (int k = 0; k < 3; ++k)
        {
          EXPECT_FALSE(std::isnan(actual[i][j][k]));
          EXPECT_NEAR(actual[i][j][k], expected[i][j][k], tolerance) << "fiber " << i << " point " << j << " axis " << k;
        }
    }
  }

  // Keeps the number and order of fibers and points, so ExpectNear can compare the result index by
  // index with the input's counterpart.
  std::vector<Fiber> Map(const std::vector<Fiber> &fibers, const std::function<Point(const Point &)> &f)
  {
    std::vector<Fiber> result;
    for (const Fiber &fiber : fibers)
    {
      Fiber mapped;
      for (const Point &p : fiber)
        mapped.push_back(f(p));
      result.push_back(mapped);
    }
    return result;
  }

  // Reads into a new bundle and checks that open returns the header size. A test that cares about
  // the return value of read passes a result pointer; an exception from the reader passes through
  // to the caller.
  FiberBundle::Pointer ReadTrk(const std::string &path,
                               bool useMatrix = true,
                               bool flipX = false,
                               bool flipY = false,
                               bool flipZ = false,
                               int *result = nullptr)
  {
    auto bundle = FiberBundle::New();
    TrackVisFiberReader reader;
    EXPECT_EQ(reader.open(path), 1000);
    const int r = reader.read(bundle, useMatrix, flipX, flipY, flipZ, false);
    if (result)
      *result = r;
    return bundle;
  }

  void WriteTrk(const std::string &path, FiberBundle *bundle, bool useLps = false)
  {
    // The calls must come in this order: create sets up the file and header, writeHdr writes the
    // header, write adds the fibers and close finishes the file. If one of them throws, the writer
    // is destroyed on the way out, and WriteFailuresLeaveNoFile expects no partial file to remain.
    TrackVisFiberReader writer;
    writer.create(path, bundle, false, useLps);
    writer.writeHdr();
    writer.write(bundle);
    writer.close();
  }

  // Gives the header record as raw bytes for comparison with MakeHeader. This works because the
  // record in memory is laid out as the 1000 bytes of the file.
  Bytes HeaderBytes(const FiberBundle::TrackVis_header &header)
  {
    Bytes bytes(1000);
    std::memcpy(bytes.data(), &header, 1000);
    return bytes;
  }
} // namespace

// Stores the same two streamlines in different grids, byte orders and record sizes. With the
// matrix applied, each variant must come back at the same world points, apart from the requested
// flips.
TEST(TrackVisFiberReader, ReadsEveryLayoutToTheSameWorldPoints)
{
  // RAS, LPS and LAS store points and matrix in the same grid. LPS_OVER_RAS mirrors x and y of the
  // points but not the matrix, so the reader has to mirror the points back, using the image
  // dimensions, before it applies the matrix.
  enum Layout
  {
    RAS,
    LPS,
    LAS,
    ZERO_MATRIX,
    LPS_OVER_RAS // points in the LPS grid, the matrix of the RAS grid (as other tools write them)
  };
  struct Case
  {
    const char *name;
    Layout layout;
    std::string order;
    bool bigEndian = false;
    short scalars = 0, properties = 0;
    // Writes a voxel size of 0 on y while the points are laid out with a spacing of 1, the value
    // the reader is expected to fall back to when the matrix is off.
    bool zeroVoxelY = false;
    bool useMatrix = true, flipX = false, flipY = false, flipZ = false;
    // Expected: signs applied to V u (the RAS world point), or with
    // fileCoordinates to the file point minus half a voxel.
    bool fileCoordinates = false;
    // The default (-1, -1, 1) turns RAS into LPS. A flip option negates its axis once more, so
    // flip x expects (1, -1, 1).
    std::array<double, 3> signs{-1, -1, 1};
    // The exact number of warnings of any kind, so an unexpected extra warning fails the case too.
    std::size_t warnings = 0;
  };
  // With the matrix option off, the voxel order decides the signs: "RAS" has x and y negated,
  // while "LPS" and lower-case "ras" leave the coordinates as they are. With the matrix on,
  // lower-case "lps" is expected to act like "LPS".
  const Case cases[] = {
    {"RAS with its matrix", RAS, "RAS"},
    {"LPS with its matrix", LPS, "LPS"},
    {"LAS with its matrix", LAS, "LAS"},
    {"LPS order over a RAS matrix", LPS_OVER_RAS, "LPS"},
    {"lower-case lps order over a RAS matrix", LPS_OVER_RAS, "lps"},
    {"empty order counts as LPS", LPS_OVER_RAS, "", false, 0, 0, false, true, false, false, false, false, {-1, -1, 1}, 1},
    {"order that names no axes: the matrix's own", RAS, "RXS", false, 0, 0, false, true, false, false, false, false, {-1, -1, 1}, 1},
    {"RAS big-endian", RAS, "RAS", true},
    {"RAS with 2 scalars and 1 property", RAS, "RAS", false, 2, 1},
    {"RAS big-endian with scalars and properties", RAS, "RAS", true, 1, 3},
    {"voxel size 0 on y, matrix off: half of 1 mm taken off", RAS, "RAS", false, 0, 0, true, false, false, false, false, true, {-1, -1, 1}, 1},
    {"matrix not recorded", ZERO_MATRIX, "RAS", false, 0, 0, false, true, false, false, false, true, {-1, -1, 1}, 1},
    {"matrix option off", RAS, "RAS", false, 0, 0, false, false, false, false, false, true, {-1, -1, 1}},
    {"matrix option off, lower-case ras", RAS, "ras", false, 0, 0, false, false, false, false, false, true, {1, 1, 1}},
    {"matrix option off, LPS", LPS, "LPS", false, 0, 0, false, false, false, false, false, true, {1, 1, 1}},
    {"flip x", RAS, "RAS", false, 0, 0, false, true, true, false, false, false, {1, -1, 1}},
    {"flip y and z", RAS, "RAS", false, 0, 0, false, true, false, true, true, false, {-1, 1, -1}},
  };
  TemporaryDirectory folder;
  const Matrix v = RasMatrix();
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.name);
    HeaderFields fields;
    fields.voxelOrder = c.order;
    fields.scalars = c.scalars;
    fields.properties = c.properties;
    Matrix f = Mirror(false, false, fields.dim);
    if (c.layout == LPS || c.layout == LPS_OVER_RAS)
      f = Mirror(true, true, fields.dim);
    if (c.layout == LAS)
      f = Mirror(true, false, fields.dim);
    // For the LPS and LAS layouts the header holds V F and the points are stored as F u, so V F F
    // u = V u and the world position does not change.
    fields.voxToRas = c.layout == ZERO_MATRIX ? Matrix{} : c.layout == LPS_OVER_RAS ? v : Multiply(v, f);
    // Copied before the header's voxel size may be set to 0, because the points still need a real
    // spacing.
    std::array<float, 3> pointSpacing = fields.voxelSize;
    if (c.zeroVoxelY)
    {
      fields.voxelSize[1] = 0;
      pointSpacing[1] = 1;
    }
    const std::vector<Fiber> filePoints = FilePoints(Streamlines, f, pointSpacing);
    // The position of the case in the array gives each case its own file name.
    const std::string path = folder.File(std::string("case") + std::to_string(&c - cases) + ".trk");
    Save(path, MakeFile(fields, filePoints, c.bigEndian));

    CapturingLogBackend log;
    int result = -9;
    auto bundle = ReadTrk(path, c.useMatrix, c.flipX, c.flipY, c.flipZ, &result);
    EXPECT_EQ(result, 2) << "the point count of the last fiber";
    EXPECT_EQ(CountRecords(log, vorn::Warn), c.warnings);
    EXPECT_EQ(CountRecords(log, vorn::Info, "scalars per point"), c.scalars || c.properties ? 1u : 0u);

    std::vector<Fiber> expected;
    // Without a usable matrix the expected point comes from the file alone. The first point of the
    // RAS layout is stored as (3, 7.5, 14); less half a voxel, (1, 1.5, 2), it is (2, 6, 12), and
    // with the signs (-2, -6, 12).
    if (c.fileCoordinates)
      expected = Map(filePoints, [&](const Point &p) {
        Point q;
        for (int k = 0; k < 3; ++k)
          q[k] = c.signs[k] * (p[k] - pointSpacing[k] / 2);
        return q;
      });
    else
      expected = Map(Streamlines, [&](const Point &u) {
        Point q = Apply(v, u);
        for (int k = 0; k < 3; ++k)
          q[k] *= c.signs[k];
        return q;
      });
    // Coordinates and matrix are stored as 32-bit floats, hence a tolerance instead of equality.
    ExpectNear(FibersOf(bundle), expected, 1e-4);

    // The bundle keeps the file's header, little-endian.
    EXPECT_EQ(HeaderBytes(bundle->GetTrackVisHeader()), MakeHeader(fields, false));
  }
}

// A file that ends right after its header is valid: read returns 0 and adds no fibers, yet the
// bundle still takes over the header.
TEST(TrackVisFiberReader, BodyWithoutFibersGivesAnEmptyBundleWithTheHeader)
{
  TemporaryDirectory folder;
  HeaderFields fields;
  fields.voxToRas = RasMatrix();
  fields.count = 0;
  Save(folder.File("empty.trk"), MakeFile(fields, {}, false));
  int result = -9;
  auto bundle = ReadTrk(folder.File("empty.trk"), true, false, false, false, &result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(bundle->GetNumFibers(), 0u);
  EXPECT_EQ(HeaderBytes(bundle->GetTrackVisHeader()), MakeHeader(fields, false));
}

// Each case damages one thing in a valid file, or builds it with one bad header value, and expects
// an exception that names the path and the reason.
TEST(TrackVisFiberReader, MalformedFilesAreRefused)
{
  TemporaryDirectory folder;
  HeaderFields fields;
  fields.voxToRas = RasMatrix();
  // The body offsets used below follow from this file: the first count is at 1000, its three
  // points at 1004, 1016 and 1028, the second count at 1040, its two points at 1044 and 1056, and
  // the end at 1068.
  const Bytes good = MakeFile(fields, FilePoints(Streamlines, Mirror(false, false, fields.dim), fields.voxelSize), false);
  auto withCount = [&](int count) {
    Bytes bytes = good;
    Put<int>(bytes, 1000 + 4 + 3 * 12, count, false); // the second fiber's point count
    return bytes;
  };
  // 999 reads as something other than 1000 in either byte order, so neither variant can be taken
  // for a file of the opposite endianness.
  auto withHeaderSize = [&](int size, bool bigEndian) {
    Bytes bytes = good;
    Put<int>(bytes, 996, size, bigEndian);
    return bytes;
  };
  // Overwrites one coordinate: offset 1004 + 4 is y of the first point of streamline 0, and 1044 +
  // 8 is z of the first point of streamline 1.
  auto withValue = [&](std::size_t offset, float value) {
    Bytes bytes = good;
    Put<float>(bytes, offset, value, false);
    return bytes;
  };
  auto withVersion = [&](int version) {
    Bytes bytes = good;
    Put<int>(bytes, 992, version, false);
    return bytes;
  };
  HeaderFields negative = fields;
  negative.scalars = -1;
  // Headers that cannot place points: refused before any point is made.
  auto withHeader = [&](const std::function<void(HeaderFields &)> &change) {
    HeaderFields changed = fields;
    change(changed);
    return MakeFile(changed, FilePoints(Streamlines, Mirror(false, false, fields.dim), fields.voxelSize), false);
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();

  struct Case
  {
    const char *name;
    Bytes bytes;
    const char *reason;
  };
  // Two cases need care. The scale of 1e12 keeps the matrix invertible and the stored points
  // small, so only the placed coordinate is too large. The nearly parallel axes have a determinant
  // of about 8e-7, not exactly 0, so a comparison with zero would not refuse them.
  const Case cases[] = {
    {"999-byte file", Bytes(good.begin(), good.begin() + 999), "fewer than the 1000-byte header"},
    {"header size 999", withHeaderSize(999, false), "header size field reads 999"},
    {"header size 999 big-endian", withHeaderSize(999, true), "header size field"},
    {"point count 0", withCount(0), "with 0 points"},
    {"point count -1", withCount(-1), "with -1 points"},
    {"point count 2^31-1", withCount(2147483647), "ends inside fiber 1"},
    {"cut inside a point", Bytes(good.begin(), good.end() - 6), "ends inside fiber 1"},
    {"cut inside a point count", [&] { Bytes b = good; b.push_back(1); b.push_back(0); return b; }(),
     "ends inside the point count of fiber 2"},
    {"negative scalar count", MakeFile(negative, {}, false), "cannot be negative"},
    // Versions 1 and 2 are the format's (3 is laid out as 2); nibabel refuses the others.
    {"version 0", withVersion(0), "version field reads 0; only versions 1 and 2"},
    {"version 4", withVersion(4), "version field reads 4"},
    {"version -1", withVersion(-1), "version field reads -1"},
    {"version 2^24", withVersion(1 << 24), "version field reads 16777216"},
    // Points that are no place: refused naming the streamline (from 0).
    {"NaN coordinate", withValue(1004 + 4, std::nanf("")), "streamline 0 has the point ("},
    {"infinite coordinate", withValue(1044 + 8, -HUGE_VALF), "streamline 1 has the point ("},
    {"huge coordinate", withValue(1044, 1e30f), "streamline 1 has the point (1e+30"},
    {"huge negative coordinate", withValue(1004 + 12, -1e38f), "streamline 0 has the point (-1e+38"},
    {"coordinate beyond the limit once placed",
     withHeader([](HeaderFields &h) { h.voxToRas[0] = {1e12, 0, 0, 0}; }), "once placed by the header's vox_to_ras"},
    {"voxel size NaN", withHeader([](HeaderFields &h) { h.voxelSize[1] = std::nanf(""); }), "is not finite"},
    {"voxel size infinite", withHeader([](HeaderFields &h) { h.voxelSize[2] = HUGE_VALF; }), "is not finite"},
    {"voxel size 0", withHeader([](HeaderFields &h) { h.voxelSize[1] = 0; }), "(2, 0, 4) is not above 0"},
    {"voxel size negative", withHeader([](HeaderFields &h) { h.voxelSize[0] = -2; }), "is not above 0"},
    {"vox_to_ras NaN", withHeader([&](HeaderFields &h) { h.voxToRas[0][1] = nan; }), "not finite"},
    {"vox_to_ras infinite offset", withHeader([&](HeaderFields &h) { h.voxToRas[2][3] = -inf; }), "not finite"},
    {"vox_to_ras [3][3] NaN", withHeader([&](HeaderFields &h) { h.voxToRas[3][3] = nan; }), "not finite"},
    {"vox_to_ras singular", withHeader([](HeaderFields &h) { h.voxToRas[1] = {0, 0, 0, 5}; }), "cannot be inverted"},
    {"vox_to_ras with two parallel axes",
     withHeader([](HeaderFields &h) { h.voxToRas = {{{2, 2, 0, 0}, {0.1, 0.1000001, 0, 0}, {0, 0, 4, 0}, {0, 0, 0, 1}}}; }),
     "cannot be inverted"},
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.name);
    const std::string path = folder.File("bad.trk");
    Save(path, c.bytes);
    // The bundle starts with one fiber, so the check after the failed read shows that the reader
    // neither cleared it nor added some of the file's fibers.
    auto bundle = MakeBundle({{{1, 2, 3}, {4, 5, 6}}});
    try
    {
      TrackVisFiberReader reader;
      reader.open(path);
      // Some cases fail in open and others in read; both calls are inside the try block, so the
      // table need not say which.
      reader.read(bundle, true, false, false, false, false);
      ADD_FAILURE() << "read succeeded";
    }
    catch (const vorn::Exception &e)
    {
      const std::string message = e.GetDescription();
      EXPECT_NE(message.find(path), std::string::npos) << message;
      EXPECT_NE(message.find(c.reason), std::string::npos) << message;
    }
    EXPECT_EQ(bundle->GetNumFibers(), 1u) << "the bundle is left as it was";
  }

  // Version 3 is read as version 2, with a warning; version 1 has no matrix.
  {
    Bytes v3 = good;
    Put<int>(v3, 992, 3, false);
    Save(folder.File("v3.trk"), v3);
    CapturingLogBackend log;
    auto read = ReadTrk(folder.File("v3.trk"), true);
    Save(folder.File("v2.trk"), good);
    // Tolerance 0: the two files have the same body bytes, so the points must be identical.
    EXPECT_TRUE(read->Equals(ReadTrk(folder.File("v2.trk"), true), 0));
    EXPECT_EQ(CountRecords(log, vorn::LogLevel::Warn, "format version 3"), 1u);
    Bytes v1 = good;
    Put<int>(v1, 992, 1, false);
    Save(folder.File("v1.trk"), v1);
    HeaderFields unrecorded = fields;
    // A 0 in the last element marks the matrix as not recorded, even though the other elements are
    // filled in. A version 1 file with the same bytes in that place must give the same points.
    unrecorded.voxToRas[3][3] = 0;
    Save(folder.File("unrecorded.trk"),
         MakeFile(unrecorded, FilePoints(Streamlines, Mirror(false, false, fields.dim), fields.voxelSize), false));
    EXPECT_TRUE(ReadTrk(folder.File("v1.trk"), true)->Equals(ReadTrk(folder.File("unrecorded.trk"), true), 0));
  }

  // A matrix that is not applied does not matter.
  Save(folder.File("singular.trk"), withHeader([](HeaderFields &h) { h.voxToRas[1] = {0, 0, 0, 5}; }));
  // With the matrix option off, the matrix that was refused in the table above is no obstacle, and
  // both fibers are read.
  EXPECT_EQ(ReadTrk(folder.File("singular.trk"), false)->GetNumFibers(), 2u);

  TrackVisFiberReader reader;
  EXPECT_THROW(reader.open(folder.File("missing.trk")), vorn::Exception);
  EXPECT_THROW(reader.open(folder.Path().string()), vorn::Exception) << "a folder";
  // After two failed opens no file is open, and read must throw instead of returning an empty
  // bundle.
  EXPECT_THROW(reader.read(FiberBundle::New(), true, false, false, false, false), vorn::Exception);
}

// Judges written files with Decode instead of the reader. Decode yields RAS and the bundle holds
// LPS, so the expected points are the bundle's with x and y negated.
TEST(TrackVisFiberReader, WrittenFilesFollowThePublishedFormat)
{
  TemporaryDirectory folder;
  // A bundle built in code (header derived: identity, voxel size 1) and one
  // read from a LAS file with its own matrix.
  HeaderFields las;
  las.voxelOrder = "LAS";
  const Matrix mirror = Mirror(true, false, las.dim);
  las.voxToRas = Multiply(RasMatrix(), mirror);
  Save(folder.File("las.trk"), MakeFile(las, FilePoints(Streamlines, mirror, las.voxelSize), false));
  const std::vector<std::pair<const char *, FiberBundle::Pointer>> bundles = {
    {"built in code", MakeBundle({{{1, 2, 3}, {-4.5, 6, 7.25}, {8, -9, 10}}, {{0.5, 0.5, 0.5}}, {{3, 3, 3}, {3, 4, 3}}})},
    {"read from a LAS file", ReadTrk(folder.File("las.trk"))},
  };
  for (const auto &[name, bundle] : bundles)
  {
    SCOPED_TRACE(name);
    const std::string path = folder.File("written.trk");
    WriteTrk(path, bundle);
    const Decoded decoded = Decode(path);
    EXPECT_EQ(decoded.headerSize, 1000);
    EXPECT_EQ(decoded.count, static_cast<int>(bundle->GetNumFibers()));
    EXPECT_EQ(decoded.scalars, 0);
    EXPECT_EQ(decoded.properties, 0);
    ExpectNear(decoded.ras, Map(FibersOf(bundle), [](const Point &p) { return Point{-p[0], -p[1], p[2]}; }), 1e-4);
  }
}

TEST(TrackVisFiberReader, HeaderFromAnImageGeometryPlacesPointsInRas)
{
  // Image grids as readers of NRRD and NIfTI make them: LPS index-to-world
  // matrices (direction x spacing) and origins. The header must hold the
  // voxel-to-RAS matrix, so that a reader of the published format finds each
  // voxel centre at its RAS position.
  struct Case
  {
    const char *name;
    Matrix indexToWorld; // LPS, spacing included
    const char *order;
  };
  const double c30 = std::cos(M_PI / 6), s30 = std::sin(M_PI / 6), c20 = std::cos(M_PI / 9), s20 = std::sin(M_PI / 9);
  // Oblique: 30 degrees about z, then 20 degrees about x, spacing (2, 2.5, 3).
  const Matrix rz{{{c30, -s30, 0, 0}, {s30, c30, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
  const Matrix rx{{{1, 0, 0, 0}, {0, c20, -s20, 0}, {0, s20, c20, 0}, {0, 0, 0, 1}}};
  // The scaling is multiplied on the right, so it stretches the columns, which are the voxel axes,
  // and leaves their directions alone. The offsets are filled in afterwards so that neither
  // rotation moves them.
  Matrix oblique = Multiply(Multiply(rx, rz), Matrix{{{2, 0, 0, 0}, {0, 2.5, 0, 0}, {0, 0, 3, 0}, {0, 0, 0, 1}}});
  oblique[0][3] = 91.5;
  oblique[1][3] = -120.25;
  oblique[2][3] = -60;
  // The expected order names the world direction nearest to each matrix column. In the sagittal
  // case, column 0 points along +y (P), column 1 along -z (I) and column 2 along -x (R), which
  // gives "PIR". The oblique columns still lie closest to +x, +y and +z, hence "LPS".
  const Case cases[] = {
    {"identity direction (NRRD)", {{{2, 0, 0, -10}, {0, 2, 0, 20}, {0, 0, 2, 30}, {0, 0, 0, 1}}}, "LPS"},
    {"RAS NIfTI, diag(2, 2, 2)", {{{-2, 0, 0, 0}, {0, -2, 0, 0}, {0, 0, 2, 0}, {0, 0, 0, 1}}}, "RAS"},
    {"LAS NIfTI", {{{2, 0, 0, -90}, {0, -2, 0, 126}, {0, 0, 2, -72}, {0, 0, 0, 1}}}, "LAS"},
    {"oblique", oblique, "LPS"},
    {"sagittal, axes permuted", {{{0, 0, -1.5, 60}, {2, 0, 0, -100}, {0, -2, 0, 80}, {0, 0, 0, 1}}}, "PIR"},
  };
  // Includes fractional indices, so points between voxel centres are covered too.
  const std::vector<Fiber> indices = {{{0, 0, 0}, {3, 4, 5}, {9, 11, 13}}, {{2.5, 7, 1}, {4.25, 7.5, 1}}};
  TemporaryDirectory folder;
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.name);
    auto matrix = vtkSmartPointer<vtkMatrix4x4>::New();
    for (int r = 0; r < 4; ++r)
      for (int k = 0; k < 4; ++k)
        matrix->SetElement(r, k, c.indexToWorld[r][k]);
    auto geometry = vorn::Geometry3D::New();
    geometry->SetIndexToWorldTransformByVtkMatrix(matrix);
    geometry->SetImageGeometry(true);
    // Bounds of an image geometry count voxels, so they become the header's dimensions directly:
    // 10, 12 and 14.
    const double bounds[6] = {0, 10, 0, 12, 0, 14};
    geometry->SetFloatBounds(bounds);

    const std::vector<Fiber> world = Map(indices, [&](const Point &u) { return Apply(c.indexToWorld, u); });
    auto bundle = MakeBundle(world);
    bundle->SetTrackVisHeader(geometry);
    const auto header = bundle->GetTrackVisHeader();
    EXPECT_EQ(std::string(header.voxel_order), c.order);
    // Going from LPS to RAS negates the first two rows, offsets included; the other two rows stay
    // as they are.
    for (int r = 0; r < 4; ++r)
      for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(header.vox_to_ras[r][k], (r < 2 ? -1 : 1) * c.indexToWorld[r][k], 1e-5) << r << "," << k;
    EXPECT_EQ(header.dim[0], 10);
    EXPECT_EQ(header.dim[2], 14);
    for (int k = 0; k < 3; ++k)
    {
      // Dividing a matrix column by its voxel size leaves the unit direction of that axis. The
      // field holds the directions of the first two axes, in LPS and therefore without a change of
      // sign.
      EXPECT_NEAR(header.image_orientation_patient[k], c.indexToWorld[k][0] / header.voxel_size[0], 1e-6);
      EXPECT_NEAR(header.image_orientation_patient[3 + k], c.indexToWorld[k][1] / header.voxel_size[1], 1e-6);
    }

    const std::string path = folder.File("geometry.trk");
    WriteTrk(path, bundle);
    const std::vector<Fiber> ras = Map(world, [](const Point &p) { return Point{-p[0], -p[1], p[2]}; });
    ExpectNear(Decode(path).ras, ras, 1e-3);
    ExpectNear(FibersOf(ReadTrk(path)), world, 1e-4);

    // With the LPS option the points are stored in the mirrored grid; they still land in place.
    WriteTrk(path, bundle, true);
    ExpectNear(FibersOf(ReadTrk(path)), world, 1e-4);
  }
}

// Reads a file, writes it and compares the header bytes, so fields the reader has no use for, such
// as the reserved block, must be carried along as well.
TEST(TrackVisFiberReader, ReadAndWrittenBackKeepsTheHeader)
{
  TemporaryDirectory folder;
  HeaderFields fields;
  fields.voxToRas = RasMatrix();
  const std::vector<Fiber> filePoints = FilePoints(Streamlines, Mirror(false, false, fields.dim), fields.voxelSize);
  const Bytes original = MakeFile(fields, filePoints, false);
  Save(folder.File("in.trk"), original);
  auto bundle = ReadTrk(folder.File("in.trk"));

  WriteTrk(folder.File("out.trk"), bundle);
  const Bytes written = Load(folder.File("out.trk"));
  EXPECT_EQ(Bytes(written.begin(), written.begin() + 1000), Bytes(original.begin(), original.begin() + 1000));
  ExpectNear(FibersOf(ReadTrk(folder.File("out.trk"))), FibersOf(bundle), 1e-4);

  // With the LPS option only the voxel order differs, and the file still reads back to the same points.
  WriteTrk(folder.File("lps.trk"), bundle, true);
  Bytes lps = Load(folder.File("lps.trk"));
  // The length 4 includes the terminating zero, so the whole field is compared.
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(lps.data() + 948), 4), std::string("LPS", 4));
  // Puts the old order back so that one comparison covers the rest of the header. It passes only
  // if the matrix is still that of the RAS grid, which makes the file an LPS_OVER_RAS layout as in
  // the first test.
  std::memcpy(lps.data() + 948, "RAS", 4);
  EXPECT_EQ(Bytes(lps.begin(), lps.begin() + 1000), Bytes(original.begin(), original.begin() + 1000));
  ExpectNear(FibersOf(ReadTrk(folder.File("lps.trk"))), FibersOf(bundle), 1e-4);

  // Scalars, properties and a stale fiber count are not carried into the written header.
  HeaderFields scalars = fields;
  scalars.scalars = 2;
  scalars.properties = 1;
  scalars.count = 0;
  Save(folder.File("scalars.trk"), MakeFile(scalars, filePoints, true));
  WriteTrk(folder.File("plain.trk"), ReadTrk(folder.File("scalars.trk")));
  const Bytes plain = Load(folder.File("plain.trk"));
  EXPECT_EQ(Bytes(plain.begin(), plain.begin() + 1000), MakeHeader(fields, false)) << "little-endian, plain";

  // A header without a matrix is written with the same substitute, so the points come back.
  HeaderFields zero = fields;
  zero.voxToRas = Matrix{};
  Save(folder.File("zero.trk"), MakeFile(zero, filePoints, false));
  auto unmatrixed = ReadTrk(folder.File("zero.trk"));
  WriteTrk(folder.File("zero-out.trk"), unmatrixed);
  ExpectNear(FibersOf(ReadTrk(folder.File("zero-out.trk"))), FibersOf(unmatrixed), 1e-4);
  // Reading and writing with the same substitute matrix cancel out, so the body must match byte
  // for byte. The header is left out of this comparison.
  const Bytes zeroOut = Load(folder.File("zero-out.trk"));
  EXPECT_EQ(Bytes(zeroOut.begin() + 1000, zeroOut.end()), Bytes(original.begin() + 1000, original.end()));
}

// Goes through four ways a write can fail or be abandoned, and expects that no file is left behind
// in any of them.
TEST(TrackVisFiberReader, WriteFailuresLeaveNoFile)
{
  TemporaryDirectory folder;
  auto bundle = MakeBundle({{{1, 2, 3}, {4, 5, 6}}});
  const std::string missing = (folder.Path() / "no-such-folder" / "out.trk").string();
  try
  {
    TrackVisFiberReader writer;
    writer.create(missing, bundle, false, false);
    ADD_FAILURE() << "created";
  }
  catch (const vorn::Exception &e)
  {
    EXPECT_NE(std::string(e.GetDescription()).find(missing), std::string::npos);
  }
  EXPECT_FALSE(std::filesystem::exists(missing));

  // A file that may not grow beyond 1500 bytes: the body cannot be written.
  Fiber fiber;
  // 500 points need 1000 + 4 + 500 * 12 = 7004 bytes, well beyond the limit of 1500, while the
  // header alone would fit.
  for (int i = 0; i < 500; ++i)
    fiber.push_back({double(i), 0, 0});
  auto large = MakeBundle({fiber});
  const std::string path = folder.File("limited.trk");
  rlimit saved;
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit limited = saved;
  // Lowers only the soft limit; the hard limit stays, so the process may raise the soft one again
  // afterwards.
  limited.rlim_cur = 1500;
  // By default SIGXFSZ ends the process. With the signal ignored, the write that crosses the limit
  // returns an error, which the writer can report.
  auto *previous = signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &limited);
  // Remembers the outcome so that it is checked after the limit is restored; the limit applies to
  // the whole process, not just to this file.
  bool thrown = false;
  try
  {
    WriteTrk(path, large);
  }
  catch (const vorn::Exception &e)
  {
    thrown = true;
    EXPECT_NE(std::string(e.GetDescription()).find(path), std::string::npos);
  }
  // Restored before the next steps, because the limit and the signal handling would otherwise
  // carry over into the tests that follow in this process.
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, previous);
  EXPECT_TRUE(thrown);
  EXPECT_FALSE(std::filesystem::exists(path)) << "the partial file is removed";

  // A header matrix that cannot be inverted cannot place the points.
  auto singular = bundle->GetDeepCopy();
  auto header = singular->GetTrackVisHeader();
  for (int c = 0; c < 3; ++c)
    header.vox_to_ras[1][c] = 0;
  singular->SetTrackVisHeader(header);
  EXPECT_THROW(WriteTrk(path, singular), vorn::Exception);
  EXPECT_FALSE(std::filesystem::exists(path));

  // Leaving before the fibers are written removes the file too.
  {
    TrackVisFiberReader writer;
    // Neither writeHdr, write nor close is called; the destructor at the end of this block has to
    // clean up.
    writer.create(path, bundle, false, false);
  }
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(TrackVisFiberReader, FiberCountFieldAndPrintedHeader)
{
  TemporaryDirectory folder;
  // The single point at the origin makes the points span 0 to 4, 0 to 5 and 0 to 6, in agreement
  // with the dimensions 4 5 6 at voxel size 1 expected below.
  auto bundle = MakeBundle({{{1, 2, 3}, {4, 5, 6}}, {{0, 0, 0}}});
  const std::string path = folder.File("out.trk");
  // Capturing starts before the writer exists and stops after it is gone, so all it prints is
  // included.
  vorn::testing::CaptureStdout capture;
  {
    TrackVisFiberReader writer;
    writer.create(path, bundle, true, true);
    EXPECT_FALSE(writer.IsTransformValid()) << "orientation (1, 0, 0, 0, 1, 0): element 3 is 0";
    // The order matters: writeHdr comes after updateTotal and replaces the 7 with the header's own
    // count of 2.
    writer.updateTotal(7);
    writer.writeHdr();
    writer.write(bundle);
    writer.close();
  }
  const std::string printed = capture.Stop();
  EXPECT_EQ(Decode(path).count, 2) << "writeHdr writes the header's own count again";

  std::vector<std::string> lines;
  std::istringstream in(printed);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  ASSERT_EQ(lines.size(), 29u) << printed;
  EXPECT_EQ(lines[0], std::string(56, '-'));
  EXPECT_EQ(lines[1].find("http"), std::string::npos);
  EXPECT_NE(lines[1].find("TrackVis"), std::string::npos);
  EXPECT_EQ(lines[4], "id_string (should be \"TRACK\"): TRACK");
  EXPECT_EQ(lines[5], "dim: [4 5 6]");
  EXPECT_EQ(lines[6], "voxel_size: [1 1 1]");
  EXPECT_EQ(lines[8], "vox_to_world: ");
  // The identity geometry in LPS has -1 on x in RAS, so the first printed row starts with -1.
  EXPECT_EQ(lines[9], "[[-1.000000e+00, 0.000000e+00, 0.000000e+00, 0.000000e+00]");
  EXPECT_EQ(lines[12], " [0.000000e+00, 0.000000e+00, 0.000000e+00, 1.000000e+00]]");
  EXPECT_EQ(lines[13], "voxel_order: LPS");
  EXPECT_EQ(lines[16], "image_orientation_patient: [1 0 0 0 1 0]");
  EXPECT_EQ(lines[23], "n_count: 2");
  EXPECT_EQ(lines[25], "hdr_size: 1000");
  EXPECT_EQ(lines[27], "Not printed: n_scalars, scalar_name, n_properties, property_name, reserved");
  EXPECT_EQ(lines[28], std::string(56, '-'));
}

TEST(TrackVisFiberReader, AFiberCountThatDiffersFromTheBodyIsNamedInOneWarning)
{
  // Every fiber of the body is read; n_count 0 leaves the count open.
  TemporaryDirectory folder;
  HeaderFields fields;
  fields.voxToRas = RasMatrix();
  // Each pair is the count in the header and the number of warnings expected. The body holds 2
  // fibers each time, so 1 is too low and 5 too high; both are read in full and give one warning.
  for (const auto &[count, warnings] : std::vector<std::pair<int, std::size_t>>{{2, 0}, {0, 0}, {1, 1}, {5, 1}})
  {
    SCOPED_TRACE(count);
    fields.count = count;
    const std::string path = folder.File("count.trk");
    Save(path, MakeFile(fields, FilePoints(Streamlines, Mirror(false, false, fields.dim), fields.voxelSize), false));
    CapturingLogBackend log;
    EXPECT_EQ(ReadTrk(path)->GetNumFibers(), 2u);
    EXPECT_EQ(CountRecords(log, vorn::Warn, "(n_count) but holds 2"), warnings);
  }
}
