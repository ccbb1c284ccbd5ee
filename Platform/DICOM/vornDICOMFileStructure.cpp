#include "vornDICOMFileStructure.h"

#include "vornDICOMFileBytes.h"

#include "vornException.h"
#include "vornIOUtil.h"

#include <gdcmDict.h>
#include <gdcmDicts.h>
#include <gdcmGlobal.h>
#include <gdcmTransferSyntax.h>
#include <gdcmVR.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

namespace
{
  constexpr std::uint32_t Undefined = 0xFFFFFFFFu;
  // Sequences nest a few levels in real files; a deeper nesting is damage (and
  // would take the walk's stack).
  constexpr int DeepestNesting = 32;

  struct Failure
  {
    std::string reason;
  };

  /** A value representation's two letters as one number (0 for any other length). */
  constexpr unsigned VrCode(const char *vr)
  {
    return static_cast<unsigned>(static_cast<unsigned char>(vr[0])) << 8 | static_cast<unsigned char>(vr[1]);
  }

  unsigned VrCode(const std::string &vr)
  {
    return vr.size() == 2 ? VrCode(vr.c_str()) : 0;
  }

  /** The value representations of the standard: the DICOM library asserts on any other. */
  bool KnownVr(const std::string &vr)
  {
    // Compared as numbers: the walk asks this of every element.
    static constexpr unsigned known[] = {
      VrCode("AE"), VrCode("AS"), VrCode("AT"), VrCode("CS"), VrCode("DA"), VrCode("DS"), VrCode("DT"),
      VrCode("FD"), VrCode("FL"), VrCode("IS"), VrCode("LO"), VrCode("LT"), VrCode("OB"), VrCode("OD"),
      VrCode("OF"), VrCode("OL"), VrCode("OV"), VrCode("OW"), VrCode("PN"), VrCode("SH"), VrCode("SL"),
      VrCode("SQ"), VrCode("SS"), VrCode("ST"), VrCode("SV"), VrCode("TM"), VrCode("UC"), VrCode("UI"),
      VrCode("UL"), VrCode("UN"), VrCode("UR"), VrCode("US"), VrCode("UT"), VrCode("UV")};
    const unsigned code = VrCode(vr);
    for (const unsigned k : known)
      if (code == k)
        return true;
    return false;
  }

  /** GDCM's value representation of a standard two-letter code (its own
   *  look-up compares strings), INVALID for another code. */
  gdcm::VR VrOfCode(unsigned code)
  {
    static const std::vector<std::pair<unsigned, gdcm::VR>> table = [] {
      std::vector<std::pair<unsigned, gdcm::VR>> codes;
      for (const char *vr : {"AE", "AS", "AT", "CS", "DA", "DS", "DT", "FD", "FL", "IS", "LO", "LT", "OB", "OD", "OF",
                             "OL", "OV", "OW", "PN", "SH", "SL", "SQ", "SS", "ST", "SV", "TM", "UC", "UI", "UL", "UN",
                             "UR", "US", "UT", "UV"})
        codes.emplace_back(VrCode(vr), gdcm::VR::GetVRType(vr));
      return codes;
    }();
    for (const auto &entry : table)
      if (entry.first == code)
        return entry.second;
    return gdcm::VR::INVALID;
  }

  const gdcm::Dict &PublicDictionary()
  {
    return gdcm::Global::GetInstance().GetDicts().GetPublicDict();
  }

  std::string Hex(std::uint16_t value)
  {
    char text[5];
    std::snprintf(text, sizeof(text), "%04X", value);
    return text;
  }

  /** "Series Instance UID (0020,000E)": the element's dictionary name and tag. */
  std::string ElementName(std::uint16_t group, std::uint16_t element)
  {
    const char *name = PublicDictionary().GetDictEntry(gdcm::Tag(group, element)).GetName();
    return std::string(name != nullptr && *name != '\0' ? name : "element") + " (" + Hex(group) + "," + Hex(element) +
           ")";
  }

