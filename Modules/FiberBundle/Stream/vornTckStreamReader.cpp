#include "vornTckStreamReader.h"

#include "vornCustomMimeType.h"
#include "vornException.h"
#include "vornLog.h"
#include "vornPrintableText.h"
#include "vornTractogramLocaleGuard.h"
#include "vornTractogramPointCheck.h"

#include <boost/lexical_cast.hpp>
#include <itksys/SystemTools.hxx>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace
{
  // A header longer than this is not a tractogram header.
  constexpr std::size_t MAX_HEADER_BYTES = 16u << 20;

  struct TckHeader
  {
    std::string text;       // as read, for the log
    std::uint64_t size = 0; // bytes up to and including the END line
    std::optional<std::string> dataFile;
    std::optional<std::string> dataType;
    std::optional<std::string> count;
  };

  struct DataType
  {
    unsigned int bytes = 4; // per value
    bool bigEndian = false;
  };

  std::string Trimmed(const std::string &text)
  {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
      return std::string();
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
  }

  /** Reads the header line by line: "mrtrix tracks" first, "END" last. Lines
   *  may end in CR LF. */
  TckHeader ReadHeader(std::istream &file, const std::string &path)
  {
    TckHeader header;
    std::string line;
    bool first = true;
    while (true)
    {
      line.clear();
      char c;
      bool newline = false;
      while (file.get(c))
      {
        if (++header.size > MAX_HEADER_BYTES)
          vornThrow() << "Cannot read tck file " << path << ": the header is longer than " << MAX_HEADER_BYTES
                      << " bytes";
        if (c == '\n')
        {
          newline = true;
          break;
        }
        line += c;
      }
      if (!line.empty() && line.back() == '\r')
        line.pop_back();
      if (!newline && line.empty() && !file)
        vornThrow() << "Cannot read tck file " << path << ": the header has no END line";
      // Logged as a terminal can show it: a damaged header's bytes escaped.
      header.text += vorn::PrintableText(line) + "\n";

      // The writers pad lines with blanks (the first line so that it can be
      // rewritten in place): they do not belong to the key word.
      const std::string bare = line.substr(0, line.find_last_not_of(" \t") + 1);
      if (first)
      {
        if (bare != "mrtrix tracks")
          vornThrow() << "Cannot read tck file " << path << ": the first line is not \"mrtrix tracks\"";
        first = false;
      }
      else if (bare == "END")
        return header;
      else
      {
        const auto colon = line.find(':');
        if (colon != std::string::npos)
        {
          const std::string key = Trimmed(line.substr(0, colon));
          const std::string value = Trimmed(line.substr(colon + 1));
          if (key == "file" && !header.dataFile)
            header.dataFile = value;
          else if (key == "datatype" && !header.dataType)
            header.dataType = value;
          else if (key == "count" && !header.count)
            header.count = value;
        }
      }
      if (!newline)
        vornThrow() << "Cannot read tck file " << path << ": the header has no END line";
    }
  }

  DataType ParseDataType(const std::optional<std::string> &text, const std::string &path)
  {
    if (!text)
    {
      VORN_WARN << "The tck file " << path << " gives no datatype; reading Float32LE.";
      return DataType{4, false};
    }
    static const std::vector<std::pair<std::string, DataType>> known = {{"Float32", {4, false}},
                                                                        {"Float32LE", {4, false}},
                                                                        {"Float32BE", {4, true}},
                                                                        {"Float64", {8, false}},
                                                                        {"Float64LE", {8, false}},
                                                                        {"Float64BE", {8, true}}};
    for (const auto &[name, type] : known)
      if (*text == name)
        return type;
    vornThrow() << "Cannot read tck file " << path << ": unsupported datatype \"" << vorn::PrintableText(*text) << "\"";
  }

  std::uint64_t ParseDataOffset(const TckHeader &header, std::uint64_t fileSize, const std::string &path)
  {
    if (!header.dataFile)
      vornThrow() << "Could not parse header size from " << path;
    // "file: . <offset>": the data follow in this same file.
    const std::string &value = *header.dataFile;
    if (value.empty() || value[0] != '.' || (value.size() > 1 && value[1] != ' ' && value[1] != '\t'))
      vornThrow() << "Cannot read tck file " << path << ": the data are in another file (\"file: "
                  << vorn::PrintableText(value) << "\"), which is not supported";
    std::int32_t offset = -1;
    try
    {
      offset = boost::lexical_cast<std::int32_t>(Trimmed(value.substr(1)));
    }
    catch (const boost::bad_lexical_cast &)
    {
      vornThrow() << "Could not parse header size from " << path;
    }
    if (offset < 0)
      vornThrow() << "Could not parse header size from " << path;
    if (static_cast<std::uint64_t>(offset) < header.size)
      vornThrow() << "Cannot read tck file " << path << ": the data offset " << offset << " lies inside the header ("
                  << header.size << " bytes)";
    if (static_cast<std::uint64_t>(offset) > fileSize)
      vornThrow() << "Cannot read tck file " << path << ": the data offset " << offset
                  << " lies beyond the end of the file (" << fileSize << " bytes)";
    return static_cast<std::uint64_t>(offset);
  }

  double Decode(const char *bytes, const DataType &type)
  {
    char value[8];
    std::memcpy(value, bytes, type.bytes);
    // The host is little-endian (x86-64).
    if (type.bigEndian)
      std::reverse(value, value + type.bytes);
    if (type.bytes == 4)
    {
      float f;
      std::memcpy(&f, value, 4);
      return f;
    }
    double d;
    std::memcpy(&d, value, 8);
    return d;
  }

  /** MRtrix pads the count with zeros: compare numbers, not texts. */
  bool CountMatches(const std::string &count, std::uint64_t tracks)
  {
    try
    {
      return boost::lexical_cast<std::uint64_t>(Trimmed(count)) == tracks;
    }
    catch (const boost::bad_lexical_cast &)
    {
      return false;
    }
  }

  /** What a coordinate triple of a tck file stands for: three infinite
   *  values end the data, three NaNs close the track, a finite point within
   *  the coordinate limit is a point; anything else (a NaN or an infinity
   *  beside numbers, a coordinate beyond the limit) is a damaged point. */
  enum class TripleKind
  {
    Point,
    TrackEnd,
    DataEnd,
    Damaged
  };

  template <typename T>
  TripleKind KindOf(T x, T y, T z)
  {
    // Points first, by far the most triples: no marker is one (infinities
    // and NaNs are no coordinates).
    const T point[3] = {x, y, z};
    if (vorn::IsTractogramPoint(point))
      return TripleKind::Point;
    if (std::isinf(x) && std::isinf(y) && std::isinf(z))
      return TripleKind::DataEnd;
    if (std::isnan(x) && std::isnan(y) && std::isnan(z))
      return TripleKind::TrackEnd;
    return TripleKind::Damaged;
  }

  /** Decodes `count` native (little-endian float) triples as the reader does
   *  one by one, on several threads: a point (x and y negated) goes to the
   *  next place of `coordinates`, three NaNs close the track (the running
   *  point count is appended to `offsets`), three infinities end the data
   *  and what follows them is not looked at. `pointCount` is
   *  the running point count, before and after. A damaged triple stops the
   *  decoding there like an end marker, and is given in `damaged`. */
  void DecodeNativeTriples(const char *bytes,
                           std::size_t count,
                           float *coordinates,
                           vtkIdType &pointCount,
                           std::vector<vtkIdType> &offsets,
                           std::uint64_t &tracksRead,
                           bool &endMarker,
                           std::optional<std::array<float, 3>> &damaged,
                           bool threadedDecoding)
  {
    // Fixed parts (not one per thread), each found on its own: how many points
    // it holds, and where an end marker stops it.
    constexpr int parts = 32;
    struct Part
    {
      std::size_t begin = 0, end = 0, stop = 0;
      bool damaged = false;
      vtkIdType points = 0, first = 0;
      std::vector<vtkIdType> closes;
    };
    std::array<Part, parts> part;
    auto triple = [bytes](std::size_t i, float v[3]) { std::memcpy(v, bytes + 12 * i, 3 * sizeof(float)); };
    const bool threaded = threadedDecoding && count >= 16384;
    if (!threaded)
    {
      // On one thread, one pass: the parts' counts serve only the threads.
      vtkIdType next = pointCount;
      for (std::size_t i = 0; i < count; ++i)
      {
        float v[3];
        triple(i, v);
        if (vorn::IsTractogramPoint(v))
        {
          float *point = coordinates + 3 * next++;
          point[0] = -v[0];
          point[1] = -v[1];
          point[2] = v[2];
          continue;
        }
        const TripleKind kind = KindOf(v[0], v[1], v[2]);
        if (kind == TripleKind::TrackEnd)
        {
          offsets.push_back(next);
          ++tracksRead;
          continue;
        }
        if (kind == TripleKind::Damaged)
          damaged = std::array<float, 3>{v[0], v[1], v[2]};
        else
          endMarker = true;
        break;
      }
      pointCount = next;
      return;
    }
#pragma omp parallel for schedule(static) if (threaded)
    for (int p = 0; p < parts; ++p)
    {
      Part &r = part[p];
      r.begin = count * p / parts;
      r.end = count * (p + 1) / parts;
      r.stop = r.end;
      for (std::size_t i = r.begin; i < r.end; ++i)
      {
        float v[3];
        triple(i, v);
        // Points, by far the most triples, without the call.
        if (vorn::IsTractogramPoint(v))
        {
          ++r.points;
          continue;
        }
        const TripleKind kind = KindOf(v[0], v[1], v[2]);
        if (kind == TripleKind::DataEnd || kind == TripleKind::Damaged)
        {
          r.stop = i;
          r.damaged = kind == TripleKind::Damaged;
          break;
        }
        if (kind == TripleKind::Point)
          ++r.points;
      }
    }
    // Parts after the first end marker are not used.
    int used = 0;
    vtkIdType running = pointCount;
    for (; used < parts; ++used)
    {
      part[used].first = running;
      running += part[used].points;
      if (part[used].stop < part[used].end)
      {
        if (part[used].damaged)
        {
          float v[3];
          triple(part[used].stop, v);
          damaged = std::array<float, 3>{v[0], v[1], v[2]};
        }
        else
          endMarker = true;
        ++used;
        break;
      }
    }
#pragma omp parallel for schedule(static) if (threaded)
    for (int p = 0; p < used; ++p)
    {
      Part &r = part[p];
      vtkIdType next = r.first;
      for (std::size_t i = r.begin; i < r.stop; ++i)
      {
        float v[3];
        triple(i, v);
        // Every triple before the stop is a point or closes a track.
        if (!vorn::IsTractogramPoint(v))
          r.closes.push_back(next);
        else
        {
          float *point = coordinates + 3 * next++;
          point[0] = -v[0];
          point[1] = -v[1];
          point[2] = v[2];
        }
      }
    }
    for (int p = 0; p < used; ++p)
    {
      offsets.insert(offsets.end(), part[p].closes.begin(), part[p].closes.end());
      tracksRead += part[p].closes.size();
    }
    pointCount = running;
  }
} // namespace

