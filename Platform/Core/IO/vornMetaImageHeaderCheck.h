#ifndef vornMetaImageHeaderCheck_h
#define vornMetaImageHeaderCheck_h

#include "vornImageIOCheckSupport.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

/** The MetaImage side of ImageIOGeometryCheck. */
namespace vorn::IOCheck
{
  /** Where the data of a binary MetaImage lies, in the file ("LOCAL") or in
   *  one data file, raw or compressed (ReadMetaImageData, its data file
   *  there), and the header's fields; false for anything else (text pixels
   *  among it). */
  bool MetaImageLayout(const std::string &path, PromisedData &data, std::map<std::string, std::string> &fields);

  /** The promise of a MetaImage that MetaImageLayout knows; false for anything else. */
  bool MetaImagePromise(const std::string &path, PromisedData &data);

  /** Where the pixels of a MetaImage lie, as its header gives them. */
  struct MetaImageData
  {
    /** The files that hold them, in order: the header itself ("LOCAL"), its
     *  one data file, or one file a slice of the grid (a "LIST" of names after
     *  the header, or a file name pattern such as "slice%03d.raw 1 40 1"). */
    std::vector<std::string> files;
    std::vector<std::uint64_t> fileExtents; ///< the grid's axes each file holds, fastest first
    std::uint64_t offset = 0;        ///< where the data begins in each file
    bool atEnd = false;              ///< "HeaderSize = -1": the data ends each file
    bool compressed = false;         ///< zlib or gzip
    std::uint64_t streamLength = 0;  ///< "CompressedDataSize"; 0: to the end of the file
    /** "BinaryData = False": the values as whitespace-separated numbers. The
     *  MetaImage library reads them from the file's bytes whatever
     *  "CompressedData" says, so they are never compressed. */
    bool text = false;
    std::string elementType;         ///< "ElementType", as the header gives it
  };

  /** The data layout of the MetaImage at path, its files checked to be there:
   *  each one a regular file that can be opened. Throws vorn::Exception naming
   *  the file and the reason for a "HeaderSize" or "CompressedDataSize" that
   *  is no count of bytes, a list or pattern whose files are not one a slice
   *  of the grid (a pattern holds one whole-number field such as "%d" or
   *  "%03d", and nothing else of printf's), compressed data or text pixels
   *  with "HeaderSize = -1" (the data ends the file, its length not given),
   *  and a data file that is missing or no regular file. */
  MetaImageData ReadMetaImageData(const std::string &path);

  /** Refuses a MetaImage with text pixels whose header declares more values
   *  than its data files can hold, each file its share: a value and the
   *  blank after it take two characters at least. `values`: the grid's
   *  values (pixels times components) as the IO read the header. */
  void CheckMetaImageTextSize(const std::string &path, const MetaImageData &data, long double values);

  /** Refuses a MetaImage whose "NDims" is no count of 1 to 10: the MetaImage
   *  library reads its header on without end for a negative count. */
  void CheckMetaImageDimensions(const std::string &path);

  /** Refuses, before the MetaImage library reads it, a MetaImage header that
   *  library cannot read as written: a line before "ElementDataFile" that is
   *  no "Key = Value", a field it reads with no value (the library takes the
   *  next line for it), "NDims" no count of 1 to 10 (CheckMetaImageDimensions),
   *  "NDims", "DimSize" or "ElementType" missing, "DimSize" not NDims whole
   *  numbers of at least 1, and the spacing, offset and matrix fields not
   *  NDims (NDims x NDims) numbers, and a data layout ReadMetaImageData
   *  refuses. Each refusal names the file, the field and the reason in one
   *  line. Returns the data layout. */
  MetaImageData CheckMetaImageHeader(const std::string &path);
} // namespace vorn::IOCheck

#endif