  /** VRs whose length field takes four bytes after two reserved ones. */
  bool LongLength(const std::string &vr)
  {
    static constexpr unsigned longForm[] = {VrCode("OB"), VrCode("OD"), VrCode("OF"), VrCode("OL"), VrCode("OV"),
                                            VrCode("OW"), VrCode("SQ"), VrCode("SV"), VrCode("UC"), VrCode("UN"),
                                            VrCode("UR"), VrCode("UT"), VrCode("UV")};
    const unsigned code = VrCode(vr);
    for (const unsigned k : longForm)
      if (code == k)
        return true;
    return false;
  }

  /** Empty when the bytes are a UID value as the standard writes one:
   *  digits and dots (values of several UIDs apart by backslashes), padded
   *  at the end with a zero byte or a space. Otherwise what is wrong, with
   *  the value as it stands (bytes that are no printable text as \xHH). A
   *  damaged UID would pass the file off as a series, study or instance of
   *  its own. */
  std::string UidFault(const unsigned char *bytes, std::size_t length)
  {
    std::size_t used = length;
    while (used > 0 && (bytes[used - 1] == '\0' || bytes[used - 1] == ' '))
      --used;
    std::size_t bad = 0;
    while (bad < used && ((bytes[bad] >= '0' && bytes[bad] <= '9') || bytes[bad] == '.' || bytes[bad] == '\\'))
      ++bad;
    if (bad == used)
      return std::string();
    std::string shown;
    for (std::size_t k = 0; k < used && k < 80; ++k)
    {
      char hex[5];
      std::snprintf(hex, sizeof(hex), "\\x%02X", bytes[k]);
      shown += bytes[k] >= 0x20 && bytes[k] < 0x7F ? std::string(1, static_cast<char>(bytes[k])) : std::string(hex);
    }
    return "\"" + shown + (used > 80 ? "..." : "") + "\", whose character " + std::to_string(bad + 1) +
           " is neither a digit nor a dot";
  }

  class Walker
  {
  public:
    /** How the transfer syntax encodes the top-level Pixel Data. */
    enum class PixelEncoding
    {
      Unknown,
      Native,
      Encapsulated
    };

    Walker(const vorn::DICOMFileBytes &bytes, bool explicitVr, bool bigEndian,
           PixelEncoding pixels = PixelEncoding::Unknown)
      : m_Bytes(bytes), m_Explicit(explicitVr), m_Big(bigEndian), m_Pixels(pixels)
    {
    }

