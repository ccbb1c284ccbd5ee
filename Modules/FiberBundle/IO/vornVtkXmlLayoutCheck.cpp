/*
 * Compares the counts a VTK XML poly data file declares with the data it really holds, once before
 * VTK reads the file and once after. The first pass scans the raw markup with a regular expression
 * and weighs each declared count against the file's size; the second parses the markup with VTK's
 * own parser, counts the values of each data array and compares them with what its piece calls
 * for. The cell and connectivity totals gathered on the way go back to the caller in a layout,
 * which has to be handed to the second function once VTK has built its poly data. A disagreement
 * is thrown as an exception, while a file that cannot be opened or parsed gives a layout marked as
 * not counted, and the later comparison then does nothing.
 */
#include "vornVtkXmlLayoutCheck.h"

#include "vornException.h"
#include "vornPrintableText.h"
#include "vornVtkErrorObserver.h"

#include <vtkCellArray.h>
#include <vtkDataArray.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkXMLDataElement.h>
#include <vtkXMLDataParser.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

namespace
{
  // zlib, VTK's default compressor, makes at best about 1032 bytes of 1.
  constexpr long double BestCompression = 1100;
  constexpr long double LargestCount = 2147483647; // VTK keeps components and sizes in int

  // The index into this table is the cell kind everywhere here: in the layout's two arrays, in the
  // per-piece cell counts and in the vtkCellArray list of the final check. The words also serve as
  // section names and, behind "NumberOf", as piece attributes, so neither order nor spelling can
  // change alone.
  const char *const CellKinds[4] = {"Verts", "Lines", "Strips", "Polys"};

