#include "vornVtkLegacyLayoutCheck.h"

#include "vornException.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstdint>
#include <fstream>
#include <limits>
#include <sstream>
#include <vector>

namespace
{
  using Count = std::uint64_t;

  std::string Lower(std::string text)
  {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
  }

  /** Bytes per value of a legacy type name; 0 for a type whose size the
   *  layout does not fix (strings, variants, long). "bit" is handled apart. */
  Count TypeSize(const std::string &type)
  {
    const std::string t = Lower(type);
    if (t == "unsigned_char" || t == "char" || t == "signed_char")
      return 1;
    if (t == "short" || t == "unsigned_short")
      return 2;
    // vtkIdType is written as 32-bit int in legacy files.
    if (t == "int" || t == "unsigned_int" || t == "float" || t == "vtkidtype" || t == "vtktypeint32" ||
        t == "vtktypeuint32")
      return 4;
    if (t == "double" || t == "vtktypeint64" || t == "vtktypeuint64")
      return 8;
    return 0;
  }

  /** No number of a legacy file is longer than this (a double written in full takes about 25). */
  constexpr std::size_t MaxToken = 64;

  /** Thrown inside the walk when the rest of the file is left to VTK. */
  struct StopChecking
  {
  };

  class LayoutWalker
  {
  public:
    explicit LayoutWalker(const std::string &path) : m_Path(path), m_In(path, std::ios::binary)
    {
      if (!m_In)
        Fail("the file cannot be opened");
      m_In.seekg(0, std::ios::end);
      m_FileSize = static_cast<Count>(m_In.tellg());
      m_In.seekg(0);
    }

    void Walk()
    {
      std::string line;
      if (!ReadLine(line) || line.rfind("# vtk DataFile Version", 0) != 0)
        return;
      std::istringstream version(line.substr(22));
      version >> m_MajorVersion;
      if (!ReadLine(line) || !ReadLine(line))
        return;
      const std::string encoding = Lower(Trim(line));
      if (encoding != "binary" && encoding != "ascii")
        return;
      m_Ascii = encoding == "ascii";
      if (!NextLine(line) || Lower(line).rfind("dataset polydata", 0) != 0)
        return;

      try
      {
        while (NextLine(line))
          Section(line);
      }
      catch (const StopChecking &)
      {
      }
    }

  private:
    [[noreturn]] void Fail(const std::string &reason) const
    {
      vornThrow() << "Cannot read fiber file '" << m_Path << "': " << reason << ".";
    }

    /** Without the white space that Fields splits at (vertical tab and form
     *  feed included), so a line left non-empty has a first field. */
    static std::string Trim(const std::string &text)
    {
      const char *const blanks = " \t\r\n\v\f";
      const auto first = text.find_first_not_of(blanks);
      if (first == std::string::npos)
        return "";
      return text.substr(first, text.find_last_not_of(blanks) - first + 1);
    }

    /** One text line, at most 1024 characters; false at the end of the file. */
    bool ReadLine(std::string &line)
    {
      line.clear();
      char c;
      m_LineEnded = false;
      while (m_In.get(c))
      {
        if (c == '\n')
          return m_LineEnded = true;
        if (line.size() == 1024)
          throw StopChecking(); // no keyword line of the format is this long
        line += c;
      }
      return !line.empty();
    }

    /** The next non-blank line, trimmed. */
    bool NextLine(std::string &line)
    {
      while (ReadLine(line))
      {
        line = Trim(line);
        if (!line.empty())
          return true;
      }
      return false;
    }

    Count Remaining()
    {
      const auto position = m_In.tellg();
      if (position < 0)
        Fail("the file cannot be read");
      return m_FileSize - std::min(m_FileSize, static_cast<Count>(position));
    }

    /** Bytes of count values of a type, or the maximum when that does not fit. */
    static Count Bytes(Count count, Count valueSize)
    {
      if (valueSize != 0 && count > std::numeric_limits<Count>::max() / valueSize)
        return std::numeric_limits<Count>::max();
      return count * valueSize;
    }

    static Count Product(Count a, Count b) { return Bytes(a, b); }

    /** Steps over binary data the section declares, failing when the file ends first. */
    void Skip(Count bytes, const std::string &section)
    {
      const Count remaining = Remaining();
      if (bytes > remaining)
      {
        std::ostringstream reason;
        reason << "the file ends inside its " << section << " section (" << remaining << " bytes left, "
               << (bytes == std::numeric_limits<Count>::max() ? std::string("more") : std::to_string(bytes))
               << " declared)";
        Fail(reason.str());
      }
      m_In.seekg(static_cast<std::streamoff>(bytes), std::ios::cur);
    }