vorn::TckStreamReader::TckStreamReader(const std::string &path) : m_Path(path)
{
  TractogramLocaleGuard locale;
  VORN_INFO << "Loading tractogram (MRtrix format): " << itksys::SystemTools::GetFilenameName(path);
  m_File.open(path, std::ios::binary);
  if (!m_File)
    vornThrow() << "Cannot open tck file " << path << ": " << std::strerror(errno);
  m_File.seekg(0, std::ios::end);
  const auto fileSize = static_cast<std::uint64_t>(m_File.tellg());
  m_File.seekg(0);

  const TckHeader header = ReadHeader(m_File, path);
  VORN_INFO << "TCK Header:";
  VORN_INFO << header.text;
  const DataType type = ParseDataType(header.dataType, path);
  const std::uint64_t offset = ParseDataOffset(header, fileSize, path);
  m_Count = header.count;
  m_ValueBytes = type.bytes;
  m_BigEndian = type.bigEndian;

  m_DataOffset = offset;
  const std::size_t tripleBytes = 3 * type.bytes;
  m_Capacity = static_cast<vtkIdType>((fileSize - offset) / tripleBytes);
  this->Rewind();
}

void vorn::TckStreamReader::Rewind()
{
  m_File.clear();
  m_File.seekg(static_cast<std::streamoff>(m_DataOffset));
  // No more than the size measured at opening is read, even if the file
  // grows meanwhile: callers size their point arrays by PointCapacity.
  m_BytesLeft = static_cast<std::uint64_t>(m_Capacity) * 3 * m_ValueBytes;
  m_TracksRead = 0;
  m_EndMarker = false;
  m_EndOfFile = false;
}

