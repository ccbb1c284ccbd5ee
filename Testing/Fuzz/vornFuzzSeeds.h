#ifndef vornFuzzSeeds_h
#define vornFuzzSeeds_h

// Seed files of the formats the fuzz tests share, described for the mutator,
// and the load every format goes through.

#include "vornFileFuzzer.h"

#include "vornException.h"
#include "vornIOUtil.h"

#include <string>
#include <vector>

namespace vorn
{
  namespace testing
  {
    /** What the toolkit's IO gives for the file, as an app loads it. */
    inline BaseData::Pointer LoadFirst(const std::string &path)
    {
      const std::vector<BaseData::Pointer> data = IOUtil::Load(path);
      if (data.empty() || data[0].IsNull())
        throw Exception(__FILE__, __LINE__, "nothing read", "fuzz");
      return data[0];
    }

    /** A file that is all text, every line a part. */
    inline FuzzFile TextFile(const std::string &name, const std::string &bytes)
    {
      return FuzzFile{name, bytes, bytes.size(), true, {}, LineStarts(bytes, bytes.size())};
    }

    /** A NRRD file: a text header up to the blank line, then the data. */
    inline FuzzFile NrrdFile(const std::string &name, const std::string &bytes)
    {
      const auto blank = bytes.find("\n\n");
      const std::size_t header = blank == std::string::npos ? bytes.size() : blank + 2;
      return FuzzFile{name, bytes, header, true, {}, LineStarts(bytes, header)};
    }

    /** A compressed file (gzip): no header the mutator can read. */
    inline FuzzFile CompressedFile(const std::string &name, const std::string &bytes)
    {
      return FuzzFile{name, bytes, 0, false, {}, {}};
    }

    /** A MetaImage: lines of text up to "ElementDataFile", then the data. */
    inline FuzzFile MetaImageFile(const std::string &name, const std::string &bytes)
    {
      const auto last = bytes.find("ElementDataFile");
      const auto end = last == std::string::npos ? std::string::npos : bytes.find('\n', last);
      const std::size_t header = end == std::string::npos ? bytes.size() : end + 1;
      return FuzzFile{name, bytes, header, true, {}, LineStarts(bytes, header)};
    }

    /** A single-file NIfTI-1 image: dims, datatype, bitpix, pixdim, vox_offset,
     *  scaling, the q-form and s-form codes and values are its fields. */
    inline FuzzFile NiftiFile(const std::string &name, const std::string &bytes)
    {
      std::vector<BinaryField> fields = {{0, BinaryField::Int32},     {70, BinaryField::Int16},
                                         {72, BinaryField::Int16},    {108, BinaryField::Float32},
                                         {112, BinaryField::Float32}, {116, BinaryField::Float32},
                                         {252, BinaryField::Int16},   {254, BinaryField::Int16}};
      for (std::size_t i = 0; i < 8; ++i)
        fields.push_back({40 + 2 * i, BinaryField::Int16});
      for (std::size_t i = 0; i < 8; ++i)
        fields.push_back({76 + 4 * i, BinaryField::Float32});
      for (std::size_t i = 0; i < 6 + 12; ++i)
        fields.push_back({256 + 4 * i, BinaryField::Float32});
      return FuzzFile{name, bytes, 352, false, fields, {348, 352}};
    }
  } // namespace testing
} // namespace vorn

#endif
