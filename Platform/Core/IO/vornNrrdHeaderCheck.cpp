#include "vornNrrdHeaderCheck.h"

#include "vornException.h"
#include "vornIOMessage.h"
#include "vornImageIOCheckSupport.h"
#include "vornImageIOGeometryCheck.h"

#include <itkImageIOBase.h>
#include <itkMacro.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iomanip>
#include <locale.h>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace
{
  namespace NrrdText
  {
    std::string Trim(const std::string &text)
    {
      const auto first = text.find_first_not_of(" \t\r\n\v\f");
      const auto last = text.find_last_not_of(" \t\r\n\v\f");
      return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
    }

    /** The names of types, encodings and kinds are compared without regard to case. */
    std::string LowerName(std::string text)
    {
      std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
      return text;
    }

    bool IsGridKind(const std::string &kind)
    {
      return kind == "domain" || kind == "space" || kind == "time" || kind == "???" || kind == "none";
    }

    locale_t ClassicLocale()
    {
      static const locale_t c = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
      return c;
    }

    std::string Figure(double value)
    {
      std::ostringstream out;
      out.imbue(std::locale::classic());
      out << std::setprecision(4) << value;
      return out.str();
    }
  } // namespace NrrdText
} // namespace

std::string vorn::ShownNrrdText(const std::string &text)
{
  return ShownFileText(text);
}

vorn::NrrdHeaderFields::NrrdHeaderFields(const std::string &bytes)
{
  if (bytes.compare(0, 4, "NRRD") != 0)
    return;
  m_Nrrd = true;
  std::size_t at = 0;
  bool first = true;
  bool listing = false;
  while (at < bytes.size())
  {
    const auto end = bytes.find('\n', at);
    // The last line of a header cut at the limit is no line.
    if (end == std::string::npos && bytes.size() >= HeaderLimit)
    {
      m_Cut = true;
      break;
    }
    const std::size_t next = end == std::string::npos ? bytes.size() : end + 1;
    std::string line = bytes.substr(at, next - at);
    m_Text += line;
    at = next;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
      line.pop_back();
    if (first)
    {
      first = false; // the magic
      continue;
    }
    if (line.empty())
    {
      m_Ended = end != std::string::npos;
      m_DataOffset = next;
      break;
    }
    if (listing)
    {
      m_Listed.push_back(line);
      continue;
    }
    if (line[0] == '#')
      continue;
    // "key:=value": the format forbids ":=" only inside the key, so the key
    // ends at the first ":=" ("ITK:History:=..." is a key/value line), unless
    // a field's ": " comes before it (as the NRRD library tells them apart).
    const auto pair = line.find(":=");
    const auto field = line.find(": ");
    if (pair != std::string::npos && (field == std::string::npos || pair < field))
    {
      m_Keys.emplace_back(line.substr(0, pair), line.substr(pair + 2));
      continue;
    }
    const auto colon = line.find(':');
    const std::string name = colon == std::string::npos ? std::string() : Canonical(line.substr(0, colon));
    if (line.size() > m_LongestLine.size() && name != "content")
      m_LongestLine = line;
    if (colon == std::string::npos)
      continue; // no field: the IO refuses the line
    const std::string value = NrrdText::Trim(line.substr(colon + 1));
    m_Fields.emplace_back(name, value);
    if (name == "datafile" && value.compare(0, 4, "LIST") == 0)
      listing = true;
  }
  if (!m_Ended && m_DataOffset == 0)
    m_DataOffset = at;
}

vorn::NrrdHeaderFields vorn::NrrdHeaderFields::Read(const std::string &path)
{
  const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0)
    return NrrdHeaderFields(std::string());
  const IOCheck::FileIdentity identity = IOCheck::FileIdentity::OfDescriptor(descriptor);
  // The magic first: another file (a NIfTI asked whether it is a NRRD) is
  // not read on.
  std::string bytes;
  auto readUpTo = [&](std::size_t limit) {
    std::size_t have = bytes.size();
    bytes.resize(limit);
    while (have < limit)
    {
      const ssize_t got = ::read(descriptor, &bytes[have], limit - have);
      if (got < 0 && errno == EINTR)
        continue;
      if (got <= 0)
        break;
      have += static_cast<std::size_t>(got);
    }
    bytes.resize(have);
  };
  readUpTo(4);
  if (bytes == "NRRD")
    readUpTo(HeaderLimit);
  close(descriptor);
  NrrdHeaderFields header(bytes);
  header.m_Identity = identity;
  return header;
}

