#ifndef vornCommandLineFiles_h
#define vornCommandLineFiles_h

// Checks the apps make on the files they are asked to write, before any work.

#include <string>
#include <vector>

namespace vorn
{
  /** Whether both paths name one existing file (same device and inode: links
   *  and other spellings of a path count). */
  bool SameFile(const std::string &a, const std::string &b);

  /** Why output cannot be written, or an empty text when it can: its folder
   *  (the current one for a bare name) must exist and be writable, and it must
   *  not be one of the inputs. An output that names an existing folder (an
   *  output folder) must be writable itself. */
  std::string OutputProblem(const std::string &output, const std::vector<std::string> &inputs = {});

  /** Throws std::invalid_argument with the first output's problem. */
  void RequireWritableOutputs(const std::vector<std::string> &outputs, const std::vector<std::string> &inputs = {});
} // namespace vorn

#endif