    /** Steps over count whitespace-separated values of an ASCII file, failing
     *  when the file ends first; each value is handed on when asked. */
    template <typename Visit>
    void SkipTokens(Count count, const std::string &section, Visit visit)
    {
      // Each value takes at least one character and one separator: a count
      // the rest of the file cannot hold fails before anything is read.
      const Count remaining = Remaining();
      if (count > 0 && count > (remaining + 1) / 2)
      {
        std::ostringstream reason;
        reason << "the file ends inside its " << section << " section (" << remaining << " bytes left for " << count
               << " declared values)";
        Fail(reason.str());
      }
      std::string token;
      for (Count i = 0; i < count; ++i)
      {
        token.clear();
        char c;
        while (m_In.get(c) && std::isspace(static_cast<unsigned char>(c)))
          ;
        while (m_In && !std::isspace(static_cast<unsigned char>(c)))
        {
          // One byte past the longest number kept, so that a longer one is seen as such.
          if (token.size() <= MaxToken)
            token += c;
          if (!m_In.get(c))
            break;
        }
        if (token.empty())
          Fail("the file ends inside its " + section + " section (" + std::to_string(i) + " of " +
               std::to_string(count) + " values)");
        visit(token);
      }
      m_In.clear();
    }

    /** Data of count values of the named type, binary or as text. */
    void SkipValues(Count count, const std::string &type, const std::string &section)
    {
      if (m_Ascii)
      {
        if (Lower(type) != "bit" && TypeSize(type) == 0)
          throw StopChecking();
        return SkipTokens(count, section, [&](const std::string &token) {
          char *end = nullptr;
          std::strtod(token.c_str(), &end);
          if (!WholeToken(token, end))
            Fail("its " + section + " section holds the value '" + Printable(token) + "' where a number is declared");
        });
      }
      if (Lower(type) == "bit")
        return Skip(count / 8 + (count % 8 ? 1 : 0), section);
      const Count size = TypeSize(type);
      if (size == 0)
        throw StopChecking();
      Skip(Bytes(count, size), section);
    }

    /** The number parsed from token ended at end, and took all of it: a byte
     *  such as NUL would end the C string early, and a cut-off long token
     *  was not seen whole, while VTK's stream reading stops at either. */
    static bool WholeToken(const std::string &token, const char *end)
    {
      return token.size() <= MaxToken && end == token.c_str() + token.size() && !token.empty();
    }

    /** The token for a message, bytes that are not printable as "?". */
    static std::string Printable(std::string token)
    {
      for (char &c : token)
        if (!std::isprint(static_cast<unsigned char>(c)))
          c = '?';
      return token;
    }

    /** A line of a keyword and whitespace-separated fields. */
    static std::vector<std::string> Fields(const std::string &line)
    {
      std::istringstream in(line);
      std::vector<std::string> fields;
      for (std::string field; in >> field;)
        fields.push_back(field);
      return fields;
    }

