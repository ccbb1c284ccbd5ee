#include "vornTrackVisStreamReader.h"

#include "vornException.h"
#include "vornCustomMimeType.h"
#include "vornLog.h"
#include "vornTrackVisSpace.h"
#include "vornTractogramPointCheck.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace
{
  constexpr std::size_t TrkHeaderBytes = sizeof(vorn::TrackVisHeader);
  // Points decoded per block of a fiber, so a long fiber needs no raw copy of its own.
  constexpr std::int64_t BlockPoints = 4096;

  template <typename T>
  void SwapBytes(T &value)
  {
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    std::reverse(bytes, bytes + sizeof(T));
    std::memcpy(&value, bytes, sizeof(T));
  }

  template <typename T, std::size_t N>
  void SwapBytes(T (&values)[N])
  {
    for (T &value : values)
      SwapBytes(value);
  }

  /** Every numeric field of a big-endian header into host order. */
  void SwapHeader(vorn::TrackVisHeader &h)
  {
    SwapBytes(h.dim);
    SwapBytes(h.voxel_size);
    SwapBytes(h.origin);
    SwapBytes(h.n_scalars);
    SwapBytes(h.n_properties);
    for (auto &row : h.vox_to_ras)
      SwapBytes(row);
    SwapBytes(h.image_orientation_patient);
    SwapBytes(h.n_count);
    SwapBytes(h.version);
    SwapBytes(h.hdr_size);
  }

  std::string TrkErrorText(int error) { return error ? std::strerror(error) : "unknown error"; }
} // namespace

vorn::TrackVisPlacement vorn::PlaceTrackVisPoints(const TrackVisHeader &header,
                                                  const std::string &file,
                                                  bool applyMatrix,
                                                  bool flipX,
                                                  bool flipY,
                                                  bool flipZ,
                                                  const char *action)
{
  const std::string problem = TrackVisSpace::CheckHeader(header, applyMatrix);
  if (!problem.empty())
    vornThrow() << "Cannot " << action << " TrackVis file '" << file << "': " << problem << ".";

  TrackVisPlacement placement;
  bool substituted = false;
  placement.voxelSizes = TrackVisSpace::VoxelSizes(header, substituted);
  if (substituted)
    VORN_WARN << "TrackVis file '" << file << "': voxel size (" << header.voxel_size[0] << ", "
              << header.voxel_size[1] << ", " << header.voxel_size[2]
              << ") is not positive on every axis; 1 mm is used there.";
  if (applyMatrix && !TrackVisSpace::MatrixRecorded(header))
  {
    VORN_WARN << "TrackVis file '" << file << "': vox_to_ras is not recorded ("
              << (header.version == 1 ? "format version 1 has none" : "element [3][3] is 0")
              << "); points are taken as millimetres of the world axes.";
  }
  std::string note;
  const TrackVisSpace::Matrix matrix = TrackVisSpace::VoxmmToWorld(header, placement.voxelSizes, applyMatrix, &note);
  if (!note.empty())
    VORN_WARN << "TrackVis file '" << file << "': " << note << ".";
  const bool flips[3] = {flipX, flipY, flipZ};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      placement.matrix[r][c] = r < 3 && flips[r] ? -matrix[r][c] : matrix[r][c];
  return placement;
}

bool vorn::TrackVisStreamReader::IsTrackVisFile(const std::string &path)
{
  // The extension of the TrackVis reader's mime type.
  CustomMimeType trk;
  trk.AddExtension("trk");
  return trk.AppliesTo(path);
}

