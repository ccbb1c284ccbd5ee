#ifndef vornDICOMFileStructure_h
#define vornDICOMFileStructure_h

#include "vornDICOMFileBytes.h"

#include <string>

namespace vorn
{
  /** A walk over the data elements of a DICOM file before a DICOM library
   *  reads it. The GDCM build of the system checks its stream with assertions
   *  that end the process on a file cut short or a length that runs past the
   *  end; so every element header, every defined length and every sequence
   *  and item of undefined length is checked to end inside the file (and
   *  inside its enclosing item) first; an undefined length is taken only
   *  from sequences, values of unknown representation and pixel data, and
   *  the top-level Pixel Data is checked to be encoded as the transfer
   *  syntax says (items of a compressed stream exactly where it is a
   *  compressed one). The value of every standard element of VR UI (the
   *  meta group's too) must be digits and dots, padded at its end, and the
   *  data set's elements must come in ascending tag order (the library's tag
   *  scanner stops at the first tag past those it asks for): a damaged UID or
   *  tag makes a file pass for a series or study of its own. A path that is
   *  no regular file (a FIFO, a device) is refused before it is opened. What
   *  the library asks of the data set itself is DICOMReadPreconditions'. */
  class DICOMFileStructure
  {
  public:
    /** True when the walk reaches the end of the file; otherwise false, with
     *  the reason (naming the byte offset) in reason. A deflated data set is
     *  checked up to its meta group only. */
    static bool IsSound(const std::string &path, std::string &reason);

    /** The same, leaving the file's bytes as read in bytes (empty where the
     *  file could not be read), so that the caller parses what was walked
     *  rather than reading the file again. */
    static bool IsSound(const std::string &path, DICOMFileBytes &bytes, std::string &reason);

    /** True when the start of the file at path is neither a DICOM file's
     *  (a preamble followed by "DICM") nor a bare data set's (a first tag of
     *  group 0000, 0002 or 0008, either byte order): a text or picture file
     *  beside a series, which no walk need call damaged. A file cut inside its
     *  preamble (zeros only) may be a DICOM file. */
    static bool IsNoDICOMFile(const std::string &path);

    /** Throws vorn::Exception naming the file and the reason where IsSound is false. */
    static void Check(const std::string &path);
  };
} // namespace vorn

#endif
