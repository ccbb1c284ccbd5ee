/*
 * Streams a tractogram to disk: Create() picks a format by extension, Append() encodes one
 * streamline into the staged file, and Finish() goes back to fill in what was unknown at the
 * start, closes the file and commits it. The base class owns the staging, through which paths,
 * failures and the commit pass; the format classes own their open file handles. A TrackVis file
 * needs only its header rewritten, while a VTK file gathers weights, point counts and colours in
 * scratch files until its points are complete. Finish() ends a writer's use, since it gives up the
 * main file handle.
 */
#include "vornTractogramStreamWriter.h"

#include "vornFileExtension.h"
#include "vornBaseGeometry.h"
#include "vornException.h"
#include "vornFiberPolyDataAccess.h"
#include "vornTrackVisSpace.h"
#include "vornTractogramGeometry.h"
#include "vornTractogramOutputFile.h"

#include <vnl/algo/vnl_matrix_inverse.h>
#include <vnl/vnl_matrix_fixed.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

// Kept behind a pointer so that the header needs no definition of the output file class.
// Constructing it already creates the staged file, so a target that cannot be written fails before
// a format class opens anything.
struct vorn::TractogramStreamWriter::Staging
{
  explicit Staging(const std::string &path) : output(path) {}
  TractogramOutputFile output;
};

namespace
{
  // Swaps the four bytes unconditionally, which gives big-endian data on a little-endian host: the
  // integer 1 becomes the bytes 00 00 00 01. The copy through an integer reads the bits of a float
  // without breaking the aliasing rules.
  template <typename T>
  T BigEndian(T value)
  {
    static_assert(sizeof(T) == 4, "32-bit values only");
    std::uint32_t bits;
    std::memcpy(&bits, &value, 4);
    bits = __builtin_bswap32(bits);
    std::memcpy(&value, &bits, 4);
    return value;
  }

  /** TrackVis: header, then per streamline its point count and points; the
   *  header's n_count is fixed at the end. */
  class TrkStreamWriter : public vorn::TractogramStreamWriter
  {
  public:
    TrkStreamWriter(const std::string &path, const vorn::BaseGeometry *reference)
      : TractogramStreamWriter(path), m_FromBounds(reference == nullptr)
    {
      // Without a reference the grid is that of the streamlines' bounds: its
      // matrix does not depend on them, only its size, written at the end.
      vorn::Geometry3D::Pointer own;
      // The smart pointer keeps the derived geometry alive while the raw pointer is used in the
      // rest of the constructor.
      if (!reference)
        reference = own = vorn::TractogramGeometry(nullptr);
      FillHeader(*reference);
      const std::string problem = vorn::TrackVisSpace::CheckHeader(m_Header, true);
      if (!problem.empty())
        Fail("the reference geometry gives no TrackVis header: " + problem);
      bool substituted = false;
      const std::array<float, 3> sizes = vorn::TrackVisSpace::VoxelSizes(m_Header, substituted);
      const vorn::TrackVisSpace::Matrix toWorld = vorn::TrackVisSpace::VoxmmToWorld(m_Header, sizes, true);
      vnl_matrix_fixed<double, 4, 4> m;
      for (unsigned int r = 0; r < 4; ++r)
        for (unsigned int c = 0; c < 4; ++c)
          m(r, c) = toWorld[r][c];
      // Streamlines arrive in world coordinates but are stored in the header's own space, so the
      // header's matrix to world is inverted once here and applied to each point in Append().
      const vnl_matrix_fixed<double, 4, 4> inverse = vnl_matrix_inverse<double>(m.as_matrix()).as_matrix();
      for (unsigned int r = 0; r < 3; ++r)
        for (unsigned int c = 0; c < 4; ++c)
        {
          m_Inverse[r][c] = inverse(r, c);
          if (!std::isfinite(m_Inverse[r][c]))
            Fail("the reference geometry's matrix cannot be inverted");
        }
      // Half a voxel per axis, added after the inverse matrix. With a voxel size of 2, a
      // coordinate that the matrix maps to 0 is stored as 1.
      for (unsigned int r = 0; r < 3; ++r)
        m_Half[r] = sizes[r] * 0.5f;

      m_File = Open(GetWritePath(), "wb");
      // Reserves the header's bytes with a count of 0. Finish() overwrites exactly these bytes, so
      // the streamlines behind them need not move.
      if (std::fwrite(&m_Header, 1, sizeof(m_Header), m_File) != sizeof(m_Header))
        Fail(std::string("cannot write its header: ") + std::strerror(errno));
    }