    /** Walks elements from `at` to `end`; returns where the walk stopped
     *  (end, or just past a delimiter when `untilDelimiter`). */
    std::size_t Elements(std::size_t at, std::size_t end, bool untilDelimiter, int depth)
    {
      if (depth > DeepestNesting)
        Fail(at, "sequences nested deeper than " + std::to_string(DeepestNesting) + " levels");
      std::uint32_t previous = 0;
      bool first = true;
      while (at < end)
      {
        const std::uint16_t group = U16(at, end);
        const std::uint16_t element = U16(at + 2, end);
        // The elements of a data set come in ascending tag order. The DICOM
        // library's partial reading (its tag scanner, which sorts files into
        // series) stops at the first tag past those it looks for, its whole
        // reading sorts them: one file out of order would be two files.
        const std::uint32_t tag = std::uint32_t(group) << 16 | element;
        if (depth == 0 && !first && tag <= previous)
          Fail(at, "the element (" + Hex(group) + "," + Hex(element) + ") after (" +
                     Hex(static_cast<std::uint16_t>(previous >> 16)) + "," +
                     Hex(static_cast<std::uint16_t>(previous & 0xFFFF)) +
                     "), out of the ascending tag order of a data set");
        previous = tag;
        first = false;
        if (group == 0xFFFE)
        {
          // Items and delimiters belong to sequences (and to encapsulated
          // pixel data, walked apart): in the data set itself they are a value
          // whose length was damaged, which the DICOM library reads on in
          // another encoding, taking lengths from tags.
          if (depth == 0)
            Fail(at, "an item tag (FFFE," + Hex(element) + ") outside any sequence");
          const std::uint32_t length = U32(at + 4, end);
          at += 8;
          if (element == 0xE00D || element == 0xE0DD) // item or sequence delimiter
          {
            if (length != 0)
              Fail(at - 8, "a delimiter of length " + std::to_string(length));
            if (untilDelimiter)
              return at;
            continue;
          }
          if (element != 0xE000)
            Fail(at - 8, "an unknown item tag");
          at = Value(at, length, end, depth, true);
          continue;
        }
        std::uint32_t length = 0;
        bool sequence = false;
        bool unknown = false;
        bool uid = false;
        if (m_Explicit)
        {
          Need(at, 6, end);
          const std::string name(reinterpret_cast<const char *>(&m_Bytes[at + 4]), 2);
          if (!KnownVr(name))
            Fail(at, "an unknown value representation");
          const unsigned code = VrCode(name);
          sequence = code == VrCode("SQ");
          unknown = code == VrCode("UN");
          uid = code == VrCode("UI") && group % 2 == 0;
          // GDCM asserts that a standard element it reads has its dictionary's VR.
          if (group % 2 == 0 && group != 0xFFFE)
          {
            const gdcm::VR expected = PublicDictionary().GetDictEntry(gdcm::Tag(group, element)).GetVR();
            const gdcm::VR found = VrOfCode(code);
            if (expected != gdcm::VR::INVALID && expected != gdcm::VR::UN && !expected.Compatible(found))
              Fail(at, "the element (" + Hex(group) + "," + Hex(element) + ") with the value representation " +
                         name + " where the dictionary gives " + gdcm::VR::GetVRString(expected));
          }
          if (LongLength(name))
          {
            length = U32(at + 8, end);
            at += 12;
          }
          else
          {
            length = U16(at + 6, end);
            at += 8;
          }
        }
        else
        {
          length = U32(at + 4, end);
          at += 8;
          // The DICOM library reads a sequence of an implicit data set from
          // its bytes when it is asked for it: its items are walked as well.
          gdcm::VR vr = gdcm::VR::INVALID;
          if (group % 2 == 0 && group != 0x7FE0)
            vr = PublicDictionary().GetDictEntry(gdcm::Tag(group, element)).GetVR();
          sequence = vr == gdcm::VR::SQ;
          uid = vr == gdcm::VR::UI;
        }
        if (uid && length != Undefined && length <= end - at)
        {
          const std::string fault = UidFault(m_Bytes.data() + at, length);
          if (!fault.empty())
            Fail(at, "the " + ElementName(group, element) + " " + fault);
        }
        // Only sequences, values of unknown representation and pixel data
        // (items of a compressed stream) have an undefined length. The DICOM
        // library takes any other standard element of one for a sequence and
        // asserts where it reads it as a value.
        if (length == Undefined && group % 2 == 0 && !(group == 0x7FE0 && element == 0x0010) && !sequence && !unknown)
        {
          const gdcm::VR expected = PublicDictionary().GetDictEntry(gdcm::Tag(group, element)).GetVR();
          if (m_Explicit || (expected != gdcm::VR::INVALID && expected != gdcm::VR::UN))
            Fail(at, "the element (" + Hex(group) + "," + Hex(element) + ") of undefined length, which only sequences "
                     "and pixel data have");
        }
        // The DICOM library reads pixel data by the transfer syntax: items of
        // a compressed stream in the native syntaxes, or a plain value in a
        // compressed one, it takes for elements and ends on an assertion.
        if (depth == 0 && group == 0x7FE0 && element == 0x0010 && m_Pixels != PixelEncoding::Unknown)
        {
          if (m_Pixels == PixelEncoding::Encapsulated && length != Undefined)
            Fail(at, "Pixel Data (7FE0,0010) of " + std::to_string(length) +
                       " bytes uncompressed in the compressed transfer syntax of the file");
          if (m_Pixels == PixelEncoding::Native && length == Undefined)
            Fail(at, "encapsulated (compressed) Pixel Data (7FE0,0010) in the uncompressed transfer syntax of the file");
        }
        // The DICOM library asserts on more than four samples per pixel and
        // on pixel cells of a size it has no codec for.
        if (group == 0x0028 && length == 2 && (element == 0x0002 || element == 0x0100))
        {
          const std::uint16_t value = U16(at, end);
          if (element == 0x0002 && (value < 1 || value > 4))
            Fail(at, "Samples per Pixel of " + std::to_string(value));
          if (element == 0x0100 && value != 1 && value != 8 && value != 16 && value != 32 && value != 64)
            Fail(at, "Bits Allocated of " + std::to_string(value));
        }
        // An ACR-NEMA Recognition Code is asserted to name one of three.
        if (group == 0x0008 && element == 0x0010 && length != Undefined && length <= end - at)
        {
          const std::string code(reinterpret_cast<const char *>(&m_Bytes[at]), length);
          if (code.rfind("ACR-NEMA", 0) != 0 && code.rfind("ACRNEMA", 0) != 0 && code.rfind("MIPS 2.0", 0) != 0)
            Fail(at, "the Recognition Code '" + code.substr(0, 16) + "'");
        }
        // Undefined lengths hold items up to a delimiter: the fragments of
        // encapsulated pixel data, the items of a sequence (one of VR UN is
        // encoded implicit VR little endian, whatever the file's syntax).
        if (length == Undefined && group == 0x7FE0 && element == 0x0010)
          at = Fragments(at, end);
        else if (length == Undefined && unknown)
        {
          Walker implicitLittle(m_Bytes, false, false);
          at = implicitLittle.Elements(at, end, true, depth + 1);
        }
        else if (length == Undefined)
          at = Elements(at, end, true, depth + 1);
        else
          at = Value(at, length, end, depth, sequence);
      }
      if (untilDelimiter)
        Fail(at, "a sequence or item of undefined length that the file ends inside");
      return at;
    }

