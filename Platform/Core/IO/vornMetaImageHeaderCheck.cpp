#include "vornMetaImageHeaderCheck.h"

#include "vornException.h"

#include <algorithm>
#include <fstream>
#include <utility>

namespace
{
  /** Bytes of one value of a MetaImage "ElementType", 0 for a type the IO decides on. */
  long double MetaTypeSize(const std::string &type)
  {
    static const std::pair<const char *, int> sizes[] = {
      {"MET_CHAR", 1}, {"MET_UCHAR", 1}, {"MET_SHORT", 2},     {"MET_USHORT", 2},     {"MET_INT", 4},
      {"MET_UINT", 4}, {"MET_LONG", 4},  {"MET_ULONG", 4},     {"MET_LONG_LONG", 8},  {"MET_ULONG_LONG", 8},
      {"MET_FLOAT", 4}, {"MET_DOUBLE", 8}};
    for (const auto &entry : sizes)
      if (type == entry.first)
        return entry.second;
    return 0;
  }
} // namespace

namespace vorn::IOCheck
{
  /** Where the data of a binary MetaImage lies, in the file ("LOCAL") or in
   *  one data file, raw or compressed, and the header's fields; false for
   *  anything else. */
  bool MetaImageLayout(const std::string &path, PromisedData &data, std::map<std::string, std::string> &fields)
  {
    const std::string start = FileStart(path, HeaderLimit);
    if (start.compare(0, 10, "ObjectType") != 0 && start.compare(0, 5, "NDims") != 0)
      return false;
    std::size_t lineStart = 0;
    std::size_t dataStart = std::string::npos;
    while (lineStart < start.size())
    {
      std::size_t lineEnd = start.find('\n', lineStart);
      // The last line of a file cut short may lack its line end.
      if (lineEnd == std::string::npos && start.size() == HeaderLimit)
        return false;
      lineEnd = std::min(lineEnd, start.size());
      std::string line = start.substr(lineStart, lineEnd - lineStart);
      if (!line.empty() && line.back() == '\r')
        line.pop_back();
      lineStart = std::min(lineEnd + 1, start.size());
      const auto equals = line.find('=');
      if (equals == std::string::npos)
        continue;
      auto trim = [](std::string text) {
        const auto first = text.find_first_not_of(" \t");
        const auto last = text.find_last_not_of(" \t");
        return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
      };
      const std::string key = trim(line.substr(0, equals));
      fields[key] = trim(line.substr(equals + 1));
      if (key == "ElementDataFile")
      {
        dataStart = lineStart;
        break;
      }
    }
    if (dataStart == std::string::npos || (fields.count("BinaryData") && fields["BinaryData"] != "True"))
      return false;
    data.compressed = fields["CompressedData"] == "True";
    if (data.compressed && fields.count("CompressedDataSize") &&
        !WholeNumber(fields["CompressedDataSize"], data.streamLength))
      return false;
    const std::string &dataFile = fields["ElementDataFile"];
    // The MetaImage library reads a name it is not given, as LOCAL, from the file itself.
    if (dataFile == "LOCAL" || dataFile == "Local" || dataFile == "local" || dataFile.empty())
    {
      if (fields.count("HeaderSize"))
        return false;
      data.file = path;
      data.offset = dataStart;
    }
    else
    {
      // A list of files, a pattern, or a header size the IO finds itself ("-1").
      if (dataFile == "LIST" || dataFile.find_first_of(" \t%") != std::string::npos ||
          (fields.count("HeaderSize") && !WholeNumber(fields["HeaderSize"], data.offset)))
        return false;
      data.file = BesideHeader(path, dataFile);
    }
    return true;
  }

  /** The promise of a MetaImage that MetaImageLayout knows; false for anything else. */
  bool MetaImagePromise(const std::string &path, PromisedData &data)
  {
    std::map<std::string, std::string> fields;
    if (!MetaImageLayout(path, data, fields))
      return false;
    std::uint64_t channels = 1;
    const long double typeSize = MetaTypeSize(fields["ElementType"]);
    if (typeSize == 0 || !WholeNumbers(fields["DimSize"], data.extents) ||
        (fields.count("ElementNumberOfChannels") && !WholeNumber(fields["ElementNumberOfChannels"], channels)))
      return false;
    return PixelBytes(data.extents, typeSize * static_cast<long double>(channels), data.pixelBytes);
  }

  /** Refuses a MetaImage whose "NDims" is no count of 1 to 10: the MetaImage
   *  library reads its header on without end for a negative count. */
  void CheckMetaImageDimensions(const std::string &path)
  {
    PromisedData data;
    std::map<std::string, std::string> fields;
    MetaImageLayout(path, data, fields);
    const auto dims = fields.find("NDims");
    std::uint64_t count = 0;
    if (dims != fields.end() && (!WholeNumber(dims->second, count) || count < 1 || count > 10))
      vornThrow() << "Cannot read \"" << path << "\": its MetaImage header gives " << dims->second
                  << " dimensions (1 to 10 can be read)";
  }
} // namespace vorn::IOCheck
