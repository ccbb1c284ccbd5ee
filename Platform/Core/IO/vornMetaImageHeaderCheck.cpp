#include "vornMetaImageHeaderCheck.h"

#include "vornException.h"
#include "vornIOMessage.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <locale>
#include <sstream>
#include <utility>
#include <vector>

#include <sys/stat.h>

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

namespace
{
  std::string TrimBlanks(const std::string &text)
  {
    const auto first = text.find_first_not_of(" \t");
    const auto last = text.find_last_not_of(" \t");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
  }

  /** The fields of a MetaImage header up to its "ElementDataFile" line, and
   *  where that line ends in `start` (the file's first bytes); false for a
   *  file that is no MetaImage or whose header does not end there. */
  bool ParseFields(const std::string &start, std::map<std::string, std::string> &fields, std::size_t &dataStart)
  {
    if (start.compare(0, 10, "ObjectType") != 0 && start.compare(0, 5, "NDims") != 0)
      return false;
    std::size_t lineStart = 0;
    while (lineStart < start.size())
    {
      std::size_t lineEnd = start.find('\n', lineStart);
      // The last line of a file cut short may lack its line end.
      if (lineEnd == std::string::npos && start.size() == vorn::IOCheck::HeaderLimit)
        return false;
      lineEnd = std::min(lineEnd, start.size());
      std::string line = start.substr(lineStart, lineEnd - lineStart);
      if (!line.empty() && line.back() == '\r')
        line.pop_back();
      lineStart = std::min(lineEnd + 1, start.size());
      const auto equals = line.find('=');
      if (equals == std::string::npos)
        continue;
      const std::string key = TrimBlanks(line.substr(0, equals));
      fields[key] = TrimBlanks(line.substr(equals + 1));
      if (key == "ElementDataFile")
      {
        dataStart = lineStart;
        return true;
      }
    }
    return false;
  }

  /** A boolean field as the MetaImage library reads it ("True", "true", "1"). */
  bool IsTrue(const std::map<std::string, std::string> &fields, const std::string &key)
  {
    const auto found = fields.find(key);
    return found != fields.end() && !found->second.empty() &&
           (found->second[0] == 'T' || found->second[0] == 't' || found->second[0] == '1');
  }

  bool IsLocal(const std::string &name)
  {
    return name == "LOCAL" || name == "Local" || name == "local";
  }

  /** A whole number, signed, of at most 18 digits. */
  bool SignedWhole(const std::string &text, std::int64_t &value)
  {
    std::uint64_t magnitude = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (!vorn::IOCheck::WholeNumber(negative ? text.substr(1) : text, magnitude))
      return false;
    value = negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
    return true;
  }

  /** A file name pattern with one whole-number field ("slice%03d.raw"): the
   *  names are made here, so that no text of the file reaches printf. */
  struct NamePattern
  {
    std::string before, after;
    bool zeros = false;
    std::size_t width = 0;

    /** False for anything but one "%d" or "%i" field, with an optional
     *  zero flag and width, and no other '%'. */
    bool Parse(const std::string &text)
    {
      const auto at = text.find('%');
      std::size_t i = at + 1;
      if (at == std::string::npos)
        return false;
      zeros = i < text.size() && text[i] == '0';
      i += zeros ? 1 : 0;
      const std::size_t digits = i;
      while (i < text.size() && i - digits < 3 && text[i] >= '0' && text[i] <= '9')
        ++i;
      width = i > digits ? std::stoul(text.substr(digits, i - digits)) : 0;
      if (i >= text.size() || (text[i] != 'd' && text[i] != 'i'))
        return false;
      before = text.substr(0, at);
      after = text.substr(i + 1);
      return after.find('%') == std::string::npos;
    }

    /** The name of number n, as printf writes the field. */
    std::string Name(std::int64_t n) const
    {
      std::string digits = std::to_string(n < 0 ? -n : n);
      const std::size_t sign = n < 0 ? 1 : 0;
      if (digits.size() + sign < width)
        digits.insert(0, width - digits.size() - sign, zeros ? '0' : ' ');
      if (sign == 1)
        digits.insert(zeros ? 0 : digits.find_first_not_of(' '), 1, '-');
      return before + digits + after;
    }
  };
} // namespace

namespace vorn::IOCheck
{
  // Slices of one image in files of their own: a volume has far fewer, and
  // each is looked at before anything is read.
  constexpr std::uint64_t MaximumDataFiles = 65536;

  /** Where the data of a binary MetaImage lies, in the file ("LOCAL") or in
   *  one data file, raw or compressed, and the header's fields; false for
   *  anything else. */
  bool MetaImageLayout(const std::string &path, PromisedData &data, std::map<std::string, std::string> &fields)
  {
    std::size_t dataStart = 0;
    if (!ParseFields(FileStart(path, HeaderLimit), fields, dataStart))
      return false;
    MetaImageData layout;
    try
    {
      layout = ReadMetaImageData(path);
    }
    catch (const std::exception &)
    {
      return false;
    }
    if (layout.files.size() != 1 || layout.atEnd || layout.text)
      return false;
    data.file = layout.files.front();
    data.offset = layout.offset;
    data.compressed = layout.compressed;
    data.streamLength = layout.streamLength;
    return true;
  }

