#include "vornDicomElementLengths.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>

namespace
{
  constexpr std::uint32_t Undefined = 0xffffffffu;
  constexpr std::uint32_t Item = 0xfffee000u, ItemEnd = 0xfffee00du, SequenceEnd = 0xfffee0ddu;
  constexpr int MaxDepth = 64;

  /** The VRs whose length takes four bytes (after two reserved ones). */
  bool HasLongLength(const std::string &vr)
  {
    static const char *const longForms[] = {"OB", "OD", "OF", "OL", "OV", "OW", "SQ", "SV", "UC", "UN", "UR", "UT", "UV"};
    for (const char *form : longForms)
      if (vr == form)
        return true;
    return false;
  }

  /** What an element header says of the value after it. */
  struct ElementHeader
  {
    std::uint32_t tag = 0;
    std::uint32_t length = 0;
    bool sequence = false; ///< items follow: a sequence, or encapsulated pixel data
    bool pixels = false;   ///< encapsulated pixel data: its items hold bytes
    bool implicit = false; ///< a value of unknown VR and undefined length, implicit VR inside
  };

  /** An explicit VR little endian walk over a file's elements, values skipped. */
  class Walk
  {
  public:
    Walk(std::ifstream &file, std::uint64_t size) : m_File(file), m_Size(size) {}

    /** Why the walk stopped; empty when it stopped at what it does not walk. */
    const std::string &Refusal() const { return m_Refusal; }

    /** The elements from `at` up to `end` (a defined length), or up to the
     *  delimiter `until` of an undefined one (`end` is the file's then);
     *  false when the walk stops. */
    bool Elements(std::uint64_t &at, std::uint64_t end, std::uint32_t until, int depth)
    {
      if (depth > MaxDepth)
        return Refuse(at, "sequences nest deeper than " + std::to_string(MaxDepth));
      while (until != 0 || at < end)
      {
        ElementHeader element;
        if (!Header(at, end, element))
          return false;
        if (until != 0 && element.tag == until)
          return true;
        if (element.tag == Item || element.tag == ItemEnd || element.tag == SequenceEnd)
          return Refuse(at, "a delimiter stands outside its sequence");
        if (element.implicit)
          return false;
        if (element.length == Undefined)
        {
          if (!element.sequence)
            return Refuse(at, "an element of undefined length is no sequence");
          if (!Items(at, 0, element.pixels, depth + 1))
            return false;
          continue;
        }
        if (!Within(at, element.length, end))
          return false;
        if (element.sequence && !Items(at, at + element.length, false, depth + 1))
          return false;
        if (!element.sequence)
          at += element.length;
      }
      return true;
    }

  private:
    /** The items of a sequence up to `end`, or up to its delimiter for
     *  `end` 0 (an undefined length); `pixels`: items of bytes. */
    bool Items(std::uint64_t &at, std::uint64_t end, bool pixels, int depth)
    {
      const std::uint64_t limit = end == 0 ? m_Size : end;
      while (end == 0 || at < end)
      {
        std::uint32_t tag = 0, length = 0;
        if (!Delimiter(at, limit, tag, length))
          return false;
        if (end == 0 && tag == SequenceEnd)
          return true;
        if (tag != Item)
          return Refuse(at, "a sequence holds something other than items");
        if (length == Undefined)
        {
          if (pixels)
            return Refuse(at, "an item of pixel data has no length");
          if (!Elements(at, m_Size, ItemEnd, depth))
            return false;
          continue;
        }
        if (!Within(at, length, limit))
          return false;
        if (pixels)
          at += length;
        else if (!Elements(at, at + length, 0, depth))
          return false;
      }
      return true;
    }

    bool Read(std::uint64_t at, unsigned char *bytes, std::size_t count, std::uint64_t end)
    {
      if (at + count > std::min(end, m_Size))
        return Refuse(at, at + count > m_Size ? "the file ends inside an element's header"
                                              : "an element's header runs past the item that holds it");
      m_File.seekg(static_cast<std::streamoff>(at));
      return static_cast<bool>(m_File.read(reinterpret_cast<char *>(bytes), static_cast<std::streamsize>(count))) ||
             Refuse(at, "the file cannot be read");
    }

    static std::uint32_t U16(const unsigned char *b) { return b[0] | (b[1] << 8); }
    static std::uint32_t U32(const unsigned char *b)
    {
      return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
    }
    static std::uint32_t Tag(const unsigned char *b) { return (U16(b) << 16) | U16(b + 2); }

    /** An item or delimiter header: a tag and a four-byte length. */
    bool Delimiter(std::uint64_t &at, std::uint64_t end, std::uint32_t &tag, std::uint32_t &length)
    {
      unsigned char b[8];
      if (!Read(at, b, 8, end))
        return false;
      tag = Tag(b);
      length = U32(b + 4);
      at += 8;
      return true;
    }