    Count Number(const std::vector<std::string> &fields, std::size_t index, const std::string &section) const
    {
      if (index >= fields.size())
        Fail("its " + section + " line lacks a count");
      const std::string &text = fields[index];
      if (text.empty() || text.size() > 18 ||
          !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); }))
        Fail("its " + section + " line holds the count '" + text + "'");
      return std::stoull(text);
    }

    /** Reads count big-endian integers of size bytes each, in blocks, and hands each on. */
    template <typename Visit>
    void ReadIntegers(Count count, Count size, const std::string &section, Visit visit)
    {
      if (m_Ascii)
        return SkipTokens(count, section, [&](const std::string &token) {
          char *end = nullptr;
          errno = 0;
          const long long value = std::strtoll(token.c_str(), &end, 10);
          if (!WholeToken(token, end) || errno == ERANGE)
            Fail("its " + section + " section holds the value '" + Printable(token) +
                 "' where an integer is declared");
          visit(static_cast<std::int64_t>(value));
        });
      const auto start = m_In.tellg();
      Skip(Bytes(count, size), section); // the file holds them all
      m_In.seekg(start);
      std::array<unsigned char, 1 << 16> block;
      Count left = count;
      while (left > 0)
      {
        const Count values = std::min<Count>(left, block.size() / size);
        if (!m_In.read(reinterpret_cast<char *>(block.data()), static_cast<std::streamsize>(values * size)))
          Fail("the file cannot be read");
        for (Count i = 0; i < values; ++i)
        {
          std::uint64_t raw = 0;
          for (Count b = 0; b < size; ++b)
            raw = (raw << 8) | block[i * size + b];
          // Two's complement of the stored width.
          const std::int64_t value = size == 4 ? static_cast<std::int64_t>(static_cast<std::int32_t>(raw))
                                               : static_cast<std::int64_t>(raw);
          visit(value);
        }
        left -= values;
      }
    }

    void CheckPointId(std::int64_t id, const std::string &section) const
    {
      if (m_HasPoints && (id < 0 || static_cast<Count>(id) >= m_Points))
        Fail("its " + section + " section refers to point " + std::to_string(id) + " of " +
             std::to_string(m_Points));
    }

    /** "LINES n size" and the like: n cells of "count ids..." in size ints
     *  (before version 5), or n offsets and size ids in two arrays. */
    void Cells(const std::string &section, Count cells, Count size)
    {
      if (m_MajorVersion < 5)
      {
        Count seen = 0;
        std::int64_t idsLeft = 0;
        ReadIntegers(size, 4, section, [&](std::int64_t value) {
          if (idsLeft > 0)
          {
            CheckPointId(value, section);
            --idsLeft;
            return;
          }
          if (value < 0 || seen == cells)
            Fail("its " + section + " section holds a cell of " + std::to_string(value) + " points where " +
                 (seen == cells ? "no further cell" : "a point count") + " is declared");
          idsLeft = value;
          ++seen;
        });
        if (seen != cells || idsLeft != 0)
          Fail("its " + section + " section declares " + std::to_string(cells) + " cells in " +
               std::to_string(size) + " values but holds " + std::to_string(seen) +
               (idsLeft ? " with the last one cut short" : ""));
        return;
      }

      // Version 5: "OFFSETS type" with `cells` offsets, "CONNECTIVITY type" with `size` ids.
      const Count offsetSize = ArrayType(section, "offsets");
      std::int64_t previous = 0;
      Count index = 0;
      ReadIntegers(cells, offsetSize, section, [&](std::int64_t offset) {
        if ((index == 0 && offset != 0) || offset < previous || static_cast<Count>(offset) > size)
          Fail("its " + section + " section holds the offset " + std::to_string(offset) + " at cell " +
               std::to_string(index) + " of a connectivity of " + std::to_string(size));
        previous = offset;
        ++index;
      });
      if (cells > 0 && static_cast<Count>(previous) != size)
        Fail("its " + section + " section ends its offsets at " + std::to_string(previous) + " of " +
             std::to_string(size) + " ids");
      const Count idSize = ArrayType(section, "connectivity");
      ReadIntegers(size, idSize, section, [&](std::int64_t id) { CheckPointId(id, section); });
    }

    /** The integer size of the "OFFSETS type" or "CONNECTIVITY type" line of a cell section. */
    Count ArrayType(const std::string &section, const std::string &keyword)
    {
      std::string line;
      if (!NextLine(line) || !m_LineEnded)
        Fail("the file ends inside its " + section + " section");
      const auto fields = Fields(line);
      const Count size = fields.size() == 2 ? TypeSize(fields[1]) : 0;
      if (Lower(fields[0]) != keyword || (size != 4 && size != 8))
        Fail("its " + section + " section holds '" + line + "' in place of its " + keyword + " array");
      return size;
    }

    /** True, past the line, when the next non-blank line starts with the
     *  keyword; otherwise the position is kept (binary data may follow). */
    bool NextLineStartsWith(const std::string &keyword)
    {
      const auto start = m_In.tellg();
      std::string line;
      try
      {
        if (NextLine(line) && Lower(line).rfind(keyword, 0) == 0)
          return true;
      }
      catch (const StopChecking &)
      {
      }
      m_In.clear();
      m_In.seekg(start);
      return false;
    }

    /** A "METADATA" block after an array: text lines up to a blank one. */
    void SkipMetadataAfterArray()
    {
      if (!NextLineStartsWith("metadata"))
        return;
      std::string line;
      while (ReadLine(line) && !Trim(line).empty())
        ;
    }

    void Section(const std::string &line)
    {
      const auto fields = Fields(line);
      const std::string keyword = Lower(fields[0]);
      const std::string section = fields[0];
      if (keyword == "points")
      {
        m_Points = Number(fields, 1, section);
        m_HasPoints = true;
        if (fields.size() < 3)
          Fail("its POINTS line names no type");
        // Points are numbers of a fixed size; VTK reads on past a type name it
        // does not know and fails later inside its own string reading.
        if (TypeSize(fields[2]) == 0)
          Fail("its POINTS line names the type '" + fields[2] + "'");
        SkipValues(Product(m_Points, 3), fields[2], section);
        SkipMetadataAfterArray();
      }
      else if (keyword == "vertices" || keyword == "lines" || keyword == "polygons" || keyword == "triangle_strips")
        Cells(section, Number(fields, 1, section), Number(fields, 2, section));
      else if (keyword == "point_data" || keyword == "cell_data")
        m_Tuples = Number(fields, 1, section);
      else if (keyword == "field")
      {
        const Count arrays = Number(fields, 2, section);
        for (Count i = 0; i < arrays; ++i)
        {
          std::string arrayLine;
          if (!NextLine(arrayLine))
            Fail("the file ends inside its " + section + " section");
          const auto array = Fields(arrayLine);
          if (Lower(array[0]) == "null_array")
            continue;
          if (array.size() < 4)
            Fail("its " + section + " section holds the array line '" + arrayLine + "'");
          SkipValues(Product(Number(array, 1, array[0]), Number(array, 2, array[0])), array[3], array[0]);
          SkipMetadataAfterArray();
        }
      }
      else if (keyword == "scalars")
      {
        if (fields.size() < 3)
          Fail("its SCALARS line names no type");
        const Count components = fields.size() > 3 ? Number(fields, 3, section) : 1;
        // An optional "LOOKUP_TABLE name" line precedes the data.
        NextLineStartsWith("lookup_table");
        SkipValues(Product(m_Tuples, components), fields[2], section);
        SkipMetadataAfterArray();
      }
      else if (keyword == "color_scalars")
        // Bytes in a binary file, floats in an ASCII one.
        SkipValues(Product(m_Tuples, Number(fields, 2, section)), m_Ascii ? "float" : "unsigned_char", section);
      else if (keyword == "vectors" || keyword == "normals" || keyword == "tensors" || keyword == "tensors6" ||
               keyword == "global_ids" || keyword == "pedigree_ids")
      {
        if (fields.size() < 3)
          Fail("its " + section + " line names no type");
        const Count components = keyword == "tensors" ? 9 : keyword == "tensors6" ? 6
                                 : (keyword == "vectors" || keyword == "normals") ? 3
                                                                                  : 1;
        SkipValues(Product(m_Tuples, components), fields[2], section);
        SkipMetadataAfterArray();
      }
      else if (keyword == "texture_coordinates")
      {
        if (fields.size() < 4)
          Fail("its TEXTURE_COORDINATES line names no type");
        SkipValues(Product(m_Tuples, Number(fields, 2, section)), fields[3], section);
        SkipMetadataAfterArray();
      }
      else if (keyword == "lookup_table")
        SkipValues(Product(Number(fields, 2, section), 4), m_Ascii ? "float" : "unsigned_char", section);
      else
      {
        // VTK takes a word that begins with a keyword for the keyword
        // ("LINES!3" reads as LINES): such a word is not left to it.
        for (const char *known : {"points", "vertices", "lines", "polygons", "triangle_strips", "point_data",
                                  "cell_data", "field", "scalars", "color_scalars", "vectors", "normals", "tensors",
                                  "global_ids", "pedigree_ids", "texture_coordinates", "lookup_table"})
          if (keyword.rfind(known, 0) == 0)
            Fail("it holds the word '" + Printable(fields[0]) + "' where a section keyword is expected");
        throw StopChecking();
      }
    }

    std::string m_Path;
    std::ifstream m_In;
    Count m_FileSize = 0;
    int m_MajorVersion = 0;
    Count m_Points = 0;
    bool m_HasPoints = false;
    bool m_LineEnded = false; // the last line read ended with a newline, not with the file
    bool m_Ascii = false;
    Count m_Tuples = 0;
  };
} // namespace

void vorn::CheckLegacyPolyDataLayout(const std::string &path)
{
  LayoutWalker(path).Walk();
}