  private:
    /** Encapsulated pixel data: items of compressed bytes (the first the
     *  Basic Offset Table, which may be empty), each whole and of even
     *  length, up to the sequence delimiter. What the bytes hold is the
     *  codec's to check. */
    std::size_t Fragments(std::size_t at, std::size_t end)
    {
      for (std::size_t items = 0;; ++items)
      {
        if (at > end || end - at < 8)
          Fail(at, "encapsulated Pixel Data that the file ends inside (no sequence delimiter)");
        const std::uint16_t group = U16(at, end);
        const std::uint16_t element = U16(at + 2, end);
        const std::uint32_t length = U32(at + 4, end);
        if (group == 0xFFFE && element == 0xE0DD)
        {
          if (length != 0)
            Fail(at, "a sequence delimiter of length " + std::to_string(length) + " after encapsulated Pixel Data");
          if (items == 0)
            Fail(at, "encapsulated Pixel Data without its Basic Offset Table item");
          return at + 8;
        }
        if (group != 0xFFFE || element != 0xE000)
          Fail(at, "the tag (" + Hex(group) + "," + Hex(element) + ") among the items of encapsulated Pixel Data");
        if (length == Undefined || length % 2 != 0)
          Fail(at, "a Pixel Data fragment of " + (length == Undefined ? std::string("undefined") : std::to_string(length)) +
                     " length (fragments have an even, defined length)");
        at += 8;
        if (length > end - at)
          Fail(at, "a Pixel Data fragment of " + std::to_string(length) + " bytes where " + std::to_string(end - at) +
                     " are left");
        at += length;
      }
    }

    [[noreturn]] static void Fail(std::size_t at, const std::string &what)
    {
      throw Failure{what + " at byte " + std::to_string(at)};
    }