std::string vorn::NrrdHeaderFields::Canonical(const std::string &name)
{
  std::string canonical;
  for (const char c : name)
    if (c != ' ' && c != '\t')
      canonical += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return canonical == "centerings" ? "centers" : canonical;
}

bool vorn::NrrdHeaderFields::Has(const std::string &field) const
{
  const std::string name = Canonical(field);
  return std::any_of(m_Fields.begin(), m_Fields.end(), [&](const auto &f) { return f.first == name; });
}

std::string vorn::NrrdHeaderFields::Field(const std::string &field) const
{
  const std::string name = Canonical(field);
  for (const auto &f : m_Fields)
    if (f.first == name)
      return f.second;
  return "";
}

bool vorn::NrrdHeaderFields::HasKey(const std::string &key) const
{
  return std::any_of(m_Keys.begin(), m_Keys.end(), [&](const auto &k) { return k.first == key; });
}

std::string vorn::NrrdHeaderFields::Key(const std::string &key) const
{
  for (const auto &k : m_Keys)
    if (k.first == key)
      return k.second;
  return "";
}

bool vorn::NrrdHeaderFields::DataFiles(const std::string &headerPath, std::vector<std::string> &files) const
{
  files.clear();
  const std::string given = Field("data file");
  if (given.empty())
    return true;
  if (given.compare(0, 4, "LIST") == 0)
  {
    for (const std::string &name : m_Listed)
      files.push_back(vorn::IOCheck::BesideHeader(headerPath, name));
    return true;
  }
  // "name%03d.raw <min> <max> <step> [<subdim>]": a sprintf pattern.
  const auto percent = given.find('%');
  std::istringstream words(given);
  std::string pattern;
  words >> pattern;
  if (percent == std::string::npos)
  {
    files.push_back(vorn::IOCheck::BesideHeader(headerPath, given));
    return true;
  }
  long long first = 0, last = 0, step = 0;
  words.imbue(std::locale::classic());
  if (!(words >> first >> last >> step) || step == 0 || (last - first) / step < 0 ||
      (last - first) / step >= 1000000)
    return false;
  // One conversion, "%d" with an optional width: nothing else is formatted.
  const auto spec = pattern.find('%');
  auto d = pattern.find_first_not_of("0123456789", spec + 1);
  if (d == std::string::npos || pattern[d] != 'd' || pattern.find('%', d) != std::string::npos || d - spec > 4)
    return false;
  const std::string width = pattern.substr(spec + 1, d - spec - 1);
  for (long long i = first; step > 0 ? i <= last : i >= last; i += step)
  {
    std::string number = std::to_string(i < 0 ? -i : i);
    const std::size_t w = width.empty() ? 0 : std::stoul(width);
    if (number.size() < w)
      number.insert(0, w - number.size(), width[0] == '0' ? '0' : ' ');
    if (i < 0)
      number.insert(0, "-");
    files.push_back(vorn::IOCheck::BesideHeader(headerPath, pattern.substr(0, spec) + number + pattern.substr(d + 1)));
  }
  return true;
}

bool vorn::ParseNrrdNumber(const std::string &text, double &value)
{
  const std::string word = NrrdText::Trim(text);
  if (word.empty())
    return false;
  char *end = nullptr;
  value = strtod_l(word.c_str(), &end, NrrdText::ClassicLocale());
  return end == word.c_str() + word.size();
}

