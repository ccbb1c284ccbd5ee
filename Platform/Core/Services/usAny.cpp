/*
 * Turns a held value into text by trying one exact type after another; a type not listed, such as
 * short, falls through to its type name.
 */
#include "usAny.h"

#include <charconv>
#include <vector>

namespace
{
  // std::to_chars never consults the locale and gives the shortest text that
  // reads back to the same value.
  template <typename T>
  std::string NumberText(T value)
  {
    // A double's shortest form takes at most 24 characters, so the conversion cannot run out of
    // room.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    // std::to_chars writes no terminating null, so the end pointer sets the length.
    return std::string(buffer, result.ptr);
  }
} // namespace

std::string us::Any::ToString() const
{
  if (Empty())
    return std::string();
  if (const auto *v = any_cast<std::string>(this))
    return *v;
  if (const auto *v = any_cast<bool>(this))
    return *v ? "true" : "false";
  if (const auto *v = any_cast<int>(this))
    return NumberText(*v);
  if (const auto *v = any_cast<unsigned int>(this))
    return NumberText(*v);
  if (const auto *v = any_cast<long>(this))
    return NumberText(*v);
  if (const auto *v = any_cast<unsigned long>(this))
    return NumberText(*v);
  if (const auto *v = any_cast<float>(this))
    return NumberText(*v);
  if (const auto *v = any_cast<double>(this))
    return NumberText(*v);
  if (const auto *v = any_cast<std::vector<std::string>>(this))
  {
    std::string text = "[";
    // Items are not quoted: {"a", "b"} and {"a, b"} both give "[a, b]".
    for (std::size_t i = 0; i < v->size(); ++i)
      text += (i ? ", " : "") + (*v)[i];
    return text + "]";
  }
  return std::string("<") + Type().name() + ">";
}
