#include "vornVtkFiberStreamReader.h"

#include "vornTractogramPointCheck.h"

#include "vornException.h"
#include "vornFiberBundleMimeTypes.h"
#include "vornVtkLegacyLayoutCheck.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace
{
  // Legacy binary files are big-endian.
  std::uint32_t FromBigEndian(std::uint32_t value) { return __builtin_bswap32(value); }

  float FloatFromBigEndian(float value)
  {
    std::uint32_t bits;
    std::memcpy(&bits, &value, 4);
    bits = FromBigEndian(bits);
    std::memcpy(&value, &bits, 4);
    return value;
  }

  bool SameWord(const std::string &word, const char *expected)
  {
    const std::size_t n = std::strlen(expected);
    if (word.size() != n)
      return false;
    for (std::size_t i = 0; i < n; ++i)
      if (std::tolower(static_cast<unsigned char>(word[i])) != expected[i])
        return false;
    return true;
  }

  /** Bytes per value of the legacy types this layout may skip; 0 for others. */
  std::int64_t ValueBytes(const std::string &type)
  {
    if (SameWord(type, "unsigned_char") || SameWord(type, "char"))
      return 1;
    if (SameWord(type, "short") || SameWord(type, "unsigned_short"))
      return 2;
    if (SameWord(type, "int") || SameWord(type, "unsigned_int") || SameWord(type, "float"))
      return 4;
    if (SameWord(type, "double"))
      return 8;
    return 0;
  }

  /** Reads the head of a legacy file as VTK's reader does: words between
   *  white space, lines, and the byte offsets of the binary sections. */
  class Head
  {
  public:
    explicit Head(std::FILE *file) : m_File(file) {}

    /** A line without its end; false at the end of the file or for a line of more than 256 characters. */
    bool Line(std::string &line)
    {
      line.clear();
      for (int c; (c = std::getc(m_File)) != EOF;)
      {
        if (c == '\n')
          return true;
        if (line.size() >= 256)
          return false;
        line.push_back(static_cast<char>(c));
      }
      return !line.empty();
    }

    /** The next word; false at the end of the file. */
    bool Word(std::string &word)
    {
      word.clear();
      int c;
      while ((c = std::getc(m_File)) != EOF && std::isspace(c))
        ;
      for (; c != EOF && !std::isspace(c); c = std::getc(m_File))
      {
        if (word.size() >= 256)
          return false;
        word.push_back(static_cast<char>(c));
      }
      if (c != EOF)
        std::ungetc(c, m_File);
      return !word.empty();
    }

    /** A count: a whole number of at most 18 digits. */
    bool Count(std::int64_t &count)
    {
      std::string word;
      if (!Word(word) || word.empty() || word.size() > 18 ||
          !std::all_of(word.begin(), word.end(), [](unsigned char c) { return std::isdigit(c); }))
        return false;
      count = std::stoll(word);
      return true;
    }

    /** Skips the rest of the line (a binary section starts after it) and
     *  `bytes` more; gives the section's offset. False where the file ends first. */
    bool Section(std::int64_t bytes, std::int64_t fileSize, std::int64_t &offset)
    {
      std::string rest;
      if (!Line(rest) || !std::all_of(rest.begin(), rest.end(), [](unsigned char c) { return std::isspace(c); }))
        return false;
      offset = ftello(m_File);
      if (offset < 0 || bytes > fileSize - offset)
        return false;
      return fseeko(m_File, bytes, SEEK_CUR) == 0;
    }

  private:
    std::FILE *m_File;
  };

  struct Layout
  {
    std::int64_t points = 0, pointsOffset = 0;
    std::int64_t lines = 0, linesSize = 0, linesOffset = 0;
    std::int64_t weightsOffset = -1;
  };

  /** The layout of the file, or false for a file of another one. */
  bool ReadLayout(std::FILE *file, std::int64_t fileSize, Layout &layout)
  {
    Head head(file);
    std::string line, word, type;
    // Version 5 files hold their cells as offsets and connectivity.
    if (!head.Line(line) || line.rfind("# vtk DataFile Version ", 0) != 0 || line.size() < 24 || line[23] < '1' ||
        line[23] > '4' || (line.size() > 24 && line[24] != '.'))
      return false;
    if (!head.Line(line) || !head.Word(word) || !SameWord(word, "binary"))
      return false;
    if (!head.Word(word) || !SameWord(word, "dataset") || !head.Word(word) || !SameWord(word, "polydata"))
      return false;
    if (!head.Word(word) || !SameWord(word, "points") || !head.Count(layout.points) || !head.Word(type) ||
        !SameWord(type, "float") || layout.points > fileSize / 12 ||
        !head.Section(12 * layout.points, fileSize, layout.pointsOffset))
      return false;
    if (!head.Word(word) || !SameWord(word, "lines") || !head.Count(layout.lines) || !head.Count(layout.linesSize) ||
        layout.linesSize > fileSize / 4 || layout.lines > layout.linesSize ||
        !head.Section(4 * layout.linesSize, fileSize, layout.linesOffset))
      return false;
    if (!head.Word(word) || SameWord(word, "point_data"))
      return true; // no cell data: no weights
    std::int64_t cells = 0, arrays = 0;
    if (!SameWord(word, "cell_data") || !head.Count(cells) || cells != layout.lines || !head.Word(word) ||
        !SameWord(word, "field") || !head.Word(word) || !head.Count(arrays))
      return false;
    for (std::int64_t a = 0; a < arrays; ++a)
    {
      std::string name;
      std::int64_t components = 0, tuples = 0;
      if (!head.Word(name) || !head.Count(components) || !head.Count(tuples) || !head.Word(type))
        return false;
      if (name == "FIBER_WEIGHTS")
      {
        if (components != 1 || tuples != layout.lines || !SameWord(type, "float"))
          return false;
        std::int64_t offset = 0;
        if (!head.Section(4 * tuples, fileSize, offset))
          return false;
        layout.weightsOffset = offset;
        return true;
      }
      const std::int64_t bytes = ValueBytes(type);
      std::int64_t skipped = 0;
      if (bytes == 0 || components > fileSize || tuples > fileSize / std::max<std::int64_t>(1, components) ||
          !head.Section(bytes * components * tuples, fileSize, skipped))
        return false;
      // An array with metadata: the layout is not ours.
      const std::int64_t next = ftello(file);
      if (!head.Word(word) || SameWord(word, "metadata") || fseeko(file, next, SEEK_SET) != 0)
        return false;
    }
    return true;
  }

  std::FILE *OpenAt(const std::string &path, std::int64_t offset, std::vector<char> &buffer)
  {
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (!file)
      return nullptr;
    buffer.resize(std::size_t(1) << 20);
    std::setvbuf(file, buffer.data(), _IOFBF, buffer.size());
    if (fseeko(file, offset, SEEK_SET) != 0)
    {
      std::fclose(file);
      return nullptr;
    }
    return file;
  }
} // namespace