  /** The whole-number value of attribute name in tag, -1 when absent. */
  long double AttributeCount(const std::string &path, const std::string &tag, const std::string &name)
  {
    // The leading space makes the whole attribute name match, not the tail of a longer one. It is
    // also why callers that have only a value build a text starting with a space.
    const auto at = tag.find(" " + name + "=\"");
    if (at == std::string::npos)
      return -1;
    // The 3 skips the space before the name and the equals sign and quote after it.
    const auto from = at + name.size() + 3;
    const auto to = tag.find('"', from);
    const std::string text = tag.substr(from, to == std::string::npos ? std::string::npos : to - from);
    // The order of the tests matters: std::stold runs only on one to ten digits, so it can neither
    // fail nor overflow. Ten digits are enough for 2147483647; 2147483648 also has ten and is
    // caught by the last comparison.
    if (text.empty() || text.size() > 10 ||
        !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); }) ||
        std::stold(text) > LargestCount)
      vornThrow() << "Cannot read fiber file '" << path << "': its " << name << " is '" << text
                  << "', not a whole number VTK can hold";
    return std::stold(text);
  }

  /** The counts of the markup (before any appended data) against the file's size. */
  void CheckCountsAgainstSize(const std::string &path, const std::string &text, std::size_t fileSize)
  {
    // The extra 1024 gives very small files some slack. A file of 1000 bytes gets a budget of 1100
    // * 1000 + 1024 = 1101024 values.
    const long double budget = BestCompression * static_cast<long double>(fileSize) + 1024;
    // Appended data can be raw bytes that happen to look like a tag, so the search for tags ends
    // where they begin.
    const auto appended = text.find("<AppendedData");
    const auto markupEnd = appended == std::string::npos ? text.end() : text.begin() + appended;

    // These carry over from a Piece tag to the DataArray tags that follow it in the text, which is
    // how an array without its own tuple count gets one. Arrays ahead of the first piece see
    // zeros.
    long double points = 0, cells = 0;
    // Static, so the expression is compiled once. The word boundary keeps longer element names
    // that merely start with these words from matching.
    static const std::regex tagPattern("<(Piece|DataArray)\\b[^>]*>");
    for (auto it = std::sregex_iterator(text.begin(), markupEnd, tagPattern); it != std::sregex_iterator(); ++it)
    {
      const std::string tag = it->str();
      if ((*it)[1] == "Piece")
      {
        // An absent attribute comes back as -1 and is raised to 0 here, so it cannot lower the sum
        // of the cells.
        points = std::max<long double>(0, AttributeCount(path, tag, "NumberOfPoints"));
        cells = 0;
        for (const char *kind : {"NumberOfVerts", "NumberOfLines", "NumberOfStrips", "NumberOfPolys"})
          cells += std::max<long double>(0, AttributeCount(path, tag, kind));
        // Each point needs three coordinates, hence the factor. With the budget of 1101024 above,
        // 367008 points still pass and 367009 are refused.
        if (points * 3 > budget || cells > budget)
          vornThrow() << "Cannot read fiber file '" << path << "': its piece declares " << static_cast<double>(points)
                      << " points and " << static_cast<double>(cells) << " cells, more than its " << fileSize
                      << " bytes can hold";
        continue;
      }
      // An absent count, and a count of 0, are both taken as one component.
      const long double components = std::max<long double>(1, AttributeCount(path, tag, "NumberOfComponents"));
      const long double tuples = AttributeCount(path, tag, "NumberOfTuples");
      // An array holds a tuple per point or cell (or what it declares itself);
      // connectivity and offsets hold no more values than the points and cells do.
      const long double values = components * (tuples >= 0 ? tuples : std::max(points, cells));
      if (values > budget)
        vornThrow() << "Cannot read fiber file '" << path << "': its array " << tag.substr(0, 120) << " declares "
                    << static_cast<double>(values) << " values, more than its " << fileSize << " bytes can hold";
    }
  }

  // Turns the null pointer VTK returns for an absent attribute into an empty string, so callers
  // cannot tell an absent attribute from an empty one and treat both alike.
  std::string Attribute(vtkXMLDataElement *element, const char *name)
  {
    const char *value = element->GetAttribute(name);
    return value ? value : "";
  }

  /** Bytes per value of a VTK XML data type; 0 for a type without a fixed size. */
  std::size_t TypeBytes(const std::string &type)
  {
    static const std::pair<const char *, std::size_t> sizes[] = {
      {"Int8", 1},    {"UInt8", 1},   {"Int16", 2},   {"UInt16", 2},   {"Int32", 4},  {"UInt32", 4},
      {"Float32", 4}, {"Int64", 8},   {"UInt64", 8},  {"Float64", 8}};
    for (const auto &[name, bytes] : sizes)
      if (type == name)
        return bytes;
    // "String" and "Bit" end up here as well as unknown names; Counter::Count tells them apart by
    // name.
    return 0;
  }

  /** Decodes base64 text (white space skipped) until `bytes` bytes are out or the text ends. */
  std::string DecodeBase64(const char *text, std::size_t length, std::size_t bytes)
  {
    auto value = [](unsigned char c) -> int {
      if (c >= 'A' && c <= 'Z')
        return c - 'A';
      if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
      if (c >= '0' && c <= '9')
        return c - '0' + 52;
      if (c == '+')
        return 62;
      if (c == '/')
        return 63;
      return -1;
    };
    // Each character adds 6 bits and a byte leaves as soon as 8 are waiting. "BAAAAA==" gives the
    // bytes 4, 0, 0, 0, which is the little-endian UInt32 value 4.
    std::string out;
    unsigned int bits = 0;
    int count = 0;
    // The byte limit lets a caller decode just the header of a block, however long the data behind
    // it are.
    for (std::size_t i = 0; i < length && out.size() < bytes; ++i)
    {
      const unsigned char c = static_cast<unsigned char>(text[i]);
      if (std::isspace(c))
        continue;
      const int v = value(c);
      if (v < 0)
        break; // padding or the end of the encoded block
      // Bits already written out stay in the word and are pushed off its top by later shifts. This
      // is harmless because the type is unsigned and the mask below picks out the 8 bits wanted.
      bits = (bits << 6) | static_cast<unsigned int>(v);
      count += 6;
      if (count >= 8)
      {
        count -= 8;
        out += static_cast<char>((bits >> count) & 0xff);
      }
    }
    return out;
  }

  /** How the binary blocks of a file are laid out. */
  struct BinaryLayout
  {
    std::size_t wordBytes = 4; // header words: UInt32 or UInt64
    bool bigEndian = false;
    bool compressed = false;
  };

  /** The number of data bytes a binary block's header announces (uncompressed:
   *  its one word; compressed: from the block count and sizes), -1 when the
   *  header cannot be read from `header`. */
  long double AnnouncedBytes(const std::string &header, const BinaryLayout &layout)
  {
    const std::size_t words = layout.compressed ? 3 : 1;
    // The header is shorter than asked for when the file or the encoded text ends early; the
    // caller reports that from the -1.
    if (header.size() < words * layout.wordBytes)
      return -1;
    auto word = [&](std::size_t k) {
      std::uint64_t value = 0;
      for (std::size_t b = 0; b < layout.wordBytes; ++b)
      {
        // Bytes are taken from the most significant down, whatever the file's byte order and that
        // of the machine. For word 1 of 4 bytes in a little-endian file the indices run 7, 6, 5,
        // 4; in a big-endian one 4, 5, 6, 7.
        const std::size_t at = k * layout.wordBytes + (layout.bigEndian ? b : layout.wordBytes - 1 - b);
        value = (value << 8) | static_cast<unsigned char>(header[at]);
      }
      return static_cast<long double>(value);
    };
    if (!layout.compressed)
      return word(0);
    const long double blocks = word(0), blockSize = word(1), lastSize = word(2);
    // Without this the formula below would subtract a block: no blocks with a last size of 5 and a
    // block size of 100 would give -95, which the caller takes for an unreadable header.
    if (blocks == 0)
      return 0;
    // The last block may be partly filled, and a last size of 0 means it is full. Three blocks of
    // 32768 with a last size of 100 announce 2 * 32768 + 100 = 65636 bytes; with a last size of 0
    // they announce 98304.
    return (blocks - 1) * blockSize + (lastSize == 0 ? blockSize : lastSize);
  }

  // The result of counting one array. A negative count makes RequireValues accept the array
  // without comparing it.
  struct ArrayCount
  {
    long double values = -1; // -1: not counted
    std::string how;         // for the refusal: the bytes a header announces
  };

  /** The text between an element's start tag and the next markup: the
   *  inline data of a data array, as VTK's reader reads it. */
  std::string InlineText(const std::string &path, const std::string &bytes, vtkXMLDataElement *element)
  {
    // The parser's byte index points at the element's start tag within the file, so it can index
    // the bytes read separately, provided both were read in binary mode from the same file.
    const vtkTypeInt64 start = element->GetXMLByteIndex();
    if (start < 0 || static_cast<std::size_t>(start) >= bytes.size())
      return {};
    std::size_t at = static_cast<std::size_t>(start);
    char quote = 0;
    for (; at < bytes.size(); ++at)
    {
      const char c = bytes[at];
      // VTK's reader takes the inline data to begin after the first '>'
      // whatever quotes it stands in, and reads the rest of the tag as data.
      if (quote && c == '>')
        vornThrow() << "Cannot read fiber file '" << path << "': its array \""
                    << vorn::PrintableText(Attribute(element, "Name").substr(0, 40))
                    << "\" holds '>' in an attribute value of its tag, where VTK's reader takes its data to begin";
      // Only the quote character that opened a value closes it, so an apostrophe inside a
      // double-quoted value does not end it.
      if (quote)
        quote = c == quote ? 0 : quote;
      else if (c == '"' || c == '\'')
        quote = c;
      else if (c == '>')
        break;
    }
    // The length test comes first because the scan may have run off the end without finding '>'. A
    // slash right before '>' marks an element that closes itself and has no text.
    if (at >= bytes.size() || bytes[at - 1] == '/')
      return {}; // an empty element
    const std::size_t from = at + 1;
    const std::size_t to = bytes.find('<', from);
    return bytes.substr(from, to == std::string::npos ? std::string::npos : to - from);
  }

  bool IsDigits(const std::string &text, std::size_t from, std::size_t to)
  {
    // The from < to test refuses an empty range, which all_of alone would accept; a lone sign
    // fails here.
    return from < to && std::all_of(text.begin() + from, text.begin() + to, [](unsigned char c) { return std::isdigit(c); });
  }

  /** An optional sign and digits. */
  bool IsInteger(const std::string &token)
  {
    const std::size_t from = !token.empty() && (token[0] == '-' || token[0] == '+') ? 1 : 0;
    // Twenty digits are as many as the largest unsigned 64-bit number has. The sign is left out of
    // that length.
    return token.size() - from <= 20 && IsDigits(token, from, token.size());
  }

  /** A decimal number as C++ streams read one: sign, digits with an optional
   *  point, an optional exponent; within the range of a double. */
  bool IsDecimal(const std::string &token)
  {
    std::size_t at = !token.empty() && (token[0] == '-' || token[0] == '+') ? 1 : 0;
    const std::size_t digits = at;
    while (at < token.size() && std::isdigit(static_cast<unsigned char>(token[at])))
      ++at;
    // At least one digit is needed on either side of the point: "5." and ".5" pass, "." does not,
    // nor do words such as "nan".
    bool any = at > digits;
    if (at < token.size() && token[at] == '.')
    {
      const std::size_t fraction = ++at;
      while (at < token.size() && std::isdigit(static_cast<unsigned char>(token[at])))
        ++at;
      any = any || at > fraction;
    }
    if (!any)
      return false;
    if (at < token.size() && (token[at] == 'e' || token[at] == 'E'))
    {
      ++at;
      if (at < token.size() && (token[at] == '-' || token[at] == '+'))
        ++at;
      const std::size_t exponent = at;
      while (at < token.size() && std::isdigit(static_cast<unsigned char>(token[at])))
        ++at;
      if (at == exponent)
        return false;
    }
    // Anything left over refuses the token before strtod sees it, as strtod by itself would also
    // take forms such as hexadecimal numbers or stop quietly at a stray character.
    if (at != token.size())
      return false;
    char *end = nullptr;
    const double value = std::strtod(token.c_str(), &end);
    // A well-formed number can still be out of range: "1e400" passes the grammar, becomes infinity
    // and is refused.
    return std::isfinite(value);
  }

  // Counts the values of one data array at a time from the file's bytes, guided by the parsed
  // markup. It holds references to the path and the bytes and a plain pointer to the parser, so
  // all three must outlive it, and the parser must have parsed the file before Count asks it for
  // the appended data position.
  class Counter
  {
  public:
    Counter(const std::string &path, const std::string &bytes, vtkXMLDataParser *parser, const BinaryLayout &layout)
      : m_Path(path), m_Bytes(bytes), m_Parser(parser), m_Layout(layout)
    {
    }

    /** The values an array holds in the file. */
    ArrayCount Count(vtkXMLDataElement *array) const
    {
      const std::string format = Attribute(array, "format");
      const std::string name = Attribute(array, "Name");
      const std::string typeName = Attribute(array, "type");
      // An unknown type is refused whatever the format. "String" and "Bit" have no byte size in
      // the table but are accepted by name.
      if (TypeBytes(typeName) == 0 && typeName != "String" && typeName != "Bit")
        vornThrow() << "Cannot read fiber file '" << m_Path << "': its array \"" << name << "\" has the type '"
                    << vorn::PrintableText(typeName.substr(0, 40)) << "', which VTK XML does not know";
      ArrayCount count;
      if (format == "ascii")
      {
        // White space separates the values, as VTK's parser reads them; each
        // must be a number of the array's type (VTK's reader fails on others,
        // some of them by a crash).
        const std::string type = Attribute(array, "type");
        const bool integral = type.rfind("Int", 0) == 0 || type.rfind("UInt", 0) == 0 || type == "String" ||
                              type == "Bit";
        const std::string text = InlineText(m_Path, m_Bytes, array);
        std::istringstream values(text);
        // Doubles as the zero-based position of the current value in the message below.
        long double tokens = 0;
        for (std::string token; values >> token; ++tokens)
          if (!(integral ? IsInteger(token) : IsDecimal(token)))
            vornThrow() << "Cannot read fiber file '" << m_Path << "': its array \"" << name << "\" holds '"
                        << vorn::PrintableText(token.substr(0, 40)) << "' as value " << static_cast<double>(tokens)
                        << ", not " << (integral ? "a whole number" : "a number") << " of its type " << type;
        count.values = tokens;
        return count;
      }
      if (format != "binary" && format != "appended")
        vornThrow() << "Cannot read fiber file '" << m_Path << "': its array \"" << name << "\" has the format '"
                    << vorn::PrintableText(format) << "'; VTK XML data arrays are ascii, binary or appended";
      const std::size_t valueBytes = TypeBytes(Attribute(array, "type"));
      // Without a byte size the header's byte count says nothing about the number of values, so
      // the array stays uncounted at -1.
      if (valueBytes == 0)
        return count;
      // Only the header is fetched, not the data: one word, or three when compressed, which makes
      // 4 or 8 bytes and 12 or 24.
      const std::size_t headerBytes = (m_Layout.compressed ? 3 : 1) * m_Layout.wordBytes;
      std::string header;
      if (format == "binary")
      {
        const std::string text = InlineText(m_Path, m_Bytes, array);
        header = DecodeBase64(text.data(), text.size(), headerBytes);
      }
      else if (format == "appended")
      {
        // The offset counts from the start of the appended data, not of the file. Its limit of 18
        // digits keeps it within 64 bits for the conversion to an index further down.
        const std::string offsetText = Attribute(array, "offset");
        if (offsetText.empty() ||
            !std::all_of(offsetText.begin(), offsetText.end(), [](unsigned char c) { return std::isdigit(c); }) ||
            offsetText.size() > 18)
          vornThrow() << "Cannot read fiber file '" << m_Path << "': its array \"" << name << "\" has the offset '"
                      << offsetText << "', not a whole number";
        const long double at = static_cast<long double>(m_Parser->GetAppendedDataPosition()) + std::stold(offsetText);
        if (m_Parser->GetAppendedDataPosition() <= 0)
          vornThrow() << "Cannot read fiber file '" << m_Path << "': its array \"" << name
                      << "\" is appended, but its VTK XML poly data hold no appended data";
        // This has to come before the conversion and the reads below, because substr throws its
        // own exception for a start beyond the end of the string.
        if (at >= static_cast<long double>(m_Bytes.size()))
          vornThrow() << "Cannot read fiber file '" << m_Path << "': its VTK XML poly data are cut short: its array \""
                      << name << "\" lies at offset " << offsetText << " of the appended data, beyond the end of the file";
        const std::size_t from = static_cast<std::size_t>(at);
        // Base64 is decoded from the array's own offset and stops after the header bytes; raw
        // appended data are copied as they are.
        if (m_AppendedBase64)
          header = DecodeBase64(m_Bytes.data() + from, m_Bytes.size() - from, headerBytes);
        else
          header = m_Bytes.substr(from, headerBytes);
      }
      else
        return count;
      const long double bytes = AnnouncedBytes(header, m_Layout);
      if (bytes < 0)
        vornThrow() << "Cannot read fiber file '" << m_Path << "': its VTK XML poly data are cut short: its array \""
                    << name << "\" ends inside the header of its binary data";
      // A header of 36 bytes makes 9 Float32 values. One of 38 makes 9.5, which differs from its
      // truncated self and is refused by the next test.
      const long double values = bytes / valueBytes;
      if (values != static_cast<long double>(static_cast<std::uint64_t>(values)))
        vornThrow() << "Cannot read fiber file '" << m_Path << "': its array \"" << name << "\" holds "
                    << static_cast<double>(bytes) << " bytes, not a whole number of " << Attribute(array, "type")
                    << " values";
      count.values = values;
      count.how = " (" + std::to_string(static_cast<unsigned long long>(bytes)) + " bytes, as its header says)";
      return count;
    }

    // Has to be called before the first Count of an appended array; until then appended data are
    // read as raw bytes.
    void SetAppendedBase64(bool base64) { m_AppendedBase64 = base64; }

  private:
    const std::string &m_Path;
    const std::string &m_Bytes;
    vtkXMLDataParser *m_Parser;
    BinaryLayout m_Layout;
    bool m_AppendedBase64 = false;
  };

  // Formats counts for messages only. The classic locale keeps digit grouping out, and the
  // stream's default precision shortens large numbers, so 1234567 appears as 1.23457e+06;
  // comparisons use the unrounded values.
  std::string Number(long double value)
  {
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << static_cast<double>(value);
    return text.str();
  }

  /** Refuses an array that holds another number of values than `expected`. */
  void RequireValues(const std::string &path,
                     const std::string &section,
                     vtkXMLDataElement *array,
                     const ArrayCount &held,
                     long double expected,
                     const std::string &why)
  {
    // A negative count stands for an array that was not counted, and it passes.
    if (held.values < 0 || held.values == expected)
      return;
    vornThrow() << "Cannot read fiber file '" << path << "': its " << section << " array \"" << Attribute(array, "Name")
                << "\" holds " << Number(held.values) << " values" << held.how << ", but " << why << " call for "
                << Number(expected);
  }

  /** ASCII offsets, read before VTK takes them: whole numbers that never fall. */
  void CheckAsciiOffsets(const std::string &path,
                         const std::string &bytes,
                         const std::string &section,
                         vtkXMLDataElement *array)
  {
    std::istringstream values(InlineText(path, bytes, array));
    values.imbue(std::locale::classic());
    std::string token;
    // Starting from 0 fits because a token of digits alone cannot be negative. Equal neighbours
    // are allowed, as an empty cell repeats the offset: 3 7 7 12 passes, while 3 7 6 is refused at
    // cell 2.
    long double previous = 0;
    for (vtkIdType cell = 0; values >> token; ++cell)
    {
      if (token.empty() || token.size() > 18 ||
          !std::all_of(token.begin(), token.end(), [](unsigned char c) { return std::isdigit(c); }))
        vornThrow() << "Cannot read fiber file '" << path << "': its " << section << " array \"offsets\" holds '"
                    << token.substr(0, 40) << "' at cell " << cell << ", not a whole number";
      const long double value = std::stold(token);
      if (value < previous)
        vornThrow() << "Cannot read fiber file '" << path << "': its " << section << " array \"offsets\" falls from "
                    << Number(previous) << " to " << Number(value) << " at cell " << cell;
      previous = value;
    }
  }

  long double Components(const std::string &path, vtkXMLDataElement *array)
  {
    const std::string text = Attribute(array, "NumberOfComponents");
    if (text.empty())
      return 1;
    // The value is wrapped in a small piece of tag text so that AttributeCount applies the same
    // limits and message as in the scan of the raw markup.
    return std::max<long double>(1, AttributeCount(path, " NumberOfComponents=\"" + text + "\"", "NumberOfComponents"));
  }
} // namespace