vorn::TrackVisStreamReader::TrackVisStreamReader(const std::string &path) : m_Path(path)
{
  std::memset(&m_Header, 0, sizeof(m_Header));
  std::FILE *in = std::fopen(path.c_str(), "rb");
  if (!in)
    vornThrow() << "Unable to open file '" << path << "': " << TrkErrorText(errno);
  // Fibers are read a few values at a time: a large buffer keeps that cheap.
  m_FileBuffer.resize(std::size_t(1) << 20);
  std::setvbuf(in, m_FileBuffer.data(), _IOFBF, m_FileBuffer.size());

  // The size bounds every fiber read later.
  std::int64_t size = -1;
  if (fseeko(in, 0, SEEK_END) == 0)
    size = ftello(in);
  if (size < 0 || fseeko(in, 0, SEEK_SET) != 0)
  {
    std::fclose(in);
    vornThrow() << "Unable to read TrackVis file '" << path << "': its size cannot be determined.";
  }

  TrackVisHeader header;
  const std::size_t count = std::fread(&header, 1, TrkHeaderBytes, in);
  if (std::ferror(in))
  {
    const int error = errno;
    std::fclose(in);
    vornThrow() << "Unable to read file '" << path << "': " << TrkErrorText(error);
  }
  if (count < TrkHeaderBytes)
  {
    std::fclose(in);
    vornThrow() << "'" << path << "' is not a TrackVis file: it holds " << count << " bytes, fewer than the "
                << TrkHeaderBytes << "-byte header.";
  }

  bool swap = false;
  if (header.hdr_size != static_cast<std::int32_t>(TrkHeaderBytes))
  {
    std::int32_t swapped = header.hdr_size;
    SwapBytes(swapped);
    if (swapped != static_cast<std::int32_t>(TrkHeaderBytes))
    {
      std::fclose(in);
      vornThrow() << "'" << path << "' is not a TrackVis file: its header size field reads " << header.hdr_size
                  << " instead of " << TrkHeaderBytes << ".";
    }
    swap = true;
    SwapHeader(header);
  }
  // Versions 1 and 2 of the format; version 3 headers are laid out as version
  // 2 ones and read as such, as other readers do.
  if (header.version < 1 || header.version > 3)
  {
    std::fclose(in);
    vornThrow() << "Cannot read TrackVis file '" << path << "': its version field reads " << header.version
                << "; only versions 1 and 2 of the format are read.";
  }
  if (header.version == 3)
    VORN_WARN << "TrackVis file '" << path << "' has format version 3; it is read as version 2.";
  if (header.n_scalars < 0 || header.n_properties < 0)
  {
    std::fclose(in);
    vornThrow() << "TrackVis file '" << path << "' announces " << header.n_scalars << " scalars per point and "
                << header.n_properties << " properties per fiber; counts cannot be negative.";
  }

  m_File = in;
  m_Header = header;
  m_SwapBytes = swap;
  m_Remaining = size - static_cast<std::int64_t>(TrkHeaderBytes);
  m_BodyBytes = m_Remaining;
}

void vorn::TrackVisStreamReader::Rewind()
{
  if (fseeko(m_File, static_cast<off_t>(TrkHeaderBytes), SEEK_SET) != 0)
    vornThrow() << "Unable to read TrackVis file '" << m_Path << "': cannot go back to its first fiber.";
  m_Remaining = m_BodyBytes;
  m_Fiber = 0;
}

vorn::TrackVisStreamReader::~TrackVisStreamReader()
{
  if (m_File)
    std::fclose(m_File);
}

void vorn::TrackVisStreamReader::SetPlacement(bool applyMatrix, bool flipX, bool flipY, bool flipZ)
{
  m_Placement = PlaceTrackVisPoints(m_Header, m_Path, applyMatrix, flipX, flipY, flipZ, "read");
  m_Placed = true;
  if (m_Header.n_scalars > 0 || m_Header.n_properties > 0)
    VORN_INFO << "TrackVis file '" << m_Path << "' carries " << m_Header.n_scalars << " scalars per point and "
              << m_Header.n_properties << " properties per fiber; they are skipped.";
}

