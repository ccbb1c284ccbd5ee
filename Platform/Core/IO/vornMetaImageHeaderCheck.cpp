#include "vornMetaImageHeaderCheck.h"

#include "vornException.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <locale>
#include <sstream>
#include <vector>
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

  void CheckMetaImageHeader(const std::string &path)
  {
    // Called for a file the MetaImage IO took (by its name): its first field
    // may be any, and a damaged first line is said here, not by the library.
    const std::string start = FileStart(path, HeaderLimit);
    CheckMetaImageDimensions(path);
    auto refuse = [&path](const std::string &why) {
      vornThrow() << "Cannot read \"" << path << "\": its MetaImage header " << why;
    };
    auto trim = [](const std::string &text) {
      const auto first = text.find_first_not_of(" \t");
      const auto last = text.find_last_not_of(" \t");
      return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
    };
    // The fields the library reads, by how many values they hold: a single
    // value, or arrays of NDims or NDims x NDims numbers (it reads the
    // numbers of an array on across line ends).
    enum class Count
    {
      One,
      Dims,
      Matrix,
      Four
    };
    static const std::pair<const char *, Count> known[] = {
      {"ObjectType", Count::One},         {"ObjectSubType", Count::One},      {"NDims", Count::One},
      {"ID", Count::One},                 {"ParentID", Count::One},           {"BinaryData", Count::One},
      {"BinaryDataByteOrderMSB", Count::One}, {"ElementByteOrderMSB", Count::One}, {"CompressedData", Count::One},
      {"CompressedDataSize", Count::One}, {"HeaderSize", Count::One},         {"ElementType", Count::One},
      {"ElementNumberOfChannels", Count::One}, {"ElementMin", Count::One},    {"ElementMax", Count::One},
      {"AnatomicalOrientation", Count::One}, {"Modality", Count::One},        {"TransformType", Count::One},
      {"Color", Count::Four},             {"SequenceID", Count::Four},        {"DimSize", Count::Dims},
      {"ElementSpacing", Count::Dims},    {"ElementSize", Count::Dims},       {"Offset", Count::Dims},
      {"Position", Count::Dims},          {"Origin", Count::Dims},            {"CenterOfRotation", Count::Dims},
      {"TransformMatrix", Count::Matrix}, {"Rotation", Count::Matrix},        {"Orientation", Count::Matrix}};
    std::vector<std::pair<std::string, std::string>> fields;
    bool ended = false;
    std::size_t lineStart = 0, number = 0;
    while (lineStart < start.size() && !ended)
    {
      std::size_t lineEnd = std::min(start.find('\n', lineStart), start.size());
      std::string line = start.substr(lineStart, lineEnd - lineStart);
      lineStart = lineEnd + 1;
      ++number;
      if (!line.empty() && line.back() == '\r')
        line.pop_back();
      if (trim(line).empty())
        continue;
      const auto equals = line.find('=');
      if (equals == std::string::npos)
        refuse("line " + std::to_string(number) + " is no \"Key = Value\" line: \"" + line.substr(0, 60) + "\"");
      const std::string key = trim(line.substr(0, equals));
      const std::string value = trim(line.substr(equals + 1));
      ended = key == "ElementDataFile";
      for (const auto &entry : known)
        if (key == entry.first)
        {
          if (value.empty())
            refuse("gives no value for " + key);
          // The library sizes an array by the dimensions it has read so far.
          bool dimsRead = false;
          for (const auto &field : fields)
            dimsRead = dimsRead || field.first == "NDims";
          if (entry.second != Count::One && entry.second != Count::Four && !dimsRead)
            refuse("gives " + key + " before NDims, which sizes it");
        }
      fields.emplace_back(key, value);
    }
    auto find = [&fields](const std::string &key) -> const std::string * {
      for (const auto &field : fields)
        if (field.first == key)
          return &field.second;
      return nullptr;
    };
    if (!ended)
      refuse("has no \"ElementDataFile\" line, which ends it");
    for (const char *required : {"NDims", "DimSize", "ElementType"})
      if (find(required) == nullptr)
        refuse(std::string("has no \"") + required + "\" field");
    std::string type = *find("ElementType");
    if (type.size() > 6 && type.compare(type.size() - 6, 6, "_ARRAY") == 0)
      type.resize(type.size() - 6);
    if (MetaTypeSize(type) == 0)
      refuse("gives ElementType \"" + find("ElementType")->substr(0, 40) + "\", which is no numeric MetaImage type");
    // A data file beside the header (not the file itself, a list or a
    // pattern) must be there to be read.
    const std::string &dataFile = *find("ElementDataFile");
    if (dataFile != "LOCAL" && dataFile != "Local" && dataFile != "local" && dataFile != "LIST" &&
        dataFile.find_first_of(" \t%") == std::string::npos)
    {
      const std::string beside = BesideHeader(path, dataFile);
      std::ifstream data(beside, std::ios::binary);
      if (!data)
        refuse("names the data file \"" + dataFile.substr(0, 80) + "\" (ElementDataFile), which cannot be opened");
    }
    std::uint64_t dims = 0;
    WholeNumber(*find("NDims"), dims); // CheckMetaImageDimensions has seen it
    for (const auto &field : fields)
      for (const auto &entry : known)
      {
        if (field.first != entry.first || entry.second == Count::One)
          continue;
        const std::uint64_t wanted =
          entry.second == Count::Dims ? dims : entry.second == Count::Matrix ? dims * dims : 4;
        std::istringstream words(field.second);
        std::vector<std::string> values;
        for (std::string word; words >> word;)
          values.push_back(word);
        if (values.size() != wanted)
          refuse("gives " + std::to_string(values.size()) + " values for " + field.first + " where NDims " +
                 std::to_string(dims) + " asks for " + std::to_string(wanted));
        for (const std::string &word : values)
        {
          std::istringstream parse(word);
          parse.imbue(std::locale::classic());
          double value = 0;
          if (!(parse >> value) || !parse.eof())
            refuse("gives \"" + word.substr(0, 40) + "\" in " + field.first + ", which is no number");
          if (field.first == "DimSize")
          {
            std::uint64_t extent = 0;
            if (!WholeNumber(word, extent) || extent < 1)
              refuse("gives DimSize \"" + field.second.substr(0, 60) + "\", not whole numbers of at least 1");
          }
        }
      }
  }
} // namespace vorn::IOCheck
