#ifndef vornWriteBesideTarget_h
#define vornWriteBesideTarget_h

#include <functional>
#include <string>

namespace vorn
{
  /** Writes a file so that a failed write leaves nothing half-written: `write`
   *  gets a path with the target's file name inside a private folder beside the
   *  target, and every file it creates there (a detached header's data file too)
   *  is then renamed into the target's folder, the target's own file last.
   *  When `write` throws, the folder and what it holds are removed and an older
   *  file at the target stays as it was; so when the process is ended by
   *  SIGTERM, SIGINT, SIGHUP, std::terminate or exit() (StagedPath). A target that exists and is not a regular file (such as /dev/null) is
   *  handed to `write` directly.
   *
   *  Throws vorn::Exception naming the target when its folder does not exist,
   *  when it names no file, when `write` leaves no file of the target's name
   *  (nothing is moved then), or when moving a file into place fails. */
  void WriteBesideTarget(const std::string &path, const std::function<void(const std::string &)> &write);
} // namespace vorn

#endif
