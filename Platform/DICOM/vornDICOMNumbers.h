#ifndef vornDICOMNumbers_h
#define vornDICOMNumbers_h

#include <string>
#include <vector>

namespace vorn
{
  /** The numbers of a backslash-separated DICOM value (DS, IS), read in the
   *  classic "C" locale whatever the process locale. False, numbers cleared,
   *  when the value is empty or any piece is not one whole finite number. */
  bool ParseDICOMNumbers(const std::string &value, std::vector<double> &numbers);
} // namespace vorn

#endif