    void Need(std::size_t at, std::size_t count, std::size_t end) const
    {
      if (at > end || end - at < count)
        Fail(at, "an element header that the file (or its enclosing item) ends inside");
    }

    std::uint16_t U16(std::size_t at, std::size_t end) const
    {
      Need(at, 2, end);
      return m_Big ? static_cast<std::uint16_t>(m_Bytes[at] << 8 | m_Bytes[at + 1])
                   : static_cast<std::uint16_t>(m_Bytes[at] | m_Bytes[at + 1] << 8);
    }

    std::uint32_t U32(std::size_t at, std::size_t end) const
    {
      Need(at, 4, end);
      std::uint32_t value = 0;
      for (int i = 0; i < 4; ++i)
        value |= static_cast<std::uint32_t>(m_Bytes[at + i]) << (m_Big ? 8 * (3 - i) : 8 * i);
      return value;
    }

    /** A value of defined length (or an item): it must end inside `end`. An
     *  item, or a sequence's value, holds elements that are walked too. */
    std::size_t Value(std::size_t at, std::uint32_t length, std::size_t end, int depth, bool nested)
    {
      if (length == Undefined)
        return Elements(at, end, true, depth + 1);
      if (length > end - at)
        Fail(at, "a value of " + std::to_string(length) + " bytes where " + std::to_string(end - at) + " are left");
      if (nested)
        Elements(at, at + length, false, depth + 1);
      return at + length;
    }

    const vorn::DICOMFileBytes &m_Bytes;
    bool m_Explicit;
    bool m_Big;
    PixelEncoding m_Pixels;
  };

} // namespace

bool vorn::DICOMFileStructure::IsSound(const std::string &path, std::string &reason)
{
  DICOMFileBytes bytes;
  return IsSound(path, bytes, reason);
}