bool vorn::VtkFiberStreamReader::IsVtkFiberFile(const std::string &path)
{
  return FiberBundleMimeTypes::FIBERBUNDLE_VTK_MIMETYPE().AppliesTo(path);
}

std::unique_ptr<vorn::VtkFiberStreamReader> vorn::VtkFiberStreamReader::Open(const std::string &path)
{
  Layout layout;
  {
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (!file)
      return nullptr;
    std::int64_t size = -1;
    if (fseeko(file, 0, SEEK_END) == 0)
      size = ftello(file);
    const bool ours = size >= 0 && fseeko(file, 0, SEEK_SET) == 0 && ReadLayout(file, size, layout);
    std::fclose(file);
    if (!ours)
      return nullptr;
  }
  // What the VTK tractogram reader refuses is refused there.
  try
  {
    CheckLegacyPolyDataLayout(path);
  }
  catch (const std::exception &)
  {
    return nullptr;
  }

  std::unique_ptr<VtkFiberStreamReader> reader(new VtkFiberStreamReader);
  reader->m_Path = path;
  reader->m_NumberOfPoints = layout.points;
  reader->m_NumberOfLines = layout.lines;
  reader->m_LinesSize = layout.linesSize;
  reader->m_WeightsOffset = layout.weightsOffset;
  reader->m_Lines = OpenAt(path, layout.linesOffset, reader->m_LinesBuffer);
  reader->m_Points = OpenAt(path, layout.pointsOffset, reader->m_PointsBuffer);
  if (!reader->m_Lines || !reader->m_Points)
    return nullptr;
  return reader;
}

vorn::VtkFiberStreamReader::~VtkFiberStreamReader()
{
  for (std::FILE *file : {m_Lines, m_Points})
    if (file)
      std::fclose(file);
}

bool vorn::VtkFiberStreamReader::ReadFiber(std::vector<float> &points)
{
  if (m_Line == m_NumberOfLines)
  {
    // Points no fiber uses, or cell values no cell holds, are not ours.
    if (m_NextPoint != m_NumberOfPoints || m_ValuesRead != m_LinesSize)
      throw NotStreamable();
    return false;
  }
  std::uint32_t count = 0;
  if (m_ValuesRead >= m_LinesSize || std::fread(&count, 4, 1, m_Lines) != 1)
    throw NotStreamable();
  count = FromBigEndian(count);
  // An empty line is no fiber: the bundle drops it, and its weight with the array.
  if (count < 1 || count > m_LinesSize - m_ValuesRead - 1 || count > m_NumberOfPoints - m_NextPoint)
    throw NotStreamable();
  m_Ids.resize(count);
  if (std::fread(m_Ids.data(), 4, count, m_Lines) != count)
    throw NotStreamable();
  for (std::uint32_t j = 0; j < count; ++j)
    if (FromBigEndian(m_Ids[j]) != static_cast<std::uint64_t>(m_NextPoint + j))
      throw NotStreamable();
  points.resize(3 * std::size_t(count));
  if (std::fread(points.data(), 4, points.size(), m_Points) != points.size())
    vornThrow() << "Error during read of fiber file '" << m_Path << "' in fiber " << m_Line << ".";
  for (float &value : points)
    value = FloatFromBigEndian(value);
  // A damaged point is the VTK reader's to refuse, in its words.
  for (std::uint32_t j = 0; j < count; ++j)
    if (!IsTractogramPoint(&points[3 * std::size_t(j)]))
      throw NotStreamable();
  m_ValuesRead += 1 + count;
  m_NextPoint += count;
  ++m_Line;
  return true;
}

std::vector<float> vorn::VtkFiberStreamReader::ReadWeights()
{
  std::vector<float> weights;
  if (m_WeightsOffset < 0)
    return weights;
  weights.resize(static_cast<std::size_t>(m_NumberOfLines));
  if (fseeko(m_Lines, m_WeightsOffset, SEEK_SET) != 0 ||
      std::fread(weights.data(), 4, weights.size(), m_Lines) != weights.size())
    vornThrow() << "Error during read of the fiber weights of fiber file '" << m_Path << "'.";
  for (float &weight : weights)
  {
    weight = FloatFromBigEndian(weight);
    if (weight < 0)
      weight = 0;
  }
  return weights;
}