  MetaImageData ReadMetaImageData(const std::string &path)
  {
    auto refuse = [&path](const std::string &why) {
      vornThrow() << "Cannot read \"" << path << "\": its MetaImage header " << why;
    };
    const std::string start = FileStart(path, HeaderLimit);
    std::map<std::string, std::string> fields;
    std::size_t dataStart = 0;
    if (!ParseFields(start, fields, dataStart))
      refuse("has no \"ElementDataFile\" line, which ends it");
    std::uint64_t dims = 0;
    std::vector<std::uint64_t> extents;
    if (!WholeNumber(fields["NDims"], dims) || !WholeNumbers(fields["DimSize"], extents) || extents.size() != dims ||
        std::find(extents.begin(), extents.end(), 0) != extents.end())
      refuse("gives no grid of NDims extents of at least 1 (DimSize)");

    MetaImageData data;
    // Without the field the library reads binary data.
    data.text = fields.count("BinaryData") && !IsTrue(fields, "BinaryData");
    data.elementType = fields["ElementType"];
    data.compressed = !data.text && IsTrue(fields, "CompressedData");
    if (fields.count("CompressedDataSize") && !WholeNumber(fields["CompressedDataSize"], data.streamLength))
      refuse("gives CompressedDataSize \"" + vorn::ShownFileText(fields["CompressedDataSize"], 40) +
             "\", which is no count of bytes");
    if (!data.compressed)
      data.streamLength = 0;
    std::int64_t headerSize = 0;
    if (fields.count("HeaderSize") && (!SignedWhole(fields["HeaderSize"], headerSize) || headerSize < -1))
      refuse("gives HeaderSize \"" + vorn::ShownFileText(fields["HeaderSize"], 40) + "\", which is no count of bytes (nor -1)");
    data.atEnd = headerSize == -1;
    if (data.atEnd && data.compressed)
      refuse("gives HeaderSize = -1 (the data ends the file) for compressed data, whose length it does not give");
    if (data.atEnd && data.text)
      refuse("gives HeaderSize = -1 (the data ends the file) for text pixels, whose length it does not give");

    // The files, each with the grid's slowest axes beyond those it holds.
    const std::string &name = fields["ElementDataFile"];
    if (name.empty())
      refuse("gives no value for ElementDataFile");
    std::istringstream words(name);
    std::vector<std::string> word;
    for (std::string w; words >> w;)
      word.push_back(w);
    auto filesFor = [&extents](std::uint64_t axes) {
      std::uint64_t count = 1;
      for (std::size_t a = axes; a < extents.size(); ++a)
        count *= extents[a];
      return count;
    };
    std::uint64_t fileAxes = dims;
    if (IsLocal(name))
    {
      data.files = {path};
      data.offset = dataStart;
    }
    else if (name.compare(0, 4, "LIST") == 0)
    {
      // "LIST [axes]": the names follow the header, one a line, each file
      // holding that many of the fastest axes (0 or more than NDims: all but the slowest).
      std::uint64_t axes = dims - 1;
      std::uint64_t given = 0;
      if (word.size() > 2 || (word.size() == 2 && !WholeNumber(word[1], given)))
        refuse("gives ElementDataFile \"" + vorn::ShownFileText(name) + "\", which is no \"LIST\" or \"LIST <axes>\"");
      if (given > 0 && given <= dims)
        axes = given;
      fileAxes = axes;
      const std::uint64_t count = filesFor(axes);
      if (count > MaximumDataFiles)
        refuse("lists " + std::to_string(count) + " data files, more than the " + std::to_string(MaximumDataFiles) +
               " this reader opens");
      std::size_t lineStart = dataStart;
      while (data.files.size() < count && lineStart < start.size())
      {
        const std::size_t lineEnd = std::min(start.find('\n', lineStart), start.size());
        std::string line = start.substr(lineStart, lineEnd - lineStart);
        if (!line.empty() && line.back() == '\r')
          line.pop_back();
        data.files.push_back(BesideHeader(path, TrimBlanks(line)));
        lineStart = lineEnd + 1;
      }
      if (data.files.size() < count)
        refuse("lists " + std::to_string(data.files.size()) + " data files (ElementDataFile = LIST) where its grid asks for " +
               std::to_string(count));
    }
    else if (name.find('%') != std::string::npos)
    {
      // "pattern [first [last [step]]]", one file a slice of the slowest axis.
      NamePattern pattern;
      const std::uint64_t count = extents.back();
      fileAxes = dims - 1;
      if (count > MaximumDataFiles)
        refuse("names " + std::to_string(count) + " data files by a pattern, more than the " +
               std::to_string(MaximumDataFiles) + " this reader opens");
      std::int64_t numbers[3] = {1, 0, 1};
      bool numbered = word.size() <= 4 && pattern.Parse(word[0]);
      for (std::size_t i = 1; numbered && i < word.size(); ++i)
        numbered = SignedWhole(word[i], numbers[i - 1]) && std::llabs(numbers[i - 1]) < (std::int64_t(1) << 40);
      if (!numbered)
        refuse("gives ElementDataFile \"" + vorn::ShownFileText(name) + "\", which is no file name pattern with one "
               "whole-number field (\"slice%03d.raw\") and up to three whole numbers after it");
      if (word.size() < 3)
        numbers[1] = numbers[0] + static_cast<std::int64_t>(count) - 1;
      if (numbers[2] < 1 || numbers[1] < numbers[0] ||
          static_cast<std::uint64_t>((numbers[1] - numbers[0]) / numbers[2] + 1) != count)
        refuse("numbers its data files (ElementDataFile = " + vorn::ShownFileText(name) + ") otherwise than one for each of its " +
               std::to_string(count) + " slices");
      for (std::int64_t n = numbers[0]; n <= numbers[1]; n += numbers[2])
        data.files.push_back(BesideHeader(path, pattern.Name(n)));
    }
    else
      data.files = {BesideHeader(path, name)};
    data.fileExtents.assign(extents.begin(), extents.begin() + static_cast<std::ptrdiff_t>(fileAxes));
    if (headerSize > 0)
      data.offset = static_cast<std::uint64_t>(headerSize);
    else if (data.files.front() != path)
      data.offset = 0;

    // Each file must be there to be read, and be a file: a pipe or a device
    // would be waited on or read without end.
    for (const std::string &file : data.files)
    {
      struct stat status{};
      const std::string shown = vorn::ShownFileText(file, std::string::npos);
      const std::string named = data.files.size() == 1 ? vorn::ShownFileText(name) : shown;
      if (stat(file.c_str(), &status) != 0)
        refuse("names the data file \"" + named + "\" (ElementDataFile), which cannot be opened");
      if (!S_ISREG(status.st_mode))
        refuse("names the data file \"" + shown + "\" (ElementDataFile), which is not a regular file");
      if (!std::ifstream(file, std::ios::binary))
        refuse("names the data file \"" + named + "\" (ElementDataFile), which cannot be opened");
    }
    return data;
  }