    ~TrkStreamWriter() override
    {
      // Still open only when Finish() did not get as far as closing it. This runs before the base
      // class destroys the staging, so the file is closed before its folder goes.
      if (m_File)
        std::fclose(m_File);
    }

    void Append(const float *xyz, std::size_t count, float) override
    {
      // The count is stored as a signed 32-bit number, so a larger one would not survive the cast
      // below.
      if (count == 0 || count > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        Fail("a streamline of " + std::to_string(count) + " points cannot be stored");
      if (m_FromBounds)
        for (std::size_t k = 0; k < 3 * count; ++k)
        {
          // The remainder of k by 3 is the axis and each axis has a minimum and a maximum slot: k
          // = 4 is the y of the second point and updates slots 2 and 3. A NaN compares false and
          // leaves the bounds as they were.
          m_Bounds[2 * (k % 3)] = std::min(m_Bounds[2 * (k % 3)], static_cast<double>(xyz[k]));
          m_Bounds[2 * (k % 3) + 1] = std::max(m_Bounds[2 * (k % 3) + 1], static_cast<double>(xyz[k]));
        }
      m_Values.resize(3 * count);
      for (std::size_t j = 0; j < count; ++j)
      {
        // Computed in double and narrowed once at the end, so that large offsets in the matrix
        // cost less precision.
        const double w[3] = {xyz[3 * j], xyz[3 * j + 1], xyz[3 * j + 2]};
        for (unsigned int r = 0; r < 3; ++r)
          m_Values[3 * j + r] = static_cast<float>(m_Inverse[r][0] * w[0] + m_Inverse[r][1] * w[1] +
                                                   m_Inverse[r][2] * w[2] + m_Inverse[r][3] + m_Half[r]);
      }
      const std::int32_t n = static_cast<std::int32_t>(count);
      // One record is the count followed by its coordinates: 3 points take 4 + 36 = 40 bytes.
      if (std::fwrite(&n, 4, 1, m_File) != 1 ||
          std::fwrite(m_Values.data(), sizeof(float), m_Values.size(), m_File) != m_Values.size())
        Fail(std::string("cannot write streamline ") + std::to_string(m_Streamlines) + ": " + std::strerror(errno));
      ++m_Streamlines;
    }

    void Finish() override
    {
      // More streamlines than the field holds: 0, "not recorded", as the format allows.
      const std::int32_t count = m_Streamlines > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())
                                   ? 0
                                   : static_cast<std::int32_t>(m_Streamlines);
      // Replaces the provisional grid by the one around all appended points. Points already
      // written stay valid because the matrix used for them is the same. Without streamlines the
      // bounds are still infinite, so null is passed instead.
      if (m_FromBounds)
        FillHeader(*vorn::TractogramGeometry(m_Streamlines > 0 ? m_Bounds : nullptr));
      m_Header.n_count = count;
      if (std::fseek(m_File, 0, SEEK_SET) != 0 || std::fwrite(&m_Header, 1, sizeof(m_Header), m_File) != sizeof(m_Header) ||
          std::fflush(m_File) != 0)
        Fail(std::string("cannot write its header: ") + std::strerror(errno));
      std::FILE *file = m_File;
      // Cleared before closing, so that the destructor does not close the handle a second time if
      // the close fails and throws.
      m_File = nullptr;
      if (std::fclose(file) != 0)
        Fail(std::string("cannot close it: ") + std::strerror(errno));
      // Must follow the close: until then, data may still sit in the stream's buffer and be absent
      // from the file that is moved.
      Commit();
    }

