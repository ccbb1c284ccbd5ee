#include "vornCommandLineFiles.h"

#include <filesystem>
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
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

std::string vorn::OutputProblem(const std::string &output, const std::vector<std::string> &inputs)
{
  if (output.empty())
    return "The output name is empty";
  for (const std::string &input : inputs)
    if (SameFile(output, input))
      return "Cannot write " + output + ": it is the input " + input + ", which would be lost";

  std::error_code error;
  const fs::path target(output);
  const fs::file_status status = fs::status(target, error);
  // A device such as /dev/null is written to where it is.
  if (fs::exists(status) && !fs::is_regular_file(status) && !fs::is_directory(status))
    return ::access(output.c_str(), W_OK) == 0 ? std::string() : "Cannot write " + output + ": it is not writable";
  if (fs::is_directory(status))
    return ::access(output.c_str(), W_OK | X_OK) == 0 ? std::string()
                                                       : "Cannot write into " + output + ": the folder is not writable";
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
  for (const std::string &output : outputs)
  {
    const std::string problem = OutputProblem(output, inputs);
    if (!problem.empty())
      throw std::invalid_argument(problem);
  }
}
