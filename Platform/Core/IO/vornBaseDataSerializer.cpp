/*
 * Keeps what a scene serializer needs (data, cleaned filename hint, working directory) and finds
 * unused name stems for its files. The setters call Modified() only on a real change, so setting
 * an equal value leaves the modification time alone. The base Serialize() writes nothing; a
 * subclass combines stem and hint into its file name.
 */
#include "vornBaseDataSerializer.h"

#include <filesystem>
#include <mutex>
#include <random>
#include <system_error>

namespace
{
  std::string SafeHint(const std::string &hint)
  {
    std::string safe;
    safe.reserve(hint.size());
    for (char c : hint)
    {
      // With a signed char, the bytes of UTF-8 letters would be negative, pass the test below 0x20
      // and be replaced.
      const auto byte = static_cast<unsigned char>(c);
      const bool unsafe = c == '/' || c == '\\' || byte < 0x20 || byte == 0x7f;
      // Breaking every ".." leaves no parent-folder step in any part of the name.
      const bool secondDot = c == '.' && !safe.empty() && safe.back() == '.';
      // The dot test looks at the cleaned text, not the hint, so "..." becomes "._.": the third
      // dot follows a '_' and stays.
      safe += (unsafe || secondDot) ? '_' : c;
    }
    return safe;
  }

  std::string RandomName()
  {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::mutex mutex;
    static std::mt19937 generator{std::random_device{}()};
    // The bounds are inclusive and sizeof counts the closing NUL: 63 - 2 = 61, the index of the
    // last of 62 characters.
    std::uniform_int_distribution<std::size_t> pick(0, sizeof(letters) - 2);
    // The generator is shared by all threads, and drawing from it changes its state.
    std::lock_guard<std::mutex> lock(mutex);
    std::string name(8, ' ');
    for (char &c : name)
      c = letters[pick(generator)];
    return name;
  }
} // namespace

vorn::BaseDataSerializer::BaseDataSerializer() = default;

vorn::BaseDataSerializer::~BaseDataSerializer() = default;

void vorn::BaseDataSerializer::SetData(const BaseData *data)
{
  if (m_Data.GetPointer() == data)
    return;
  m_Data = data;
  this->Modified();
}

void vorn::BaseDataSerializer::SetFilenameHint(const std::string &hint)
{
  // The cleaned text is compared, since that is what is stored.
  const std::string safe = SafeHint(hint);
  if (safe == m_FilenameHint)
    return;
  m_FilenameHint = safe;
  this->Modified();
}

void vorn::BaseDataSerializer::SetFilenameHint(const char *hint)
{
  SetFilenameHint(std::string(hint ? hint : ""));
}

void vorn::BaseDataSerializer::SetWorkingDirectory(const std::string &directory)
{
  if (directory == m_WorkingDirectory)
    return;
  m_WorkingDirectory = directory;
  this->Modified();
}

void vorn::BaseDataSerializer::SetWorkingDirectory(const char *directory)
{
  SetWorkingDirectory(std::string(directory ? directory : ""));
}

std::string vorn::BaseDataSerializer::Serialize()
{
  return std::string();
}

std::string vorn::BaseDataSerializer::GetUniqueFilenameInWorkingDirectory() const
{
  const std::filesystem::path folder = m_WorkingDirectory.empty() ? "." : m_WorkingDirectory;
  for (;;)
  {
    const std::string name = RandomName();
    bool taken = false;
    std::error_code error;
    // A prefix match is enough to reject a name, because hint and extension follow it in the file.
    // A folder that cannot be listed ends the loop with the name counted as free.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end && !taken; it.increment(error))
      taken = it->path().filename().string().rfind(name, 0) == 0;
    if (!taken)
      return name;
  }
}