bool vorn::ParseNrrdVectors(const std::string &text, std::vector<std::vector<double>> &vectors)
{
  vectors.clear();
  std::size_t at = 0;
  for (;;)
  {
    at = text.find_first_not_of(" \t\r\n\v\f", at);
    if (at == std::string::npos)
      return !vectors.empty();
    if (text.compare(at, 4, "none") == 0)
    {
      vectors.emplace_back();
      at += 4;
      if (at < text.size() && !std::isspace(static_cast<unsigned char>(text[at])))
        return false;
      continue;
    }
    if (text[at] != '(')
      return false;
    const auto close = text.find(')', at);
    if (close == std::string::npos)
      return false;
    std::vector<double> vector;
    const std::string inside = text.substr(at + 1, close - at - 1);
    std::size_t from = 0;
    for (;;)
    {
      const auto comma = inside.find(',', from);
      double value = 0;
      if (!ParseNrrdNumber(inside.substr(from, comma == std::string::npos ? std::string::npos : comma - from), value))
        return false;
      vector.push_back(value);
      if (comma == std::string::npos)
        break;
      from = comma + 1;
    }
    vectors.push_back(vector);
    at = close + 1;
  }
}

std::string vorn::WhyNoRotation(const double m[3][3])
{
  double worst = 0;
  double lengths[3] = {};
  for (unsigned int a = 0; a < 3; ++a)
    for (unsigned int b = 0; b < 3; ++b)
    {
      double dot = 0;
      for (unsigned int r = 0; r < 3; ++r)
        dot += m[r][a] * m[r][b];
      if (a == b)
        lengths[a] = std::sqrt(dot);
      worst = std::max(worst, std::fabs(dot - (a == b ? 1.0 : 0.0)));
    }
  // Six decimals, as the toolkit writes a frame, keep this below 1e-5.
  if (worst <= 1e-4)
    return "";
  const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                     m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                     m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  using NrrdText::Figure;
  return "its columns have lengths " + Figure(lengths[0]) + ", " + Figure(lengths[1]) + ", " + Figure(lengths[2]) +
         " and its determinant is " + Figure(det) + " (a rotation's are 1, or -1 for the determinant of a reflection)";
}

long double vorn::NrrdTypeSize(const std::string &given)
{
  const std::string type = NrrdText::LowerName(given);
  static const std::pair<const char *, int> sizes[] = {
    {"signed char", 1}, {"int8", 1}, {"int8_t", 1}, {"uchar", 1}, {"unsigned char", 1}, {"uint8", 1},
    {"uint8_t", 1}, {"short", 2}, {"short int", 2}, {"signed short", 2}, {"signed short int", 2},
    {"int16", 2}, {"int16_t", 2}, {"ushort", 2}, {"unsigned short", 2}, {"unsigned short int", 2},
    {"uint16", 2}, {"uint16_t", 2}, {"int", 4}, {"signed int", 4}, {"int32", 4}, {"int32_t", 4},
    {"uint", 4}, {"unsigned int", 4}, {"uint32", 4}, {"uint32_t", 4}, {"longlong", 8}, {"long long", 8},
    {"long long int", 8}, {"signed long long", 8}, {"signed long long int", 8}, {"int64", 8},
    {"int64_t", 8}, {"ulonglong", 8}, {"unsigned long long", 8}, {"unsigned long long int", 8},
    {"uint64", 8}, {"uint64_t", 8}, {"float", 4}, {"double", 8}};
  for (const auto &entry : sizes)
    if (type == entry.first)
      return entry.second;
  return 0;
}

namespace
{
  bool IsTextEncoding(const std::string &given)
  {
    const std::string encoding = NrrdText::LowerName(given);
    return encoding == "ascii" || encoding == "text" || encoding == "txt";
  }

  bool IsGzipEncoding(const std::string &given)
  {
    const std::string encoding = NrrdText::LowerName(given);
    return encoding == "gzip" || encoding == "gz";
  }

  bool IsRawEncoding(const std::string &given) { return NrrdText::LowerName(given) == "raw"; }
} // namespace

long double vorn::NrrdBytesPerFileByte(const NrrdHeaderFields &header, long double componentSize)
{
  if (header.Has("data file"))
    return 0; // the data lies in other files
  const std::string encoding = header.Field("encoding");
  if (IsRawEncoding(encoding))
    return 1;
  if (IsGzipEncoding(encoding))
    return 1100; // beyond what deflate can compress to
  if (IsTextEncoding(encoding))
    return componentSize; // a value and a separator take two characters at least
  return 0; // bzip2 and hex are left to the IO
}