  private:
    void FillHeader(const vorn::BaseGeometry &geometry)
    {
      std::memset(&m_Header, 0, sizeof(m_Header));
      vorn::TrackVisSpace::FillFromGeometry(geometry, m_Header);
      // Append() writes three coordinates per point and nothing else, so the header must announce
      // no extra values per point or per streamline.
      m_Header.n_scalars = 0;
      m_Header.n_properties = 0;
      m_Header.n_count = 0;
      m_Header.hdr_size = 1000;
    }

    bool m_FromBounds;
    // Minimum and maximum for x, y and z in turn. They start inverted so that the first point sets
    // both: an x of 5 gives 5 and 5.
    double m_Bounds[6] = {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                          std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                          std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    vorn::TrackVisHeader m_Header;
    // The upper three rows of the inverse, with the translation in the last column.
    double m_Inverse[3][4];
    float m_Half[3];
    std::FILE *m_File = nullptr;
    std::vector<float> m_Values;
  };

  /** VTK legacy binary poly data (big-endian): the points go to the file as
   *  they come, under a POINTS line whose count is filled in at the end; the
   *  point counts of the streamlines and the orientation colours of their
   *  points wait in companion files of the staging folder and follow the
   *  points at the end (lines, weights, colours). */
  class VtkStreamWriter : public vorn::TractogramStreamWriter
  {
  public:
    explicit VtkStreamWriter(const std::string &path)
      : TractogramStreamWriter(path)
    {
      m_File = Open(GetWritePath(), "wb");
      m_Counts = Companion(".counts");
      m_Colors = Companion(".colors");
      m_Weights = Companion(".weights");
      const std::string head = "# vtk DataFile Version 4.2\nvtk output\nBINARY\nDATASET POLYDATA\nPOINTS ";
      Write(m_File, head.data(), head.size());
      // The header text starts at byte 0, so its length is the offset of the blank count field
      // that Finish() fills.
      m_CountOffset = static_cast<long>(head.size());
      // Room for any count; VTK reads the number and the type as words.
      const std::string placeholder = std::string(CountWidth, ' ') + " float\n";
      Write(m_File, placeholder.data(), placeholder.size());
    }

    ~VtkStreamWriter() override
    {
      for (std::FILE *file : {m_File, m_Counts, m_Colors, m_Weights})
        if (file)
          std::fclose(file);
    }

    // Each call adds one weight, one count and four colour bytes per point to the scratch files,
    // in the same order as the points. Finish() relies on these staying in step.
    void Append(const float *xyz, std::size_t count, float weight) override
    {
      if (count == 0)
        Fail("a streamline without points cannot be stored");
      const float storedWeight = BigEndian(weight);
      Write(m_Weights, &storedWeight, sizeof(storedWeight));
      m_Values.resize(3 * count);
      for (std::size_t k = 0; k < 3 * count; ++k)
        m_Values[k] = BigEndian(xyz[k]);
      Write(m_File, m_Values.data(), m_Values.size() * sizeof(float));

      // The direction at each point: to the next point at the start, between
      // the neighbours inside, from the one before at the end.
      m_ColorBytes.resize(4 * count);
      for (std::size_t j = 0; j < count; ++j)
      {
        unsigned char *rgba = &m_ColorBytes[4 * j];
        rgba[3] = 255;
        // A single point has no neighbour to give a direction, so it becomes opaque black.
        if (count == 1)
        {
          rgba[0] = rgba[1] = rgba[2] = 0;
          continue;
        }
        // With 3 points the pairs (a, b) are (0, 1), (0, 2) and (2, 1). The sign of the difference
        // does not matter, as the colour takes absolute values.
        const std::size_t a = j == 0 ? 0 : (j + 1 < count ? j - 1 : count - 1);
        const std::size_t b = j == 0 ? 1 : (j + 1 < count ? j + 1 : count - 2);
        double d[3];
        for (unsigned int c = 0; c < 3; ++c)
          d[c] = static_cast<double>(xyz[3 * a + c]) - static_cast<double>(xyz[3 * b + c]);
        const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        // A step of (3, 4, 0) has length 5 and gives 153, 204 and 0 before conversion to bytes.
        // Coinciding points have length 0; their zero difference is used undivided, which avoids
        // 0/0 and gives black.
        for (unsigned int c = 0; c < 3; ++c)
          rgba[c] = vorn::fibers::ToColorByte(255.0 * std::abs(length == 0 ? d[c] : d[c] / length));
      }
      Write(m_Colors, m_ColorBytes.data(), m_ColorBytes.size());
      const std::uint32_t n = static_cast<std::uint32_t>(count);
      // Kept in the host's byte order because Finish() computes with it, unlike the weights and
      // colours, which are copied to the file unchanged.
      Write(m_Counts, &n, sizeof(n));
      m_Points += count;
      ++m_Streamlines;
    }