std::uint64_t vorn::TckStreamReader::ReadTrackBounds(double bounds[6])
{
  // Only the points of closed tracks count; those of the track still open
  // join them when it closes. Points need no room beyond a block.
  std::vector<float> coordinates(3 * BlockTriples);
  std::vector<vtkIdType> closes;
  const float infinity = std::numeric_limits<float>::infinity();
  float low[3] = {infinity, infinity, infinity}, high[3] = {-infinity, -infinity, -infinity};
  float openLow[3] = {infinity, infinity, infinity}, openHigh[3] = {-infinity, -infinity, -infinity};
  vtkIdType openPoints = 0;
  std::uint64_t fibers = 0;
  auto extend = [&](vtkIdType from, vtkIdType to)
  {
    for (vtkIdType i = from; i < to; ++i)
      for (int axis = 0; axis < 3; ++axis)
      {
        const float value = coordinates[3 * i + axis];
        openLow[axis] = std::min(openLow[axis], value);
        openHigh[axis] = std::max(openHigh[axis], value);
      }
    openPoints += to - from;
  };
  while (true)
  {
    closes.clear();
    vtkIdType count = 0;
    if (!this->ReadBlock(coordinates.data(), count, closes))
      break;
    vtkIdType from = 0;
    for (const vtkIdType close : closes)
    {
      extend(from, close);
      from = close;
      if (openPoints == 0)
        continue; // an empty track, which is no fiber
      ++fibers;
      for (int axis = 0; axis < 3; ++axis)
      {
        low[axis] = std::min(low[axis], openLow[axis]);
        high[axis] = std::max(high[axis], openHigh[axis]);
        openLow[axis] = infinity;
        openHigh[axis] = -infinity;
      }
      openPoints = 0;
    }
    extend(from, count);
  }
  for (int axis = 0; axis < 3; ++axis)
  {
    bounds[2 * axis] = low[axis];
    bounds[2 * axis + 1] = high[axis];
  }
  this->Rewind();
  // The raw block served the threaded decoding of this pass; a caller that
  // decodes on one thread has no use for it.
  std::vector<char>().swap(m_Buffer);
  return fibers;
}

