#ifndef vornIOMessage_h
#define vornIOMessage_h

#include <cstddef>
#include <exception>
#include <string>

namespace vorn
{
  /** The reason a read or write failed, made fit to be shown as one line:
   *  the source locations and class prefixes the libraries put before their
   *  text ("/src/itkNiftiImageIO.cxx:1170:", "ITK ERROR: NiftiImageIO(0x..):",
   *  "In ./IO/Legacy/vtkPolyDataReader.cxx, line 249", niftilib's "** ERROR:")
   *  left out, its lines joined, and every other control byte (what a
   *  damaged file may bring into a message) shown escaped ("\x1b"). */
  std::string CleanIOMessage(const std::string &text);

  /** The reason of e, cleaned: ITK's description (its what() puts the
   *  location before it), or what() of any other exception. */
  std::string IOReason(const std::exception &e);

  /** Text of a file (a field's value, a name it gives) as a message shows
   *  it: its first `limit` bytes, each byte that is no printable ASCII (what
   *  a damaged file may hold, a NUL among them) escaped ("\xff"), and "..."
   *  where more follows. */
  std::string ShownFileText(const std::string &text, std::size_t limit = 80);

  /** reason without a leading "Cannot read \"path\": " or "path: ", for a
   *  caller whose own message names the file already. */
  std::string WithoutPathPrefix(const std::string &reason, const std::string &path);
} // namespace vorn

#endif