bool vorn::NrrdPromise(const std::string &path, NrrdPromisedData &data)
{
  return NrrdPromise(path, NrrdHeaderFields::Read(path), data);
}

bool vorn::NrrdPromise(const std::string &path, const NrrdHeaderFields &header, NrrdPromisedData &data)
{
  // A detached header may end without the blank line.
  if (!header.IsNrrd() || header.CutAtLimit())
    return false;
  data.header = header.Text();
  data.fields = header;
  const long double typeSize = NrrdTypeSize(header.Field("type"));
  std::vector<std::uint64_t> &sizes = data.sizes;
  if (typeSize == 0 || !vorn::IOCheck::WholeNumbers(header.Field("sizes"), sizes))
    return false;
  const std::string encoding = header.Field("encoding");
  if (IsGzipEncoding(encoding))
    data.compressed = true;
  else if (!IsRawEncoding(encoding))
    return false; // text, hex and bzip2 are the IO's to count
  for (const char *skip : {"byte skip", "line skip"})
    if (header.Has(skip) && header.Field(skip) != "0")
      return false;
  std::vector<std::string> files;
  if (!header.DataFiles(path, files) || files.size() > 1 || header.Field("data file").compare(0, 4, "LIST") == 0)
    return false; // lists of files and patterns are the IO's to count
  if (files.empty())
  {
    if (!header.HasBlankLine())
      return false; // no data at all: the IO refuses it
    data.file = path;
    data.offset = header.DataOffset();
  }
  else
  {
    data.file = files.front();
    data.offset = 0;
  }
  std::istringstream kinds(NrrdText::LowerName(header.Field("kinds")));
  std::string kind;
  data.extents.clear();
  for (std::uint64_t size : sizes)
    if (!(kinds >> kind) || NrrdText::IsGridKind(kind))
      data.extents.push_back(size);
  return vorn::IOCheck::PixelBytes(sizes, typeSize, data.pixelBytes);
}

bool vorn::ImageIOGeometryCheck::NrrdPixelPromise(const std::string &path, NrrdPixels &pixels)
{
  return NrrdPixelPromise(path, NrrdHeaderFields::Read(path), pixels);
}

bool vorn::ImageIOGeometryCheck::NrrdPixelPromise(const std::string &path,
                                                  const NrrdHeaderFields &header,
                                                  NrrdPixels &pixels)
{
  NrrdPromisedData data;
  if (!NrrdPromise(path, header, data))
    return false;
  pixels.file = data.file;
  pixels.offset = data.offset;
  pixels.compressed = data.compressed;
  pixels.pixelBytes = data.pixelBytes;
  pixels.sizes = data.sizes;
  pixels.identity = header.Identity();
  pixels.type = NrrdText::LowerName(header.Field("type"));
  std::istringstream kinds(header.Field("kinds"));
  pixels.kinds.clear();
  for (std::string kind; kinds >> kind;)
    pixels.kinds.push_back(kind);
  return true;
}

namespace
{
  /** Refuses a data file that is there but no regular file ("/dev/zero", a
   *  folder, a pipe): the IO would read it as pixels or wait on it. A file
   *  that is not there is the IO's to name. */
  void CheckDataFiles(const std::string &path, const vorn::NrrdHeaderFields &header)
  {
    // ITK's NRRD library reads the pixels of a data file named "-" from the
    // standard input: an app would take whatever comes there, or wait on it.
    const std::vector<std::string> &listed = header.ListedDataFiles();
    if (header.Field("data file") == "-" || std::find(listed.begin(), listed.end(), "-") != listed.end())
      vornThrow() << "Cannot read \"" << path << "\": its data file \"-\" (the standard input) is not a regular file";
    std::vector<std::string> files;
    if (!header.DataFiles(path, files))
      vornThrow() << "Cannot read \"" << path << "\": its \"data file:\" field \""
                  << vorn::ShownNrrdText(header.Field("data file")) << "\" is no pattern of file names it can read";
    for (const std::string &file : files)
    {
      struct stat status{};
      if (stat(file.c_str(), &status) == 0 && !S_ISREG(status.st_mode))
        vornThrow() << "Cannot read \"" << path << "\": its data file \"" << vorn::ShownNrrdText(file)
                    << "\" is not a regular file";
    }
  }

