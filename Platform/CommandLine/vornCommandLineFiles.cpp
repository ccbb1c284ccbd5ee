/*
 * Decides from file metadata whether output paths can be written without replacing an input or one
 * another. SameFile is the base: OutputProblem uses it against the inputs and returns a message
 * for one path, and the two Require functions turn that message into std::invalid_argument.
 * Nothing here opens or creates a file, so the checks can run before any work and leave the disk
 * unchanged.
 */
#include "vornCommandLineFiles.h"

#include <filesystem>
#include <regex>
#include <stdexcept>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

bool vorn::SameFile(const std::string &a, const std::string &b)
{
  struct stat first, second;
  if (a.empty() || b.empty() || ::stat(a.c_str(), &first) != 0 || ::stat(b.c_str(), &second) != 0)
    return false;
  // An inode number is unique only within its device, so both must agree. A path that does not
  // exist yet fails stat above and so equals nothing, not even itself.
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

namespace
{
  /** Where the file name starts in path. */
  std::size_t NameStart(const std::string &path)
  {
    // "out/Cluster_" gives 4 and "Cluster_" gives 0. After a trailing slash the result is the
    // length of path, which substr accepts and turns into an empty name.
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? 0 : slash + 1;
  }
} // namespace

std::vector<std::string> vorn::NiftiGradientFiles(const std::string &path)
{
  const std::string extension = FileExtension(path);
  if (extension != ".nii" && extension != ".nii.gz")
    return {};
  const std::string stem = WithoutFileExtension(path);
  return {stem + ".bvals", stem + ".bvecs", stem + ".bval", stem + ".bvec"};
}

std::string vorn::OutputProblem(const std::string &output, const std::vector<std::string> &inputs)
{
  if (output.empty())
    return "The output name is empty";
  // This comes before the device and folder branches below, since those return early and would let
  // an input through.
  for (const std::string &input : inputs)
    if (SameFile(output, input))
      return "Cannot write " + output + ": it is the input " + input + ", which would be lost";

  // With an error code, status reports failure instead of throwing. A missing or unreadable target
  // then counts as not existing and is judged by its folder.
  std::error_code error;
  const fs::path target(output);
  const fs::file_status status = fs::status(target, error);
  // A device such as /dev/null is written to where it is.
  if (fs::exists(status) && !fs::is_regular_file(status) && !fs::is_directory(status))
    return ::access(output.c_str(), W_OK) == 0 ? std::string() : "Cannot write " + output + ": it is not writable";
  if (fs::is_directory(status))
    return ::access(output.c_str(), W_OK | X_OK) == 0 ? std::string()
                                                       : "Cannot write into " + output + ": the folder is not writable";
  // A bare name such as "out.nii" has an empty parent path, which the checks below could not look
  // up.
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  if (!fs::exists(folder, error))
    return "Cannot write " + output + ": the folder " + folder.string() + " does not exist";
  if (!fs::is_directory(folder, error))
    return "Cannot write " + output + ": " + folder.string() + " is not a folder";
  if (::access(folder.c_str(), W_OK | X_OK) != 0)
    return "Cannot write " + output + ": the folder " + folder.string() + " is not writable";
  return {};
}

void vorn::RequireWritableOutputs(const std::vector<std::string> &outputs, const std::vector<std::string> &inputs)
{
  // Each output is compared with the earlier ones only, which covers every pair once: for a, b, a
  // the third entry meets the first and throws.
  for (std::size_t i = 0; i < outputs.size(); ++i)
  {
    const std::string problem = OutputProblem(outputs[i], inputs);
    if (!problem.empty())
      throw std::invalid_argument(problem);
    // Names not yet written are compared as spelled.
    for (std::size_t j = 0; j < i; ++j)
      if (outputs[j] == outputs[i] || SameFile(outputs[j], outputs[i]))
        throw std::invalid_argument("Cannot write " + outputs[i] + " twice: two of the outputs have that name, "
                                    "and the second would replace the first");
  }
}

void vorn::RequireWritableOutputFamily(const std::string &before,
                                       const std::string &middle,
                                       const std::string &after,
                                       const std::vector<std::string> &inputs)
{
  // The folder, as for any one of the family.
  const std::string folderProblem = OutputProblem(before + "0" + after);
  if (!folderProblem.empty())
    throw std::invalid_argument(folderProblem);

  // An input can be one of the family only when its own name (or the name it
  // links to) is one of the family's names; that name is then compared by file.
  const std::string namePrefix = before.substr(NameStart(before));
  // The fixed parts are escaped so that they match literally: ".fib" becomes "\.fib" and does not
  // match "xfib". The parentheses around middle make group 1 the whole varying part, even when
  // middle has groups of its own.
  const std::regex pattern(std::regex_replace(namePrefix, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") + "(" +
                           middle + ")" + std::regex_replace(after, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)"));
  for (const std::string &input : inputs)
  {
    // Both names are tried because a link called "latest.fib" may lead to "Cluster_3.fib". If the
    // input cannot be resolved, only its name as given is used.
    std::vector<std::string> names{fs::path(input).filename().string()};
    std::error_code error;
    const fs::path resolved = fs::canonical(input, error);
    if (!error)
      names.push_back(resolved.filename().string());
    for (const std::string &name : names)
    {
      std::smatch match;
      if (!std::regex_match(name, match, pattern))
        continue;
      // A matching name is only a candidate. Rebuilding the path with before adds the family's
      // folder, so "other/Cluster_3.fib" is accepted beside "out/Cluster_3.fib" unless both are
      // one file.
      const std::string problem = OutputProblem(before + match[1].str() + after, {input});
      if (!problem.empty())
        throw std::invalid_argument(problem);
    }
  }
}
