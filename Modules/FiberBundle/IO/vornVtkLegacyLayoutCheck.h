#ifndef vornVtkLegacyLayoutCheck_h
#define vornVtkLegacyLayoutCheck_h

#include <string>

namespace vorn
{
  /** Checks a binary legacy VTK poly data file before VTK reads it.
   *
   *  VTK's legacy reader trusts the counts of a binary file: a file cut short
   *  or a cell list whose point counts run past its declared size makes it
   *  read outside its buffers. This walks the sections the file declares
   *  (points, cells, field data and point and cell attributes), checks that
   *  the file holds every byte each one declares without reading the data,
   *  and reads the cell lists to check that their counts and point ids fit.
   *  Nothing is allocated from a count in the file.
   *
   *  Throws vorn::Exception naming the file and the reason. An ASCII file, a
   *  file of another dataset type, and whatever follows a section this does
   *  not know are left to VTK. */
  void CheckBinaryLegacyPolyDataLayout(const std::string &path);
} // namespace vorn

#endif
