#ifndef vornCommandLineFiles_h
#define vornCommandLineFiles_h

// Checks the apps make on the files they are asked to write, before any work,
// and the file-name extensions they read from the names they are given.

#include "vornFileExtension.h"

#include <string>
#include <vector>

namespace vorn
{
  /** Whether both paths name one existing file (same device and inode: links
   *  and other spellings of a path count). */
  bool SameFile(const std::string &a, const std::string &b);

  /** The FSL gradient files that go with a NIfTI DWI of that name (stem.bvals,
   *  stem.bvecs, stem.bval, stem.bvec: the DWI writer writes the first two and
   *  keeps the others in step), for a name ending in .nii or .nii.gz; none for
   *  other names. An app that writes a DWI checks them as outputs, and an
   *  input DWI's as inputs: dwi.nii written beside dwi.nii.gz would replace
   *  its gradient files. */
  std::vector<std::string> NiftiGradientFiles(const std::string &path);

  /** Why output cannot be written, or an empty text when it can: its folder
   *  (the current one for a bare name) must exist and be writable, and it must
   *  not be one of the inputs. An output that names an existing folder (an
   *  output folder) must be writable itself. */
  std::string OutputProblem(const std::string &output, const std::vector<std::string> &inputs = {});

  /** Throws std::invalid_argument with the first output's problem, or when two
   *  of the outputs are one file (the second would replace the first). */
  void RequireWritableOutputs(const std::vector<std::string> &outputs, const std::vector<std::string> &inputs = {});

  /** The same for a family of outputs whose number or names the app learns
   *  only from its work: before + m + after for every m that matches the
   *  regular expression middle ("[0-9]+" for Cluster_0.fib, Cluster_1.fib ...).
   *  Refuses, naming the file, when an input is one of them (compared by file,
   *  as above) or when their folder cannot be written. */
  void RequireWritableOutputFamily(const std::string &before,
                                   const std::string &middle,
                                   const std::string &after,
                                   const std::vector<std::string> &inputs);
} // namespace vorn

#endif