// Each early return hands back a layout whose counted flag is still false, which turns
// CheckXmlPolyDataRead into a no-op for that file. The flag is set only after all pieces have been
// walked without an exception.
vorn::XmlPolyDataLayout vorn::CheckXmlPolyDataLayout(const std::string &path)
{
  XmlPolyDataLayout layout;
  std::string bytes;
  {
    std::ifstream file(path, std::ios::binary);
    if (!file)
      return layout; // VTK reports it
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  // Runs before the parser because it needs nothing but the text. The piece counts converted
  // further down rely on it having refused whatever is not a whole number.
  CheckCountsAgainstSize(path, bytes, bytes.size());

  // The markup as VTK's reader parses it; a file it cannot parse is VTK's to refuse.
  std::ifstream stream(path, std::ios::binary);
  auto parser = vtkSmartPointer<vtkXMLDataParser>::New();
  auto errors = vtkSmartPointer<VtkErrorObserver>::New();
  // With an observer in place VTK passes its messages to it instead of printing them, so a failed
  // parse stays quiet here.
  parser->AddObserver(vtkCommand::ErrorEvent, errors);
  parser->AddObserver(vtkCommand::WarningEvent, errors);
  parser->SetStream(&stream);
  if (!parser->Parse() || errors->HasError())
    return layout;
  // The parser owns this element and all those nested in it, so the pointers used below are good
  // only while the parser lives.
  vtkXMLDataElement *root = parser->GetRootElement();
  if (!root || Attribute(root, "type") != "PolyData")
    return layout;

  BinaryLayout binary;
  // Any value other than "UInt64", including none, means 4-byte header words.
  binary.wordBytes = Attribute(root, "header_type") == "UInt64" ? 8 : 4;
  binary.bigEndian = Attribute(root, "byte_order") == "BigEndian";
  binary.compressed = !Attribute(root, "compressor").empty();
  Counter counter(path, bytes, parser, binary);
  // The encoding of the appended data has to be known before the first array is counted, yet its
  // element may stand anywhere under the root, so this loop runs ahead of the walk through the
  // pieces.
  for (int i = 0; i < root->GetNumberOfNestedElements(); ++i)
    if (std::strcmp(root->GetNestedElement(i)->GetName(), "AppendedData") == 0)
      counter.SetAppendedBase64(Attribute(root->GetNestedElement(i), "encoding") == "base64");

  vtkXMLDataElement *polyData = root->FindNestedElementWithName("PolyData");
  if (!polyData)
    return layout;
  for (int p = 0; p < polyData->GetNumberOfNestedElements(); ++p)
  {
    vtkXMLDataElement *piece = polyData->GetNestedElement(p);
    if (std::strcmp(piece->GetName(), "Piece") != 0)
      continue;
    // CheckCountsAgainstSize has checked these are whole numbers.
    auto count = [&](const char *name) {
      const std::string text = Attribute(piece, name);
      // An absent attribute counts as 0, and the empty text must not reach std::stold, which would
      // throw an exception of its own.
      return text.empty() ? 0.0L : std::stold(text);
    };
    const long double points = count("NumberOfPoints");
    std::array<long double, 4> cells;
    long double allCells = 0;
    for (int k = 0; k < 4; ++k)
    {
      cells[k] = count((std::string("NumberOf") + CellKinds[k]).c_str());
      allCells += cells[k];
      // Summed over the pieces, because VTK's reader joins them all into one poly data and the
      // later check sees only the total. The comparisons within this loop use the piece's own
      // numbers.
      layout.cells[k] += cells[k];
    }
    const std::string pieceText = " (piece " + std::to_string(p) + ")";
    for (int s = 0; s < piece->GetNumberOfNestedElements(); ++s)
    {
      vtkXMLDataElement *section = piece->GetNestedElement(s);
      const std::string sectionName = section->GetName();
      for (int a = 0; a < section->GetNumberOfNestedElements(); ++a)
      {
        vtkXMLDataElement *array = section->GetNestedElement(a);
        if (std::strcmp(array->GetName(), "DataArray") != 0)
          continue;
        // VTK's reader stops at a point or cell array without a name and
        // says only that it failed.
        if ((sectionName == "PointData" || sectionName == "CellData") && Attribute(array, "Name").empty())
          vornThrow() << "Cannot read fiber file '" << path << "': its " << sectionName << " array " << a << pieceText
                      << " has no Name; VTK XML point and cell arrays are named";
        // Called for every data array, even where the number is not compared afterwards, because
        // Count itself refuses unknown types and formats, malformed ASCII values and truncated
        // headers.
        const ArrayCount held = counter.Count(array);
        const long double components = Components(path, array);
        const std::string name = Attribute(array, "Name");
        const std::string tuplesText = Attribute(array, "NumberOfTuples");
        if (sectionName == "Points")
        {
          // Only the section's first element is held to the point count. For 10 points of 3
          // components it must hold 30 values.
          if (a == 0)
            RequireValues(path, sectionName, array, held, points * components,
                          "its " + Number(points) + " points of " + Number(components) + " components" + pieceText);
        }
        else if (sectionName == "PointData")
          RequireValues(path, sectionName, array, held, points * components,
                        "its " + Number(points) + " points of " + Number(components) + " components" + pieceText);
        else if (sectionName == "CellData")
          RequireValues(path, sectionName, array, held, allCells * components,
                        "its " + Number(allCells) + " cells of " + Number(components) + " components" + pieceText);
        else
        {
          // Stays -1 for a section that is none of the four cell kinds; its arrays are then
          // compared only if they declare their own NumberOfTuples.
          int kind = -1;
          for (int k = 0; k < 4; ++k)
            if (sectionName == CellKinds[k])
              kind = k;
          if (kind >= 0 && name == "offsets")
          {
            // The file stores one offset per cell, its end, so the number of values equals the
            // number of cells.
            RequireValues(path, sectionName, array, held, cells[kind],
                          "its " + Number(cells[kind]) + " " + sectionName + " cells" + pieceText);
            // Only text offsets are examined before VTK reads them. Falling offsets in binary or
            // appended arrays are found afterwards by CheckXmlPolyDataRead.
            if (Attribute(array, "format") == "ascii")
              CheckAsciiOffsets(path, bytes, sectionName, array);
          }
          else if (kind >= 0 && name == "connectivity")
            layout.connectivityValues[kind] += std::max<long double>(0, held.values);
          else if (!tuplesText.empty())
            RequireValues(path, sectionName, array, held,
                          components * AttributeCount(path, " NumberOfTuples=\"" + tuplesText + "\"", "NumberOfTuples"),
                          "its NumberOfTuples " + tuplesText + " of " + Number(components) + " components");
        }
      }
    }
  }
  layout.counted = true;
  return layout;
}

void vorn::CheckXmlPolyDataRead(const std::string &path, const XmlPolyDataLayout &layout, vtkPolyData *polyData)
{
  if (!layout.counted || !polyData)
    return;
  // The order must match CellKinds, as the same index picks the name and the counts of the layout.
  vtkCellArray *arrays[4] = {polyData->GetVerts(), polyData->GetLines(), polyData->GetStrips(), polyData->GetPolys()};
  for (int k = 0; k < 4; ++k)
  {
    vtkCellArray *cells = arrays[k];
    // A missing cell array counts as zero cells and zero values, so it passes only if the file
    // declares none of that kind.
    const long double readCells = cells ? static_cast<long double>(cells->GetNumberOfCells()) : 0;
    const long double readValues = cells ? static_cast<long double>(cells->GetNumberOfConnectivityIds()) : 0;
    if (readCells != layout.cells[k])
      vornThrow() << "Cannot read fiber file '" << path << "': its " << CellKinds[k] << " declare "
                  << Number(layout.cells[k]) << " cells, but its offsets and connectivity give " << Number(readCells);
    // VTK takes as many connectivity values as the last offset says. With offsets 3 and 7 and 8
    // values in the file it reads 7, and the difference shows here.
    if (readValues != layout.connectivityValues[k])
      vornThrow() << "Cannot read fiber file '" << path << "': its " << CellKinds[k] << " array \"connectivity\" holds "
                  << Number(layout.connectivityValues[k]) << " values, but its offsets call for " << Number(readValues);
    if (!cells)
      continue;
    vtkDataArray *offsets = cells->GetOffsetsArray();
    // VTK's offsets array starts with a 0 and has one entry more than there are cells, so entries
    // i - 1 and i are the start and end of cell i - 1. The loop does nothing if there is no
    // offsets array or it has a single entry.
    for (vtkIdType i = 1; offsets && i < offsets->GetNumberOfValues(); ++i)
      if (offsets->GetTuple1(i) < offsets->GetTuple1(i - 1))
        vornThrow() << "Cannot read fiber file '" << path << "': its " << CellKinds[k] << " array \"offsets\" falls from "
                    << Number(offsets->GetTuple1(i - 1)) << " to " << Number(offsets->GetTuple1(i)) << " at cell "
                    << (i - 1);
  }
}