bool vorn::DICOMFileStructure::IsSound(const std::string &path, DICOMFileBytes &bytes, std::string &reason)
{
  bytes.clear();
  // A FIFO would block the open below for ever, a device never end.
  reason = IOUtil::IrregularFileReason(path);
  if (!reason.empty())
    return false;
  if (!ReadDICOMFileBytes(path, bytes, reason))
    return false;
  try
  {
    std::size_t at = 0;
    bool explicitVr = true;
    bool bigEndian = false;
    // A bare data set is implicit VR little endian: native pixel data.
    Walker::PixelEncoding pixels = Walker::PixelEncoding::Native;
    if (bytes.size() >= 132 && std::memcmp(&bytes[128], "DICM", 4) == 0)
    {
      // The meta group: explicit VR little endian, group 0002 only.
      at = 132;
      std::size_t metaEnd = at;
      std::string syntax;
      while (metaEnd + 4 <= bytes.size() && (bytes[metaEnd] | bytes[metaEnd + 1] << 8) == 0x0002)
      {
        const std::string vr = bytes.size() >= metaEnd + 6
                                 ? std::string(reinterpret_cast<const char *>(&bytes[metaEnd + 4]), 2)
                                 : std::string();
        if (!KnownVr(vr))
          throw Failure{"an unknown value representation in the meta information at byte " +
                        std::to_string(metaEnd)};
        const bool longForm = LongLength(vr);
        const std::size_t header = longForm ? 12 : 8;
        if (metaEnd + header > bytes.size())
          throw Failure{"a meta information element header that the file ends inside at byte " +
                        std::to_string(metaEnd)};
        const std::size_t length =
          longForm ? (bytes[metaEnd + 8] | bytes[metaEnd + 9] << 8 | bytes[metaEnd + 10] << 16 |
                      static_cast<std::size_t>(bytes[metaEnd + 11]) << 24)
                   : static_cast<std::size_t>(bytes[metaEnd + 6] | bytes[metaEnd + 7] << 8);
        if (length > bytes.size() - metaEnd - header)
          throw Failure{"a meta information value that runs past the end of the file at byte " +
                        std::to_string(metaEnd)};
        const unsigned element = bytes[metaEnd + 2] | bytes[metaEnd + 3] << 8;
        if (vr == "UI")
        {
          const std::string fault = UidFault(bytes.data() + metaEnd + header, length);
          if (!fault.empty())
            throw Failure{"the " + ElementName(0x0002, static_cast<std::uint16_t>(element)) + " " + fault +
                          " at byte " + std::to_string(metaEnd)};
        }
        if (element == 0x0000 && length == 4) // (0002,0000) the group's length
        {
          const std::size_t groupLength = bytes[metaEnd + 8] | bytes[metaEnd + 9] << 8 | bytes[metaEnd + 10] << 16 |
                                          static_cast<std::size_t>(bytes[metaEnd + 11]) << 24;
          if (groupLength > bytes.size() - metaEnd - 12)
            throw Failure{"a meta information group of " + std::to_string(groupLength) +
                          " bytes that the file ends inside at byte " + std::to_string(metaEnd)};
        }
        if (element == 0x0010) // (0002,0010) the transfer syntax
        {
          syntax.assign(reinterpret_cast<const char *>(&bytes[metaEnd + header]), length);
          while (!syntax.empty() && (syntax.back() == '\0' || syntax.back() == ' '))
            syntax.pop_back();
        }
        metaEnd += header + length;
      }
      // Without its transfer syntax (a damaged or missing meta group) the
      // DICOM library guesses the encoding, and may read lengths from bytes
      // this walk took for value representations.
      if (syntax.empty())
        throw Failure{"no transfer syntax in the meta information that begins at byte 132"};
      if (syntax == "1.2.840.10008.1.2.1.99")
        return true; // deflated: the rest is compressed
      explicitVr = syntax != "1.2.840.10008.1.2";
      bigEndian = syntax == "1.2.840.10008.1.2.2";
      const gdcm::TransferSyntax known = gdcm::TransferSyntax::GetTSType(syntax.c_str());
      pixels = known == gdcm::TransferSyntax::TS_END ? Walker::PixelEncoding::Unknown
               : known.IsEncapsulated()              ? Walker::PixelEncoding::Encapsulated
                                                     : Walker::PixelEncoding::Native;
      at = metaEnd;
      if (at == bytes.size())
        throw Failure{"no data set after the meta information at byte " + std::to_string(at)};
    }
    else if (bytes.size() >= 6)
    {
      // No preamble: a bare data set, implicit unless a VR follows the first tag.
      explicitVr = bytes[4] >= 'A' && bytes[4] <= 'Z' && bytes[5] >= 'A' && bytes[5] <= 'Z';
    }
    Walker walker(bytes, explicitVr, bigEndian, pixels);
    walker.Elements(at, bytes.size(), false, 0);
    return true;
  }
  catch (const Failure &failure)
  {
    reason = failure.reason;
    return false;
  }
}

bool vorn::DICOMFileStructure::IsNoDICOMFile(const std::string &path)
{
  std::ifstream file(path, std::ios::binary);
  unsigned char start[132] = {};
  file.read(reinterpret_cast<char *>(start), sizeof start);
  const std::size_t count = file ? sizeof start : static_cast<std::size_t>(file.gcount());
  if (count == 0)
    return false; // empty or unreadable: said as such by the walk
  if (count == sizeof start && std::memcmp(&start[128], "DICM", 4) == 0)
    return false;
  if (count < sizeof start && std::all_of(start, start + count, [](unsigned char b) { return b == 0; }))
    return false;
  if (count < 2)
    return true;
  const unsigned little = start[0] | start[1] << 8;
  const unsigned big = start[0] << 8 | start[1];
  for (unsigned group : {0x0000u, 0x0002u, 0x0008u})
    if (little == group || big == group)
      return false;
  return true;
}

void vorn::DICOMFileStructure::Check(const std::string &path)
{
  std::string reason;
  if (!IsSound(path, reason))
    vornThrow() << "Cannot read the DICOM file " << path << ": it is damaged or cut short (" << reason << ")";
}
