/*
 * Makes type-id names readable with the C++ ABI's demangler, and keeps the raw name when that
 * fails.
 */
#include "ambrelReflection.h"

#include <cxxabi.h>

#include <cstdlib>

ambrel::Reflection::TypeInfo::Concept::~Concept() = default;

std::string ambrel::Reflection::DemangleName(const char *mangledName)
{
  if (mangledName == nullptr)
    return std::string();
  if (*mangledName == '*')
    ++mangledName;
  int status = 0;
  char *demangled = abi::__cxa_demangle(mangledName, nullptr, nullptr, &status);
  std::string name = (status == 0 && demangled != nullptr) ? demangled : mangledName;
  // The demangler allocates with malloc, so the caller frees; null is fine.
  std::free(demangled);
  return name;
}