  /** Reads text-encoded pixels ("encoding: ascii") with bounds: ITK's NRRD
   *  IO reads each value into a buffer of fixed size, which a long run of
   *  characters without a separator overruns. Every value the header
   *  promises must be there, each a number read whole. */
  void CheckTextData(const std::string &path, const vorn::NrrdHeaderFields &header)
  {
    std::vector<std::uint64_t> sizes;
    if (!vorn::IOCheck::WholeNumbers(header.Field("sizes"), sizes))
      return; // the IO refuses sizes it cannot read
    long double promised = 1;
    for (std::uint64_t size : sizes)
      promised *= static_cast<long double>(size);
    std::vector<std::string> files;
    header.DataFiles(path, files);
    if (files.size() > 1)
      vornThrow() << "Cannot read \"" << path << "\": its text-encoded image data lies in " << files.size()
                  << " data files; text data is read from one file only";
    const std::string source = files.empty() ? path : files.front();
    std::ifstream in(source, std::ios::binary);
    if (!in)
      return; // the IO names a data file that cannot be opened
    if (files.empty())
      in.seekg(static_cast<std::streamoff>(header.DataOffset()));
    const std::string where = files.empty() ? "its text-encoded image data" : "the text-encoded image data of its "
                                                                               "data file \"" + source + "\"";
    std::uint64_t lineSkip = 0, byteSkip = 0;
    std::vector<std::uint64_t> skip;
    if (header.Has("line skip") && vorn::IOCheck::WholeNumbers(header.Field("line skip"), skip))
      lineSkip = skip.front();
    if (header.Has("byte skip") && vorn::IOCheck::WholeNumbers(header.Field("byte skip"), skip))
      byteSkip = skip.front();
    std::istreambuf_iterator<char> it(in), end;
    for (std::uint64_t lines = 0; lines < lineSkip && it != end; ++it)
      lines += *it == '\n';
    for (std::uint64_t bytes = 0; bytes < byteSkip && it != end; ++it)
      ++bytes;
    constexpr std::size_t LongestValue = 64;
    long double values = 0;
    std::string word;
    auto endWord = [&] {
      if (word.empty())
        return;
      double value = 0;
      if (!vorn::ParseNrrdNumber(word, value))
        vornThrow() << "Cannot read \"" << path << "\": " << where << " holds \"" << vorn::ShownNrrdText(word)
                    << "\" as value " << static_cast<double>(values) + 1 << ", which is no number";
      values += 1;
      word.clear();
    };
    for (; it != end && values < promised; ++it)
    {
      const char c = *it;
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f' || c == ',')
      {
        endWord();
        continue;
      }
      word += c;
      if (word.size() > LongestValue)
        vornThrow() << "Cannot read \"" << path << "\": " << where << " holds a run of more than " << LongestValue
                    << " characters without a separator at value " << static_cast<double>(values) + 1
                    << " (binary data labelled as text?)";
    }
    endWord();
    if (values < promised)
      vornThrow() << "Cannot read \"" << path << "\": " << where << " ends after " << static_cast<double>(values)
                  << " of the " << static_cast<double>(promised) << " values its header promises";
  }

  /** The measurement frame of the field or the key, as rows; false when it
   *  is not given or all zero (no frame). Refused when it is given but no
   *  list of three vectors of three numbers, or no rotation. */
  bool ReadFrame(const std::string &path, const std::string &text, const char *what, double frame[3][3])
  {
    std::vector<std::vector<double>> vectors;
    if (!vorn::ParseNrrdVectors(text, vectors) || vectors.size() != 3 || vectors[0].size() != 3 ||
        vectors[1].size() != 3 || vectors[2].size() != 3)
      vornThrow() << "Cannot read \"" << path << "\": its " << what << " \"" << vorn::ShownNrrdText(text)
                  << "\" does not hold nine numbers in three vectors";
    bool given = false;
    for (unsigned int r = 0; r < 3; ++r)
      for (unsigned int c = 0; c < 3; ++c)
      {
        frame[r][c] = vectors[r][c];
        if (!std::isfinite(frame[r][c]))
          vornThrow() << "Cannot read \"" << path << "\": its " << what << " holds a value that is not finite";
        given = given || std::fabs(frame[r][c]) > 1e-9;
      }
    if (!given)
      return false;
    const std::string why = vorn::WhyNoRotation(frame);
    if (!why.empty())
      vornThrow() << "Cannot read \"" << path << "\": its " << what << " is no rotation: " << why;
    return true;
  }

