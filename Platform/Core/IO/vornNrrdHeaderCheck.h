#ifndef vornNrrdHeaderCheck_h
#define vornNrrdHeaderCheck_h

#include "vornImageIOCheckSupport.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace vorn
{
  /** The header of a NRRD file, read once by the rules of the NRRD format:
   *  the magic line, then lines up to the first blank one (or the end of a
   *  detached header); "#" lines are comments, "name: value" lines fields,
   *  "key:=value" lines key/value pairs. Field names are compared without
   *  regard to case and spaces ("data file" and "datafile" are one field).
   *  The completeness check, the one-pass pixel stream and the readers take
   *  their fields from here. */
  class NrrdHeaderFields
  {
  public:
    /** Parses the first bytes of a file (at most HeaderLimit of them). */
    explicit NrrdHeaderFields(const std::string &bytes);
    /** Parses the start of the file at path, opened once; no NRRD when it
     *  cannot be read. Only a file that begins with the magic is read on
     *  past its first bytes. */
    static NrrdHeaderFields Read(const std::string &path);

    /** The file the header was read from, as Read found it (unknown for a
     *  header parsed from bytes): its size, and whether the file at a path
     *  is still that file when its pixels are read. */
    const IOCheck::FileIdentity &Identity() const { return m_Identity; }

    static constexpr std::size_t HeaderLimit = std::size_t(1) << 20;

    /** The file begins with the NRRD magic. */
    bool IsNrrd() const { return m_Nrrd; }
    /** The header ended with a blank line (before HeaderLimit). */
    bool HasBlankLine() const { return m_Ended; }
    /** The header runs on past HeaderLimit without its blank line. */
    bool CutAtLimit() const { return m_Cut; }
    /** Where the bytes after the blank line begin. */
    std::uint64_t DataOffset() const { return m_DataOffset; }
    /** The header's bytes up to its blank line (with the last line's end). */
    const std::string &Text() const { return m_Text; }

    /** Whether the field is given, and its value with the blanks around it removed. */
    bool Has(const std::string &field) const;
    std::string Field(const std::string &field) const;
    /** Whether the key is given, and its value as the file holds it. */
    bool HasKey(const std::string &key) const;
    std::string Key(const std::string &key) const;
    const std::vector<std::pair<std::string, std::string>> &Keys() const { return m_Keys; }
    /** The longest line that is no comment, no key and no "content:" field. */
    const std::string &LongestFieldLine() const { return m_LongestLine; }
    /** The names after "data file: LIST", one per line. */
    const std::vector<std::string> &ListedDataFiles() const { return m_Listed; }

    /** Every data file the header names, each beside the header at
     *  headerPath unless absolute ("LIST" and "%d" patterns expanded, at most
     *  a million); empty for attached data. False when a pattern cannot be
     *  read as the format writes one. */
    bool DataFiles(const std::string &headerPath, std::vector<std::string> &files) const;

  private:
    static std::string Canonical(const std::string &name);

    IOCheck::FileIdentity m_Identity;
    bool m_Nrrd = false;
    bool m_Ended = false;
    bool m_Cut = false;
    std::uint64_t m_DataOffset = 0;
    std::string m_Text;
    std::vector<std::pair<std::string, std::string>> m_Fields; // canonical name, value
    std::string m_LongestLine;
    std::vector<std::pair<std::string, std::string>> m_Keys;
    std::vector<std::string> m_Listed;
  };

  /** The vectors of a NRRD vector list ("(1,0,0) none (0,0.5,0)"), each
   *  number read whole in the classic locale; "none" gives an empty vector.
   *  False for any other text (a number read partway, "0.930.43", included). */
  bool ParseNrrdVectors(const std::string &text, std::vector<std::vector<double>> &vectors);

  /** A whole decimal number in the classic locale; false for "0.1H8333",
   *  "0.930.43", "" and the like (values that are not finite are read). */
  bool ParseNrrdNumber(const std::string &text, double &value);

  /** Text of a header for a message: control bytes and bytes beyond ASCII
   *  shown as \xNN, at most 80 characters. */
  std::string ShownNrrdText(const std::string &text);

  /** "" when the 3x3 matrix (rows) is a rotation or reflection to the
   *  tolerance the toolkit's written files need; else why not, with the
   *  figures ("its columns have lengths 1.05, 1.05, 1 and determinant ..."). */
  std::string WhyNoRotation(const double matrix[3][3]);

  /** Bytes of one value of a NRRD "type:", 0 for a type the IO decides on. */
  long double NrrdTypeSize(const std::string &type);

  /** How many bytes of pixels one byte of a NRRD file can hold at most, by
   *  its encoding; 0 when the data is elsewhere or its encoding is left to
   *  the IO. componentSize: bytes of one value. */
  long double NrrdBytesPerFileByte(const NrrdHeaderFields &header, long double componentSize);

  /** Where the pixels of a NRRD lie and how many bytes of them its header
   *  promises, as the completeness check weighs them (no stream length or
   *  skip: a NRRD with skips is left to the IO), with its "sizes". */
  struct NrrdPromisedData : IOCheck::PromisedData
  {
    std::vector<std::uint64_t> sizes; ///< "sizes", fastest axis first
    NrrdHeaderFields fields{std::string()}; ///< the header as NrrdPromise read it
  };

  /** What ITK's NRRD library says is wrong, from the text of an exception
   *  that carries its chain of messages ("[nrrd] nrrdLoad: trouble ...
   *  [nrrd] _nrrdSizeCheck: ..."): the last message without its function
   *  name; "" for any other text. */
  std::string NrrdLibraryReason(const std::string &description);

  /** Runs `run`, a call into ITK's NRRD IO for the file at path; a refusal
   *  from the NRRD library becomes one line, "Cannot read "<path>": the NRRD
   *  library refuses it: <its reason>", the path named once. */
  void RunNrrdLibrary(const std::string &path, const std::function<void()> &run);

  /** The promise of a NRRD header whose data is attached or in one data file,
   *  raw or gzip, without skips; false for anything else. */
  bool NrrdPromise(const std::string &path, NrrdPromisedData &data);
  /** The same from the header record of the NRRD at path. */
  bool NrrdPromise(const std::string &path, const NrrdHeaderFields &header, NrrdPromisedData &data);
} // namespace vorn

#endif
