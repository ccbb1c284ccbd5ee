#ifndef vornVtkLegacyLayoutCheck_h
#define vornVtkLegacyLayoutCheck_h

#include <string>

namespace vorn
{
  /** Checks a legacy VTK poly data file before VTK reads it.
   *
   *  VTK's legacy reader trusts the counts of a file: a binary file cut short
   *  or a cell list whose point counts run past its declared size makes it
   *  read outside its buffers, and it reserves memory for the counts an ASCII
   *  file declares before it finds out that the file does not hold them. This
   *  walks the sections the file declares (points, cells, field data and
   *  point and cell attributes), checks that the file holds every byte (binary)
   *  or value (ASCII) each one declares, and reads the cell lists to check
   *  that their counts and point ids fit. Nothing is allocated from a count in
   *  the file. After the title, keywords, names and counts are words to it as
   *  they are to VTK, whatever white space parts them.
   *
   *  Throws vorn::Exception naming the file and the reason. A file of another
   *  dataset type, and whatever follows a section this does not know, are
   *  left to VTK. */
  void CheckLegacyPolyDataLayout(const std::string &path);
} // namespace vorn

#endif