    void Finish() override
    {
      // The number of integers in the LINES section: one count per streamline plus one id per
      // point. Streamlines of 3 and 2 points give 7, written as 3 0 1 2 2 3 4. The limit also
      // keeps the running id below within 32 bits.
      const std::uint64_t size = m_Points + m_Streamlines;
      if (size > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
        Fail("its " + std::to_string(m_Points) + " points are more than a VTK legacy file can number");
      char line[128];
      Write(m_File, "\n", 1);
      std::snprintf(line, sizeof(line), "LINES %llu %llu\n", static_cast<unsigned long long>(m_Streamlines),
                    static_cast<unsigned long long>(size));
      Write(m_File, line, std::strlen(line));
      // Per streamline its count and its point ids, which run on from fiber to fiber.
      std::rewind(m_Counts);
      // Counts are read in blocks of 65536, so memory does not grow with the number of
      // streamlines, only with the points of one block.
      std::vector<std::uint32_t> counts(65536);
      std::vector<std::int32_t> ids;
      std::int32_t next = 0;
      for (std::size_t read; (read = std::fread(counts.data(), 4, counts.size(), m_Counts)) > 0;)
      {
        ids.clear();
        for (std::size_t f = 0; f < read; ++f)
        {
          ids.push_back(BigEndian(static_cast<std::int32_t>(counts[f])));
          for (std::uint32_t j = 0; j < counts[f]; ++j)
            ids.push_back(BigEndian(next++));
        }
        Write(m_File, ids.data(), ids.size() * 4);
      }
      // A failed read ends the loop just as the end of the file does; comparing the ids given out
      // with the points appended tells the two apart.
      if (static_cast<std::uint64_t>(next) != m_Points)
        Fail("its point counts could not be read back");

      std::snprintf(line, sizeof(line), "\nCELL_DATA %llu\nFIELD FieldData 1\nFIBER_WEIGHTS 1 %llu float\n",
                    static_cast<unsigned long long>(m_Streamlines), static_cast<unsigned long long>(m_Streamlines));
      Write(m_File, line, std::strlen(line));
      std::vector<char> block(1 << 20);
      Copy(m_Weights, block);

      std::snprintf(line, sizeof(line), "\nPOINT_DATA %llu\nFIELD FieldData 1\nFIBER_COLORS 4 %llu unsigned_char\n",
                    static_cast<unsigned long long>(m_Points), static_cast<unsigned long long>(m_Points));
      Write(m_File, line, std::strlen(line));
      Copy(m_Colors, block);
      Write(m_File, "\n", 1);

      std::snprintf(line, sizeof(line), "%llu", static_cast<unsigned long long>(m_Points));
      // Done last, since it moves the write position back to the head of the file. The digits
      // overwrite only leading blanks: 1234 leaves 16 of the 20 before the type.
      if (std::fseek(m_File, m_CountOffset, SEEK_SET) != 0)
        Fail(std::string("cannot write its point count: ") + std::strerror(errno));
      Write(m_File, line, std::strlen(line));
      std::FILE *file = m_File;
      m_File = nullptr;
      if (std::fflush(file) != 0 || std::fclose(file) != 0)
        Fail(std::string("cannot close it: ") + std::strerror(errno));
      Commit();
    }

  private:
    // The largest 64-bit unsigned number has 20 digits, so no count can run into the type that
    // follows.
    static constexpr std::size_t CountWidth = 20;

    /** A scratch file beside the staged one, unlinked at once: nothing is
     *  left of it however the program ends. */
    std::FILE *Companion(const char *suffix)
    {
      if (GetWritePath() == GetPath())
      {
        // Written in place (a device): scratch goes to the temporary folder.
        std::FILE *file = std::tmpfile();
        if (!file)
          Fail(std::string("cannot open a scratch file: ") + std::strerror(errno));
        return file;
      }
      const std::string path = GetWritePath() + suffix;
      // Opened for writing and reading, since Finish() reads it back through this same handle;
      // once the name is removed, there is no other way to reach the data.
      std::FILE *file = Open(path, "w+b");
      std::remove(path.c_str());
      return file;
    }

    /** Appends a companion file to the file. */
    void Copy(std::FILE *companion, std::vector<char> &block)
    {
      // Besides returning to the start, this is the repositioning C requires between writing a
      // stream and reading it.
      std::rewind(companion);
      for (std::size_t read; (read = std::fread(block.data(), 1, block.size(), companion)) > 0;)
        Write(m_File, block.data(), read);
      if (std::ferror(companion))
        Fail(std::string("cannot read back its scratch data: ") + std::strerror(errno));
    }

    void Write(std::FILE *file, const void *data, std::size_t bytes)
    {
      if (bytes > 0 && std::fwrite(data, 1, bytes, file) != bytes)
        Fail(std::string("cannot write it: ") + std::strerror(errno));
    }

    std::FILE *m_File = nullptr;
    std::FILE *m_Counts = nullptr;
    std::FILE *m_Colors = nullptr;
    std::FILE *m_Weights = nullptr;
    long m_CountOffset = 0;
    std::uint64_t m_Points = 0;
    std::vector<float> m_Values;
    std::vector<unsigned char> m_ColorBytes;
  };
} // namespace

// The extensions here must match those Create() handles, so a new format has to be added in both.
bool vorn::TractogramStreamWriter::CanWrite(const std::string &path)
{
  const std::string extension = LowerCaseFileExtension(path);
  return extension == ".trk" || extension == ".fib" || extension == ".vtk";
}

std::unique_ptr<vorn::TractogramStreamWriter> vorn::TractogramStreamWriter::Create(const std::string &path,
                                                                                     const BaseGeometry *reference)
{
  const std::string extension = LowerCaseFileExtension(path);
  if (extension == ".trk")
    return std::make_unique<TrkStreamWriter>(path, reference);
  if (extension == ".fib" || extension == ".vtk")
    return std::make_unique<VtkStreamWriter>(path);
  vornThrow() << "Cannot write tractogram '" << path << "' as it is made: only .trk, .fib and .vtk files can be.";
}

vorn::TractogramStreamWriter::TractogramStreamWriter(const std::string &path)
  : m_Staging(std::make_unique<Staging>(path))
{
}

// Defined here because the unique pointer needs the complete Staging type to delete it. Deleting
// it removes the staged file unless it was committed.
vorn::TractogramStreamWriter::~TractogramStreamWriter() = default;

const std::string &vorn::TractogramStreamWriter::GetPath() const
{
  return m_Staging->output.GetPath();
}

const std::string &vorn::TractogramStreamWriter::GetWritePath() const
{
  return m_Staging->output.GetWritePath();
}

std::FILE *vorn::TractogramStreamWriter::Open(const std::string &path, const char *mode) const
{
  std::FILE *file = std::fopen(path.c_str(), mode);
  if (!file)
    Fail(std::string("cannot open it for writing: ") + std::strerror(errno));
  return file;
}

void vorn::TractogramStreamWriter::Fail(const std::string &what) const
{
  // Rethrow() works on the exception being handled, so the message is thrown and caught here
  // first; calling it with none active would end the program.
  try
  {
    vornThrow() << "Cannot write tractogram '" << GetPath() << "': " << what;
  }
  catch (...)
  {
    m_Staging->output.Rethrow();
  }
}

// Format classes call this once, as the last step of Finish(), with the file complete and closed.
void vorn::TractogramStreamWriter::Commit()
{
  m_Staging->output.Commit();
}
