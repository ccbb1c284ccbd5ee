#include "vornVtkLegacyLayoutCheck.h"

#include "vornException.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstdint>
#include <cstring>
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
      try
      {
        std::string line;
        if (!ReadLine(line) || line.rfind("# vtk DataFile Version", 0) != 0)
          return;
        std::istringstream version(line.substr(22));
        version >> m_MajorVersion;
        // The version and title are lines to VTK; everything after them
        // words, wherever the lines break, each taken for the keyword it
        // begins with.
        if (!ReadLine(line))
          return;
        std::string encoding, dataset, type;
        if (!NextWord(encoding))
          return;
        encoding = Lower(encoding);
        if (encoding.rfind("binary", 0) != 0 && encoding.rfind("ascii", 0) != 0)
          return;
        m_Ascii = encoding.rfind("ascii", 0) == 0;
        if (!NextWord(dataset) || !NextWord(type) || Lower(dataset).rfind("dataset", 0) != 0 ||
            Lower(type).rfind("polydata", 0) != 0)
          return;
        std::string keyword;
        while (NextWord(keyword))
          Section(keyword);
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

    /** Without the white space around it (vertical tab and form feed
     *  included). */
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
      while (m_In.get(c))
      {
        if (c == '\n')
          return true;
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

    /** The next word, as VTK's reader takes keywords, names and counts: the
     *  bytes up to white space, after any white space (line ends included);
     *  false at the end of the file. Only the first 1024 bytes are kept;
     *  m_NewLine says whether a line ended before it. */
    bool NextWord(std::string &word)
    {
      word.clear();
      m_NewLine = false;
      char c;
      while (m_In.get(c) && std::isspace(static_cast<unsigned char>(c)))
        m_NewLine = m_NewLine || c == '\n';
      while (m_In && !std::isspace(static_cast<unsigned char>(c)))
      {
        if (word.size() < 1024)
          word += c;
        if (!m_In.get(c))
          break;
      }
      // The white space that ends the word stays, as VTK's reading leaves it
      // (before binary data VTK steps over the rest of the line).
      if (m_In)
        m_In.unget();
      m_In.clear();
      return !word.empty();
    }

    /** A word of the section's declaration; the file ending there fails. */
    std::string Word(const std::string &section, const char *what)
    {
      std::string word;
      if (!NextWord(word))
        Fail("the file ends inside its " + section + " section, before its " + what);
      return word;
    }

    /** VTK steps over the rest of the line before binary data. */
    void BinaryDataFollows()
    {
      if (m_Ascii)
        return;
      char c;
      while (m_In.get(c) && c != '\n')
        ;
      m_In.clear();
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

    /** The next word as a count of the section. */
    Count Number(const std::string &section)
    {
      std::string text;
      if (!NextWord(text))
        Fail("its " + section + " line lacks a count");
      return Number(text, section);
    }

    Count Number(const std::string &text, const std::string &section) const
    {
      if (text.empty() || text.size() > 18 ||
          !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); }))
        Fail("its " + section + " line holds the count '" + text + "'");
      return std::stoull(text);
    }

    /** Reads count big-endian integers of size bytes each, in blocks, and
     *  hands each block on, decoded: visitBlock(values, n). */
    template <typename VisitBlock>
    void ReadIntegerBlocks(Count count, Count size, const std::string &section, VisitBlock visitBlock)
    {
      if (m_Ascii)
      {
        std::int64_t value = 0;
        return SkipTokens(count, section, [&](const std::string &token) {
          char *end = nullptr;
          errno = 0;
          value = static_cast<std::int64_t>(std::strtoll(token.c_str(), &end, 10));
          if (!WholeToken(token, end) || errno == ERANGE)
            Fail("its " + section + " section holds the value '" + Printable(token) +
                 "' where an integer is declared");
          visitBlock(&value, Count(1));
        });
      }
      const auto start = m_In.tellg();
      Skip(Bytes(count, size), section); // the file holds them all
      m_In.seekg(start);
      constexpr Count BlockBytes = Count(1) << 16;
      std::vector<unsigned char> block(BlockBytes);
      std::vector<std::int64_t> values(BlockBytes / size);
      Count left = count;
      while (left > 0)
      {
        const Count n = std::min<Count>(left, BlockBytes / size);
        if (!m_In.read(reinterpret_cast<char *>(block.data()), static_cast<std::streamsize>(n * size)))
          Fail("the file cannot be read");
        const unsigned char *in = block.data();
        if (size == 4)
          for (Count i = 0; i < n; ++i, in += 4)
          {
            std::uint32_t raw;
            std::memcpy(&raw, in, 4);
            // Two's complement of the stored width.
            values[i] = static_cast<std::int32_t>(__builtin_bswap32(raw));
          }
        else // 8: the only other width ArrayType takes
          for (Count i = 0; i < n; ++i, in += 8)
          {
            std::uint64_t raw;
            std::memcpy(&raw, in, 8);
            values[i] = static_cast<std::int64_t>(__builtin_bswap64(raw));
          }
        visitBlock(values.data(), n);
        left -= n;
      }
    }

    /** ReadIntegerBlocks, each value handed on by itself. */
    template <typename Visit>
    void ReadIntegers(Count count, Count size, const std::string &section, Visit visit)
    {
      ReadIntegerBlocks(count, size, section, [&](const std::int64_t *values, Count n) {
        for (Count i = 0; i < n; ++i)
          visit(values[i]);
      });
    }

    /** CheckPointId for n ids at once: the first one out of range is named. */
    void CheckPointIds(const std::int64_t *ids, Count n, const std::string &section) const
    {
      if (!m_HasPoints)
        return;
      std::uint64_t largest = 0;
      for (Count i = 0; i < n; ++i)
        largest = std::max(largest, static_cast<std::uint64_t>(ids[i])); // a negative id is huge here
      if (largest >= m_Points)
        for (Count i = 0; i < n; ++i)
          CheckPointId(ids[i], section);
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
        ReadIntegerBlocks(size, 4, section, [&](const std::int64_t *values, Count n) {
          for (Count i = 0; i < n;)
          {
            if (idsLeft > 0)
            {
              // The ids of the current cell that this block holds, checked at once.
              const Count ids = std::min<Count>(static_cast<Count>(idsLeft), n - i);
              CheckPointIds(values + i, ids, section);
              idsLeft -= static_cast<std::int64_t>(ids);
              i += ids;
              continue;
            }
            const std::int64_t value = values[i++];
            if (value < 0 || seen == cells)
              Fail("its " + section + " section holds a cell of " + std::to_string(value) + " points where " +
                   (seen == cells ? "no further cell" : "a point count") + " is declared");
            idsLeft = value;
            ++seen;
          }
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
      ReadIntegerBlocks(size, idSize, section,
                        [&](const std::int64_t *ids, Count n) { CheckPointIds(ids, n, section); });
    }

    /** The integer size of the "OFFSETS type" or "CONNECTIVITY type" line of a cell section. */
    Count ArrayType(const std::string &section, const std::string &keyword)
    {
      const std::string name = Word(section, (keyword + " array").c_str());
      const std::string type = Word(section, (keyword + " type").c_str());
      // A type word that the file ends in may be cut short.
      if (m_In.peek() == std::char_traits<char>::eof())
        Fail("the file ends inside its " + section + " section");
      m_In.clear();
      const Count size = TypeSize(type);
      if (Lower(name) != keyword || (size != 4 && size != 8))
        Fail("its " + section + " section holds '" + Printable(name + " " + type) + "' in place of its " + keyword +
             " array");
      BinaryDataFollows();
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

    /** The section that begins with the word keyword: its declaration's
     *  words, then its data. */
    void Section(const std::string &word)
    {
      const std::string keyword = Lower(word);
      const std::string &section = word;
      if (keyword == "points")
      {
        m_Points = Number(section);
        m_HasPoints = true;
        std::string type;
        if (!NextWord(type))
          Fail("its POINTS line names no type");
        // Points are numbers of a fixed size; VTK reads on past a type name it
        // does not know and fails later inside its own string reading.
        if (TypeSize(type) == 0)
          Fail("its POINTS line names the type '" + Printable(type) + "'");
        BinaryDataFollows();
        SkipValues(Product(m_Points, 3), type, section);
        SkipMetadataAfterArray();
      }
      else if (keyword == "vertices" || keyword == "lines" || keyword == "polygons" || keyword == "triangle_strips")
      {
        const Count cells = Number(section);
        const Count size = Number(section);
        if (m_MajorVersion < 5)
          BinaryDataFollows();
        Cells(section, cells, size);
      }
      else if (keyword == "point_data" || keyword == "cell_data")
        m_Tuples = Number(section);
      else if (keyword == "field")
      {
        Word(section, "name");
        const Count arrays = Number(section);
        for (Count i = 0; i < arrays; ++i)
        {
          const std::string name = Word(section, "array name");
          if (Lower(name) == "null_array")
            continue;
          const Count components = Number(name);
          const Count tuples = Number(name);
          const std::string type = Word(name, "type");
          BinaryDataFollows();
          SkipValues(Product(components, tuples), type, name);
          SkipMetadataAfterArray();
        }
      }
      else if (keyword == "scalars")
      {
        Word(section, "name");
        std::string type;
        if (!NextWord(type))
          Fail("its SCALARS line names no type");
        // Then the component count on the same line, which may be left out,
        // and a "LOOKUP_TABLE name" before the data, which may be too.
        Count components = 1;
        auto data = m_In.tellg();
        std::string next;
        if (NextWord(next) && Lower(next) != "lookup_table" && !m_NewLine)
        {
          components = Number(next, section);
          data = m_In.tellg();
          NextWord(next);
        }
        if (Lower(next) == "lookup_table")
          Word(section, "lookup table name");
        else
          Rewind(data);
        BinaryDataFollows();
        SkipValues(Product(m_Tuples, components), type, section);
        SkipMetadataAfterArray();
      }
      else if (keyword == "color_scalars")
      {
        Word(section, "name");
        const Count components = Number(section);
        BinaryDataFollows();
        // Bytes in a binary file, floats in an ASCII one.
        SkipValues(Product(m_Tuples, components), m_Ascii ? "float" : "unsigned_char", section);
      }
      else if (keyword == "vectors" || keyword == "normals" || keyword == "tensors" || keyword == "tensors6" ||
               keyword == "global_ids" || keyword == "pedigree_ids")
      {
        Word(section, "name");
        std::string type;
        if (!NextWord(type))
          Fail("its " + section + " line names no type");
        const Count components = keyword == "tensors" ? 9 : keyword == "tensors6" ? 6
                                 : (keyword == "vectors" || keyword == "normals") ? 3
                                                                                  : 1;
        BinaryDataFollows();
        SkipValues(Product(m_Tuples, components), type, section);
        SkipMetadataAfterArray();
      }
      else if (keyword == "texture_coordinates")
      {
        Word(section, "name");
        const Count dimension = Number(section);
        std::string type;
        if (!NextWord(type))
          Fail("its TEXTURE_COORDINATES line names no type");
        BinaryDataFollows();
        SkipValues(Product(m_Tuples, dimension), type, section);
        SkipMetadataAfterArray();
      }
      else if (keyword == "lookup_table")
      {
        Word(section, "name");
        const Count entries = Number(section);
        BinaryDataFollows();
        SkipValues(Product(entries, 4), m_Ascii ? "float" : "unsigned_char", section);
      }
      else
      {
        // VTK takes a word that begins with a keyword for the keyword
        // ("LINES!3" reads as LINES): such a word is not left to it.
        for (const char *known : {"points", "vertices", "lines", "polygons", "triangle_strips", "point_data",
                                  "cell_data", "field", "scalars", "color_scalars", "vectors", "normals", "tensors",
                                  "global_ids", "pedigree_ids", "texture_coordinates", "lookup_table"})
          if (keyword.rfind(known, 0) == 0)
            Fail("it holds the word '" + Printable(word) + "' where a section keyword is expected");
        throw StopChecking();
      }
    }

    void Rewind(std::streampos position)
    {
      m_In.clear();
      m_In.seekg(position);
    }

    std::string m_Path;
    std::ifstream m_In;
    Count m_FileSize = 0;
    int m_MajorVersion = 0;
    Count m_Points = 0;
    bool m_HasPoints = false;
    bool m_NewLine = false;   // a line ended before the last word read
    bool m_Ascii = false;
    Count m_Tuples = 0;
  };
} // namespace

void vorn::CheckLegacyPolyDataLayout(const std::string &path)
{
  LayoutWalker(path).Walk();
}