  /** The measurement frame turns the vectors and tensors of the file into
   *  world ones: one that scales or collapses them is refused. The
   *  toolkit's files give it twice, as the format's field and as a key;
   *  the two must agree. */
  void CheckMeasurementFrame(const std::string &path, const vorn::NrrdHeaderFields &header)
  {
    double field[3][3], key[3][3];
    const bool hasField = header.Has("measurement frame") &&
                          ReadFrame(path, header.Field("measurement frame"), "\"measurement frame:\" field", field);
    const bool hasKey = header.HasKey("measurement frame") &&
                        ReadFrame(path, header.Key("measurement frame"), "\"measurement frame:=\" key", key);
    if (!hasField || !hasKey)
      return;
    for (unsigned int r = 0; r < 3; ++r)
      for (unsigned int c = 0; c < 3; ++c)
        if (std::fabs(field[r][c] - key[r][c]) > 1e-5)
          vornThrow() << "Cannot read \"" << path << "\": its \"measurement frame:\" field and its "
                      << "\"measurement frame:=\" key differ (in row " << r + 1 << ", column " << c + 1 << ": "
                      << field[r][c] << " and " << key[r][c] << ")";
  }

  /** Space directions must be read whole and meet at right angles: a
   *  sheared grid has no image direction, and ITK would take it as one. */
  void CheckSpaceDirections(const std::string &path, const vorn::NrrdHeaderFields &header)
  {
    std::vector<std::vector<double>> origin;
    if (header.Has("space origin") &&
        (!vorn::ParseNrrdVectors(header.Field("space origin"), origin) || origin.size() != 1 || origin[0].empty()))
      vornThrow() << "Cannot read \"" << path << "\": its \"space origin:\" field \""
                  << vorn::ShownNrrdText(header.Field("space origin")) << "\" is not one vector of numbers";
    if (!header.Has("space directions"))
      return;
    const std::string text = header.Field("space directions");
    std::vector<std::vector<double>> vectors;
    if (!vorn::ParseNrrdVectors(text, vectors))
      vornThrow() << "Cannot read \"" << path << "\": its \"space directions:\" field \"" << vorn::ShownNrrdText(text)
                  << "\" is not a list of vectors and \"none\"";
    // One entry per axis, "none" exactly on the axes that are no grid axes
    // (the vector or list axis, wherever it lies), so that each direction
    // goes to its own axis.
    std::vector<std::uint64_t> sizes;
    if (vorn::IOCheck::WholeNumbers(header.Field("sizes"), sizes) && sizes.size() != vectors.size())
      vornThrow() << "Cannot read \"" << path << "\": its \"space directions:\" field gives " << vectors.size()
                  << " entries for its " << sizes.size() << " axes";
    std::istringstream kinds(NrrdText::LowerName(header.Field("kinds")));
    std::string kind;
    for (std::size_t a = 0; a < vectors.size() && kinds >> kind; ++a)
    {
      const bool grid = kind == "domain" || kind == "space";
      const bool other = !grid && kind != "time" && kind != "???" && kind != "none";
      if ((grid && vectors[a].empty()) || (other && !vectors[a].empty()))
        vornThrow() << "Cannot read \"" << path << "\": its \"space directions:\" field gives "
                    << (vectors[a].empty() ? "\"none\"" : "a direction") << " for axis " << a
                    << ", whose kind is \"" << vorn::ShownNrrdText(kind) << "\"";
    }
    for (std::size_t a = 0; a < vectors.size(); ++a)
      for (std::size_t b = a + 1; b < vectors.size(); ++b)
      {
        const auto &u = vectors[a];
        const auto &v = vectors[b];
        if (u.empty() || v.empty() || u.size() != v.size())
          continue;
        double dot = 0, uu = 0, vv = 0;
        for (std::size_t i = 0; i < u.size(); ++i)
        {
          dot += u[i] * v[i];
          uu += u[i] * u[i];
          vv += v[i] * v[i];
        }
        if (!(uu > 0 && vv > 0) || !std::isfinite(dot))
          continue; // a zero or non-finite direction is refused with the grid
        const double cosine = dot / std::sqrt(uu * vv);
        // Parallel axes are no shear: the grid check refuses them as degenerate.
        if (std::fabs(cosine) > 1e-4 && std::fabs(cosine) < 1 - 1e-9)
          vornThrow() << "Cannot read \"" << path << "\": its space directions are not orthogonal: those of axes "
                      << a << " and " << b << " meet at "
                      << NrrdText::Figure(std::acos(std::max(-1.0, std::min(1.0, cosine))) * 180 / M_PI)
                      << " degrees (a grid's axes meet at 90); no image direction can hold the shear";
      }
  }
} // namespace

