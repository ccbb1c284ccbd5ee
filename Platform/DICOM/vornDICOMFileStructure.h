#ifndef vornDICOMFileStructure_h
#define vornDICOMFileStructure_h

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

    /** Throws vorn::Exception naming the file and the reason where IsSound is false. */
    static void Check(const std::string &path);
  };
} // namespace vorn

#endif