vorn::TckStreamReader::~TckStreamReader() = default;

bool vorn::TckStreamReader::ReadBlock(float *coordinates, vtkIdType &pointCount, std::vector<vtkIdType> &closes)
{
  if (m_EndMarker || m_EndOfFile || m_BytesLeft == 0)
    return false;
  const std::size_t tripleBytes = 3 * m_ValueBytes;
  const std::size_t request = static_cast<std::size_t>(std::min<std::uint64_t>(this->BlockBytes(), m_BytesLeft));
  // Native single-precision triples decoded on one thread are read straight
  // into the caller's room and decoded where they lie: a point never moves
  // forward (separators only drop out), so each triple is read before its
  // place is written. Every other case goes through the raw block.
  const bool inPlace = m_ValueBytes == 4 && !m_BigEndian && !m_Threaded;
  if (!inPlace && m_Buffer.size() < request)
    m_Buffer.resize(this->BlockBytes());
  char *raw = inPlace ? reinterpret_cast<char *>(coordinates + 3 * pointCount) : m_Buffer.data();
  m_File.read(raw, static_cast<std::streamsize>(request));
  const auto got = static_cast<std::size_t>(m_File.gcount());
  m_BytesLeft -= got;
  m_EndOfFile = got < request;
  const std::size_t triples = got / tripleBytes;
  if (m_ValueBytes == 4 && !m_BigEndian)
  {
    std::optional<std::array<float, 3>> damaged;
    DecodeNativeTriples(
        raw, triples, coordinates, pointCount, closes, m_TracksRead, m_EndMarker, damaged, m_Threaded);
    if (damaged)
      this->RefuseDamagedPoint(damaged->data());
  }
  else
  {
    const DataType type{m_ValueBytes, m_BigEndian};
    for (std::size_t i = 0; i < triples && !m_EndMarker; ++i)
    {
      const char *bytes = m_Buffer.data() + i * tripleBytes;
      const double x = Decode(bytes, type);
      const double y = Decode(bytes + type.bytes, type);
      const double z = Decode(bytes + 2 * type.bytes, type);
      const TripleKind kind = KindOf(x, y, z);
      if (kind == TripleKind::DataEnd)
        m_EndMarker = true;
      else if (kind == TripleKind::Damaged)
      {
        const double point[3] = {x, y, z};
        this->RefuseDamagedPoint(point);
      }
      else if (kind == TripleKind::TrackEnd)
      {
        // An empty track still closes here; the bundle drops empty lines.
        closes.push_back(pointCount);
        ++m_TracksRead;
      }
      else
      {
        float *point = coordinates + 3 * pointCount++;
        point[0] = static_cast<float>(-x);
        point[1] = static_cast<float>(-y);
        point[2] = static_cast<float>(z);
      }
    }
  }
  return true;
}

