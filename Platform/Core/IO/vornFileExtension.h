#ifndef vornFileExtension_h
#define vornFileExtension_h

// The one rule for file-name extensions, used by every mime type, reader,
// writer, folder listing and app: the extension is the file name's last one,
// with its dot ("tracts.v2.fib" has ".fib"); a compressed name keeps the
// extension before ".gz" ("sub.qball.nii.gz" has ".nii.gz"); a name without a
// dot, or whose only dot starts it (".hidden"), has none; dots in folder names
// never count. Formats are told apart without regard to case ("x.NRRD" is an
// NRRD file), while names built from a path keep the case it was written in.

#include <string>

namespace vorn
{
  /** The path's extension as written (see above). */
  std::string FileExtension(const std::string &path);

  /** FileExtension(path) in lower case: what formats are chosen by. */
  std::string LowerCaseFileExtension(const std::string &path);

  /** Whether the path's extension is `extension` (with its dot, ".nrrd" or
   *  ".nii.gz"), whatever the case of either. */
  bool HasFileExtension(const std::string &path, const std::string &extension);

  /** The path without FileExtension(path): "out/tracts.v2.fib" gives "out/tracts.v2". */
  std::string WithoutFileExtension(const std::string &path);
} // namespace vorn

#endif
