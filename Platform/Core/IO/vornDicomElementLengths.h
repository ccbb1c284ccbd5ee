#ifndef vornDicomElementLengths_h
#define vornDicomElementLengths_h

#include <string>

namespace vorn::IOCheck
{
  /** Whether a DICOM file just written ends where its element lengths say:
   *  the DICOM libraries write through buffered streams whose last bytes,
   *  when the device is full, are lost as the stream is closed, without a
   *  word. So a file with the "DICM" prefix whose meta group gives explicit
   *  VR little endian (the transfer syntax the toolkit writes, and those of
   *  compressed pixel data) is walked element by element: every defined
   *  length ends inside the file and inside the item that holds it, every
   *  sequence and item of undefined length is closed by its delimiter, and
   *  the last element ends the file. Returns "" for such a file that is
   *  whole and for files the walk does not cover (no DICOM prefix, implicit
   *  VR, big endian, a deflated data set); otherwise why not, naming the byte
   *  offset. */
  std::string DicomElementLengthsRefusal(const std::string &path);
} // namespace vorn::IOCheck

#endif