namespace
{
  /** ITK's NRRD library copies a header line it cannot take into a message
   *  buffer of fixed size (a thousand characters or so, overrun past it): a
   *  line longer than any the format needs is refused first. "content" is
   *  copied whole, and keys are not parsed. */
  void CheckLineLengths(const std::string &path, const vorn::NrrdHeaderFields &header)
  {
    constexpr std::size_t LongestLine = 500;
    const std::string &line = header.LongestFieldLine();
    if (line.size() > LongestLine)
      vornThrow() << "Cannot read \"" << path << "\": its header line \"" << vorn::ShownNrrdText(line.substr(0, 40))
                  << "...\" is " << line.size() << " characters long, more than the " << LongestLine
                  << " a NRRD header line can take";
  }
} // namespace

void vorn::ImageIOGeometryCheck::CheckNrrdHeader(const std::string &path)
{
  CheckNrrdHeader(path, NrrdHeaderFields::Read(path));
}

void vorn::ImageIOGeometryCheck::CheckNrrdHeader(const std::string &path, const NrrdHeaderFields &header)
{
  if (!header.Identity().known)
    return;
  const long double fileSize = static_cast<long double>(header.Identity().size);
  if (!header.IsNrrd())
  {
    // The NRRD library reads its first line whole, however long, before it
    // looks for the magic: a file whose first line runs on past the header
    // limit (a device such as /dev/zero among them) never reaches it. Any
    // other file without the magic is the IO's to refuse.
    const std::string start = IOCheck::FileStart(path, NrrdHeaderFields::HeaderLimit);
    if (start.size() >= NrrdHeaderFields::HeaderLimit && start.find('\n') == std::string::npos)
      vornThrow() << "Cannot read \"" << path << "\": it is no NRRD file: it does not begin with the \"NRRD\" magic "
                  << "and its first line runs on past " << NrrdHeaderFields::HeaderLimit << " bytes";
    return;
  }
  CheckLineLengths(path, header);
  CheckDataFiles(path, header);
  CheckMeasurementFrame(path, header);
  CheckSpaceDirections(path, header);
  if (IsTextEncoding(header.Field("encoding")))
    CheckTextData(path, header);
  const long double typeSize = NrrdTypeSize(header.Field("type"));
  if (typeSize == 0)
    return; // a type the IO refuses or sizes itself
  const long double perFileByte = NrrdBytesPerFileByte(header, typeSize);
  if (perFileByte == 0)
    return;
  // Sizes are read as the IO will: whole numbers, whatever their count; a
  // number the IO cannot take is its to refuse.
  long double bytes = typeSize;
  std::istringstream sizes(header.Field("sizes"));
  std::string size;
  while (sizes >> size)
  {
    if (size.find_first_not_of("0123456789") != std::string::npos || size.size() > 30)
      return;
    bytes *= std::stold(size);
  }
  if (bytes > fileSize * perFileByte)
    vornThrow() << "Cannot read \"" << path << "\": its header describes " << static_cast<double>(bytes)
                << " bytes of pixels, more than its " << static_cast<double>(fileSize) << " bytes can hold";
}