template <typename T>
void vorn::TckStreamReader::RefuseDamagedPoint(const T *point) const
{
  // The tracks closed so far number the one that holds the point.
  vornThrow() << "Cannot read tck file " << m_Path << ": " << TractogramPointProblem(m_TracksRead, point)
              << (m_ValueBytes == 8 ? " (read as 64-bit values, as its datatype says)" : "");
}

void vorn::TckStreamReader::CheckEnd(vtkIdType unclosedPoints) const
{
  // Read as nibabel reads the format: the data end with the end marker right
  // after a track's separator.
  if (!m_EndMarker)
    vornThrow() << "Cannot read tck file " << m_Path
                << ": its data end without the end-of-data marker (inf, inf, inf); the file is cut short or its "
                   "datatype is not that of its data";
  if (unclosedPoints > 0)
    vornThrow() << "Cannot read tck file " << m_Path << ": its last track (" << unclosedPoints
                << " points) is not closed by a separator (NaN, NaN, NaN) before the end-of-data marker";
  // The end marker says the data are whole: a count that disagrees (writers
  // that stop early leave the count of the tracks they set out to write) is
  // the header's mistake, not the data's.
  if (m_Count && !CountMatches(*m_Count, m_TracksRead) && !m_CountWarned)
  {
    m_CountWarned = true;
    VORN_WARN << "The tck file " << m_Path << " announces " << PrintableText(*m_Count)
              << " tracks (count:) but its data, whole up to the end-of-data marker, hold " << m_TracksRead
              << "; all " << m_TracksRead << " are read.";
  }
}

bool vorn::TckStreamReader::IsTckFile(const std::string &path)
{
  CustomMimeType tck;
  tck.AddExtension(FileExtension());
  return tck.AppliesTo(path);
}