  void CheckMetaImageTextSize(const std::string &path, const MetaImageData &data, long double values)
  {
    const long double share = values / static_cast<long double>(data.files.size());
    for (const std::string &file : data.files)
    {
      const std::uint64_t size = FileSize(file);
      const long double available = size > data.offset ? static_cast<long double>(size - data.offset) : 0;
      // The last value needs no blank after it.
      if (share > (available + 1) / 2)
        vornThrow() << "Cannot read \"" << path << "\": its header declares " << static_cast<double>(share)
                    << " values of text pixels"
                    << (file == path ? "" : " in its data file \"" + vorn::ShownFileText(file, std::string::npos) + "\"")
                    << ", more than its " << static_cast<double>(available) << " bytes can hold";
    }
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
      vornThrow() << "Cannot read \"" << path << "\": its MetaImage header gives " << vorn::ShownFileText(dims->second, 40)
                  << " dimensions (1 to 10 can be read)";
  }

  MetaImageData CheckMetaImageHeader(const std::string &path)
  {
    // Called for a file the MetaImage IO took (by its name): its first field
    // may be any, and a damaged first line is said here, not by the library.
    const std::string start = FileStart(path, HeaderLimit);
    CheckMetaImageDimensions(path);
    auto refuse = [&path](const std::string &why) {
      vornThrow() << "Cannot read \"" << path << "\": its MetaImage header " << why;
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
      if (TrimBlanks(line).empty())
        continue;
      const auto equals = line.find('=');
      if (equals == std::string::npos)
        refuse("line " + std::to_string(number) + " is no \"Key = Value\" line: \"" + vorn::ShownFileText(line, 60) + "\"");
      const std::string key = TrimBlanks(line.substr(0, equals));
      const std::string value = TrimBlanks(line.substr(equals + 1));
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
      refuse("gives ElementType \"" + vorn::ShownFileText(*find("ElementType"), 40) + "\", which is no numeric MetaImage type");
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
            refuse("gives \"" + vorn::ShownFileText(word, 40) + "\" in " + field.first + ", which is no number");
          if (field.first == "DimSize")
          {
            std::uint64_t extent = 0;
            if (!WholeNumber(word, extent) || extent < 1)
              refuse("gives DimSize \"" + vorn::ShownFileText(field.second, 60) + "\", not whole numbers of at least 1");
          }
        }
      }
    // Where the pixels lie, and that each of their files is there to be read.
    return ReadMetaImageData(path);
  }
} // namespace vorn::IOCheck