void vorn::ImageIOGeometryCheck::CheckNrrdDirections(const itk::ImageIOBase *io,
                                                     const std::string &path,
                                                     const NrrdHeaderFields &header)
{
  std::vector<std::vector<double>> vectors;
  if (!header.IsNrrd() || !header.Has("space directions") || !ParseNrrdVectors(header.Field("space directions"), vectors))
    return;
  unsigned int axis = 0;
  for (const std::vector<double> &vector : vectors)
  {
    if (vector.empty())
      continue;
    if (axis >= io->GetNumberOfDimensions())
      return;
    // In long double, so that a length whose square overflows a double is seen as it is.
    long double squares = 0;
    for (double value : vector)
      squares += static_cast<long double>(value) * value;
    const double length = static_cast<double>(std::sqrt(squares));
    const double spacing = io->GetSpacing(axis);
    if (!(length > 0 && length <= IOCheck::LargestCoordinate) || !(std::fabs(length - spacing) <= 1e-6 * length))
    {
      std::ostringstream shown;
      shown << "(";
      for (std::size_t i = 0; i < vector.size(); ++i)
        shown << (i ? "," : "") << vector[i];
      shown << ")";
      vornThrow() << "Cannot read \"" << path << "\": its space direction " << shown.str() << " of grid axis " << axis
                  << " has the length " << length << ", which is read as the spacing " << spacing
                  << ": its space directions are no rotation of the grid";
    }
    ++axis;
  }
}

std::string vorn::NrrdLibraryReason(const std::string &description)
{
  // The library's messages, outermost first, each "[nrrd] function: text";
  // the last says what is wrong with the file.
  const std::string mark = "[nrrd] ";
  const auto last = description.rfind(mark);
  if (last == std::string::npos)
    return "";
  std::string reason = description.substr(last + mark.size());
  const auto colon = reason.find(": ");
  if (colon != std::string::npos && reason.find_first_of(" \"") > colon)
    reason = reason.substr(colon + 2);
  while (!reason.empty() && std::isspace(static_cast<unsigned char>(reason.back())))
    reason.pop_back();
  std::replace(reason.begin(), reason.end(), '\n', ' ');
  return reason;
}

void vorn::RunNrrdLibrary(const std::string &path, const std::function<void()> &run)
{
  try
  {
    run();
  }
  catch (const itk::ExceptionObject &e)
  {
    const std::string reason = NrrdLibraryReason(e.GetDescription());
    if (reason.empty())
      throw;
    std::string shown = reason;
    // The library names the file again ("trouble reading \"dwi.nhdr\""): once is enough.
    for (const std::string &quoted : {"\"" + path + "\"", path})
      for (auto at = shown.find(quoted); !quoted.empty() && at != std::string::npos; at = shown.find(quoted))
        shown.replace(at, quoted.size(), "the file");
    vornThrow() << "Cannot read \"" << path << "\": the NRRD library refuses it: " << shown;
  }
}

void vorn::ImageIOGeometryCheck::ReadVerifiedByIo(const std::string &path, const std::function<void()> &readByLibrary)
{
  ReadVerifiedByIo(path, NrrdHeaderFields::Read(path), readByLibrary);
}

void vorn::ImageIOGeometryCheck::ReadVerifiedByIo(const std::string &path,
                                                  const NrrdHeaderFields &header,
                                                  const std::function<void()> &readByLibrary)
{
  const auto read = [&] { RunNrrdLibrary(path, readByLibrary); };
  // ITK's NRRD IO verifies a gzip stream's CRC, but not the length its
  // trailer gives nor what follows it: a compressed file is checked whole
  // beside the read.
  NrrdPromisedData data;
  if (NrrdPromise(path, header, data) && data.compressed)
  {
    ReadComplete(path, read);
    return;
  }
  try
  {
    read();
  }
  catch (...)
  {
    CheckDataComplete(path);
    throw;
  }
}
