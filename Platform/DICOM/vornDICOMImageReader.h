#ifndef vornDICOMImageReader_h
#define vornDICOMImageReader_h

#include <gdcmImageReader.h>

#include <string>

namespace vorn
{
  /** GDCM's image reader that asks the DICOM library's preconditions
   *  (DICOMReadPreconditions) of a file between reading its data set and
   *  reading the image in it, so that one reading of the file serves both. */
  class DICOMImageReader : public gdcm::ImageReader
  {
  public:
    /** Reads the image of the file at path. False, with the one-line reason
     *  in refusal, where the file's structure or data set breaks a
     *  precondition; false with refusal empty where GDCM reads no image from
     *  it (no image storage, no pixel data; what GDCM finds it says on its
     *  console). */
    bool ReadChecked(const std::string &path, std::string &refusal);
  };
} // namespace vorn

#endif