bool vorn::TrackVisStreamReader::ReadFiber(std::vector<float> &points)
{
  if (!m_Placed)
    vornThrow() << "TrackVis file '" << m_Path << "': no placement set before reading fibers.";
  if (m_Remaining <= 0)
  {
    // n_count 0 leaves the count open (a writer that could not go back).
    if (!m_EndChecked && m_Header.n_count > 0 && m_Header.n_count != m_Fiber)
      VORN_WARN << "TrackVis file '" << m_Path << "' announces " << m_Header.n_count << " fibers (n_count) but holds "
                << m_Fiber << "; all " << m_Fiber << " are read.";
    m_EndChecked = true;
    return false;
  }
  const std::int64_t fiber = m_Fiber;
  if (m_Remaining < 4)
    vornThrow() << "TrackVis file '" << m_Path << "' ends inside the point count of fiber " << fiber << ".";
  std::int32_t count = 0;
  if (std::fread(&count, 4, 1, m_File) != 1)
    vornThrow() << "Error during read of TrackVis file '" << m_Path << "' at fiber " << fiber << ".";
  if (m_SwapBytes)
    SwapBytes(count);
  m_Remaining -= 4;
  if (count < 1)
    vornThrow() << "TrackVis file '" << m_Path << "': trying to read a fiber with " << count << " points! (fiber "
                << fiber << ")";

  const std::int64_t scalars = m_Header.n_scalars;
  const std::int64_t properties = m_Header.n_properties;
  const std::int64_t valuesPerPoint = 3 + scalars;
  const std::int64_t needed = (std::int64_t(count) * valuesPerPoint + properties) * 4;
  if (needed > m_Remaining)
    vornThrow() << "TrackVis file '" << m_Path << "' ends inside fiber " << fiber << ": it announces " << count
                << " points (" << needed << " bytes) but only " << m_Remaining << " bytes remain.";

  const std::array<float, 3> &sizes = m_Placement.voxelSizes;
  const float half0 = sizes[0] * 0.5f, half1 = sizes[1] * 0.5f, half2 = sizes[2] * 0.5f;
  const double(&m)[4][4] = m_Placement.matrix;
  // The matrix in locals: the loop below keeps it in registers.
  const double m00 = m[0][0], m01 = m[0][1], m02 = m[0][2], m03 = m[0][3];
  const double m10 = m[1][0], m11 = m[1][1], m12 = m[1][2], m13 = m[1][3];
  const double m20 = m[2][0], m21 = m[2][1], m22 = m[2][2], m23 = m[2][3];
  constexpr double limit = TractogramCoordinateLimit;
  points.resize(static_cast<std::size_t>(3 * count));
  float *out = points.data();
  for (std::int64_t done = 0; done < count;)
  {
    const std::int64_t chunk = std::min<std::int64_t>(BlockPoints, count - done);
    m_Block.resize(static_cast<std::size_t>(chunk * valuesPerPoint));
    if (std::fread(m_Block.data(), sizeof(float), m_Block.size(), m_File) != m_Block.size())
      vornThrow() << "Error during read of TrackVis file '" << m_Path << "' in fiber " << fiber << ".";
    if (m_SwapBytes)
      for (float &value : m_Block)
        SwapBytes(value);
    const float *in = m_Block.data();
    float *placed = out;
    // Every point is checked as read and as placed (the header's matrix may carry a point beyond
    // the limit too); the block's verdict is summed without a branch per point, and a block that
    // fails is walked again for its first bad point, which the refusal names.
    bool usable = true;
    for (std::int64_t p = 0; p < chunk; ++p, out += 3)
    {
      // The point as the file has it, less half a voxel, in single precision.
      const float *file = in + p * valuesPerPoint;
      const double v0 = static_cast<float>(file[0] - half0), v1 = static_cast<float>(file[1] - half1),
                   v2 = static_cast<float>(file[2] - half2);
      out[0] = static_cast<float>(m00 * v0 + m01 * v1 + m02 * v2 + m03);
      out[1] = static_cast<float>(m10 * v0 + m11 * v1 + m12 * v2 + m13);
      out[2] = static_cast<float>(m20 * v0 + m21 * v1 + m22 * v2 + m23);
      usable &= (std::fabs(double(file[0])) <= limit) & (std::fabs(double(file[1])) <= limit) &
                (std::fabs(double(file[2])) <= limit) & (std::fabs(double(out[0])) <= limit) &
                (std::fabs(double(out[1])) <= limit) & (std::fabs(double(out[2])) <= limit);
    }
    if (!usable)
      for (std::int64_t p = 0; p < chunk; ++p)
      {
        const float *file = in + p * valuesPerPoint;
        if (!IsTractogramPoint(file))
          vornThrow() << "Cannot read TrackVis file '" << m_Path << "': " << TractogramPointProblem(fiber, file) << ".";
        if (!IsTractogramPoint(placed + 3 * p))
          vornThrow() << "Cannot read TrackVis file '" << m_Path << "': " << TractogramPointProblem(fiber, placed + 3 * p)
                      << " once placed by the header's vox_to_ras.";
      }
    done += chunk;
  }
  if (properties > 0)
  {
    m_Block.resize(static_cast<std::size_t>(properties));
    if (std::fread(m_Block.data(), sizeof(float), m_Block.size(), m_File) != m_Block.size())
      vornThrow() << "Error during read of TrackVis file '" << m_Path << "' in fiber " << fiber << ".";
  }
  m_Remaining -= needed;
  ++m_Fiber;
  return true;
}
