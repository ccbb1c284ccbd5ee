#include "vornNrrdHeaderCheck.h"

#include "vornException.h"
#include "vornImageIOGeometryCheck.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace
{
  namespace NrrdText
  {
    constexpr std::size_t HeaderLimit = std::size_t(1) << 20;

    /** The first bytes of the file, at most `count`. */
    std::string FileStart(const std::string &path, std::size_t count)
    {
      std::ifstream file(path, std::ios::binary);
      std::string bytes(count, '\0');
      file.read(&bytes[0], static_cast<std::streamsize>(count));
      bytes.resize(static_cast<std::size_t>(std::max<std::streamsize>(0, file.gcount())));
      return bytes;
    }

    /** Whole numbers of the header text, at least one; false for anything else. */
    bool WholeNumbers(const std::string &text, std::vector<std::uint64_t> &values)
    {
      std::istringstream words(text);
      std::string word;
      values.clear();
      while (words >> word)
      {
        if (word.size() > 18 || word.find_first_not_of("0123456789") != std::string::npos)
          return false;
        values.push_back(std::stoull(word));
      }
      return !values.empty();
    }

    /** A data file named in a header, beside the header unless its path is absolute. */
    std::string BesideHeader(const std::string &header, const std::string &name)
    {
      if (name.empty() || name[0] == '/')
        return name;
      const auto slash = header.rfind('/');
      return slash == std::string::npos ? name : header.substr(0, slash + 1) + name;
    }

    bool IsGridKind(const std::string &kind)
    {
      return kind == "domain" || kind == "space" || kind == "time" || kind == "???" || kind == "none";
    }

    /** The product of the sizes and the bytes per value, or false when it
     *  overflows what a file can hold. */
    bool PixelBytes(const std::vector<std::uint64_t> &sizes, long double typeSize, std::uint64_t &bytes)
    {
      long double product = typeSize;
      for (std::uint64_t size : sizes)
        product *= static_cast<long double>(size);
      if (!(product < 4.6e18L))
        return false;
      bytes = static_cast<std::uint64_t>(product);
      return true;
    }
  } // namespace NrrdText
} // namespace

std::string vorn::NrrdHeader(std::ifstream &file, long double fileSize)
{
  file.seekg(0);
  std::string header(std::min<std::size_t>(static_cast<std::size_t>(fileSize), 1u << 20), '\0');
  file.read(&header[0], static_cast<std::streamsize>(header.size()));
  if (header.compare(0, 4, "NRRD") != 0)
    return "";
  return header.substr(0, header.find("\n\n"));
}

std::string vorn::NrrdField(const std::string &header, const std::string &field)
{
  const auto at = header.find("\n" + field + ":");
  if (at == std::string::npos)
    return "";
  const auto begin = header.find_first_not_of(" \t", at + field.size() + 2);
  const auto end = header.find('\n', at + 1);
  return begin == std::string::npos || begin >= end ? "" : header.substr(begin, end - begin);
}

long double vorn::NrrdTypeSize(const std::string &type)
{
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

long double vorn::NrrdBytesPerFileByte(const std::string &header, long double componentSize)
{
  if (header.find("\ndata file:") != std::string::npos || header.find("\ndatafile:") != std::string::npos)
    return 0; // the data lies in other files
  const std::string encoding = NrrdField(header, "encoding");
  if (encoding.find("raw") != std::string::npos)
    return 1;
  if (encoding.find("gz") != std::string::npos)
    return 1100; // beyond what deflate can compress to
  if (encoding.find("ascii") != std::string::npos || encoding.find("txt") != std::string::npos ||
      encoding.find("text") != std::string::npos)
    return componentSize; // a value and a separator take two characters at least
  return 0; // bzip2 and hex are left to the IO
}

bool vorn::NrrdPromise(const std::string &path, NrrdPromisedData &data)
{
  const std::string start = NrrdText::FileStart(path, NrrdText::HeaderLimit);
  // A detached header may end without the blank line.
  const auto blank = start.find("\n\n");
  if (start.compare(0, 4, "NRRD") != 0 || (blank == std::string::npos && start.size() == NrrdText::HeaderLimit))
    return false;
  const std::string header = blank == std::string::npos ? start : start.substr(0, blank + 1);
  data.header = header;
  const long double typeSize = NrrdTypeSize(NrrdField(header, "type"));
  std::vector<std::uint64_t> &sizes = data.sizes;
  if (typeSize == 0 || !NrrdText::WholeNumbers(NrrdField(header, "sizes"), sizes))
    return false;
  const std::string encoding = NrrdField(header, "encoding");
  if (encoding == "gzip" || encoding == "gz")
    data.compressed = true;
  else if (encoding != "raw")
    return false; // text, hex and bzip2 are the IO's to count
  for (const char *skip : {"byte skip", "byteskip", "line skip", "lineskip"})
    if (!NrrdField(header, skip).empty() && NrrdField(header, skip) != "0")
      return false;
  std::string dataFile = NrrdField(header, "data file");
  if (dataFile.empty())
    dataFile = NrrdField(header, "datafile");
  if (dataFile.empty())
  {
    if (blank == std::string::npos)
      return false; // no data at all: the IO refuses it
    data.file = path;
    data.offset = blank + 2;
  }
  else
  {
    // A list of files or a pattern ("name%03d.raw 1 10 1") is the IO's to count.
    if (dataFile.find_first_of(" \t%") != std::string::npos || dataFile == "LIST")
      return false;
    data.file = NrrdText::BesideHeader(path, dataFile);
    data.offset = 0;
  }
  std::istringstream kinds(NrrdField(header, "kinds"));
  std::string kind;
  data.extents.clear();
  for (std::uint64_t size : sizes)
    if (!(kinds >> kind) || NrrdText::IsGridKind(kind))
      data.extents.push_back(size);
  return NrrdText::PixelBytes(sizes, typeSize, data.pixelBytes);
}

bool vorn::ImageIOGeometryCheck::NrrdPixelPromise(const std::string &path, NrrdPixels &pixels)
{
  NrrdPromisedData data;
  if (!NrrdPromise(path, data))
    return false;
  pixels.file = data.file;
  pixels.offset = data.offset;
  pixels.compressed = data.compressed;
  pixels.pixelBytes = data.pixelBytes;
  pixels.sizes = data.sizes;
  pixels.type = NrrdField(data.header, "type");
  std::istringstream kinds(NrrdField(data.header, "kinds"));
  pixels.kinds.clear();
  for (std::string kind; kinds >> kind;)
    pixels.kinds.push_back(kind);
  return true;
}

void vorn::ImageIOGeometryCheck::CheckNrrdHeader(const std::string &path)
{
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  if (!file)
    return;
  const long double fileSize = static_cast<long double>(file.tellg());
  const std::string header = NrrdHeader(file, fileSize);
  const long double typeSize = NrrdTypeSize(NrrdField(header, "type"));
  if (header.empty() || typeSize == 0)
    return; // no NRRD, or a type the IO refuses or sizes itself
  const long double perFileByte = NrrdBytesPerFileByte(header, typeSize);
  if (perFileByte == 0)
    return;
  // Sizes are read as the IO will: whole numbers, whatever their count; a
  // number the IO cannot take is its to refuse.
  long double bytes = typeSize;
  std::istringstream sizes(NrrdField(header, "sizes"));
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