    /** An element header: tag, VR and a length of two or four bytes. */
    bool Header(std::uint64_t &at, std::uint64_t end, ElementHeader &element)
    {
      unsigned char b[12];
      if (!Read(at, b, 8, end))
        return false;
      element.tag = Tag(b);
      if (element.tag == Item || element.tag == ItemEnd || element.tag == SequenceEnd)
      {
        element.length = U32(b + 4);
        at += 8;
        return true;
      }
      const std::string vr(reinterpret_cast<char *>(b + 4), 2);
      if (!HasLongLength(vr))
      {
        element.length = U16(b + 6);
        at += 8;
        return true;
      }
      if (!Read(at + 8, b + 8, 4, end))
        return false;
      element.length = U32(b + 8);
      at += 12;
      const bool undefined = element.length == Undefined;
      element.pixels = undefined && element.tag == 0x7fe00010u && (vr == "OB" || vr == "OW");
      element.sequence = vr == "SQ" || element.pixels;
      element.implicit = undefined && vr == "UN";
      return true;
    }

    bool Within(std::uint64_t at, std::uint32_t length, std::uint64_t end)
    {
      if (at + length <= end)
        return true;
      return Refuse(at, "a value of " + std::to_string(length) + " bytes runs past " +
                          (end >= m_Size ? std::string("the end of the file") : std::string("the item that holds it")));
    }

    bool Refuse(std::uint64_t at, const std::string &why)
    {
      if (m_Refusal.empty())
        m_Refusal = why + " (at byte " + std::to_string(at) + " of " + std::to_string(m_Size) + " bytes)";
      return false;
    }

    std::ifstream &m_File;
    std::uint64_t m_Size;
    std::string m_Refusal;
  };
} // namespace

std::string vorn::IOCheck::DicomElementLengthsRefusal(const std::string &path)
{
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  if (!file)
    return std::string();
  const auto size = static_cast<std::uint64_t>(file.tellg());
  char prefix[4] = {};
  file.seekg(128);
  if (size < 132 || !file.read(prefix, 4) || std::memcmp(prefix, "DICM", 4) != 0)
    return std::string();

  // The meta group: explicit VR little endian, its length given first.
  std::uint64_t at = 132;
  unsigned char b[12];
  file.seekg(static_cast<std::streamoff>(at));
  if (!file.read(reinterpret_cast<char *>(b), 12) || b[0] != 2 || b[1] != 0 || b[2] != 0 || b[3] != 0 ||
      std::memcmp(b + 4, "UL", 2) != 0)
    return "the file has no meta group length after its DICOM prefix (of " + std::to_string(size) + " bytes)";
  const std::uint64_t metaEnd = at + 12 + (b[8] | (b[9] << 8) | (b[10] << 16) | (static_cast<std::uint64_t>(b[11]) << 24));
  if (metaEnd > size)
    return "its meta group runs past the end of the file (of " + std::to_string(size) + " bytes)";
  // The transfer syntax (0002,0010) decides how the data set is read.
  std::string syntax;
  for (std::uint64_t element = at + 12; element + 8 <= metaEnd;)
  {
    file.seekg(static_cast<std::streamoff>(element));
    if (!file.read(reinterpret_cast<char *>(b), 12))
      break;
    const bool longLength = HasLongLength(std::string(reinterpret_cast<char *>(b + 4), 2));
    const std::uint64_t length =
      longLength ? (b[8] | (b[9] << 8) | (b[10] << 16) | (static_cast<std::uint64_t>(b[11]) << 24)) : (b[6] | (b[7] << 8));
    if (b[0] == 2 && b[1] == 0 && b[2] == 0x10 && b[3] == 0 && !longLength && element + 8 + length <= metaEnd)
    {
      syntax.resize(length);
      file.seekg(static_cast<std::streamoff>(element + 8));
      file.read(&syntax[0], static_cast<std::streamsize>(length));
      syntax.erase(std::min(syntax.size(), syntax.find_last_not_of(std::string(" \0", 2)) + 1));
      break;
    }
    element += (longLength ? 12 : 8) + length;
  }
  // Explicit VR little endian and the compressed syntaxes built on it (JPEG
  // and its kin, RLE); deflate, big endian and implicit VR are left unwalked.
  if (syntax != "1.2.840.10008.1.2.1" && syntax.rfind("1.2.840.10008.1.2.4.", 0) != 0 && syntax != "1.2.840.10008.1.2.5")
    return std::string();

  file.clear();
  Walk walk(file, size);
  at = metaEnd;
  if (walk.Elements(at, size, 0, 0))
    return std::string();
  return walk.Refusal();
}
