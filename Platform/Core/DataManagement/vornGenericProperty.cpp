/*
 * Converts the value types listed at the end to and from JSON. Writing assigns the value directly,
 * while reading goes through ReadJSON, which checks the JSON kind and, for integers, the range
 * before it stores anything.
 */
#include "vornGenericProperty.h"

#include <nlohmann/json.hpp>

#include <limits>

namespace
{
  // Leaves value untouched when it returns false, as the assignment comes after the checks. A JSON
  // true is not accepted for a number, nor 1 for a bool.
  template <typename T>
  bool ReadJSON(const nlohmann::json &j, T &value)
  {
    if constexpr (std::is_same_v<T, bool>)
    {
      if (!j.is_boolean())
        return false;
    }
    else if constexpr (std::is_same_v<T, std::string>)
    {
      if (!j.is_string())
        return false;
    }
    else
    {
      if (!j.is_number())
        return false;
      if constexpr (std::is_integral_v<T>)
      {
        // Only whole numbers that fit, so a stored value never wraps.
        if (j.is_number_float())
          return false;
        // Parsed non-negative integers are held as unsigned. Reading 3000000000 into a 32-bit int
        // finds v above 2147483647 and fails, while an unsigned int takes it.
        if (j.is_number_unsigned())
        {
          const auto v = j.get<unsigned long long>();
          if (v > static_cast<unsigned long long>(std::numeric_limits<T>::max()))
            return false;
        }
        else
        {
          const auto v = j.get<long long>();
          // The sign test must precede the cast, because a negative v would turn into a huge
          // unsigned number. For an unsigned int the minimum is 0, so -1 fails at the first
          // comparison.
          if (v < static_cast<long long>(std::numeric_limits<T>::min()) ||
              (v > 0 &&
               static_cast<unsigned long long>(v) > static_cast<unsigned long long>(std::numeric_limits<T>::max())))
            return false;
        }
      }
    }
    value = j.get<T>();
    return true;
  }
} // namespace

// The types listed below must match the specialisations declared in the header: one declared there
// but not defined here would fail to link when used.
#define vornDefinePropertyJSON_(type)                                                                                  \
  template <>                                                                                                          \
  bool vorn::PropertyValueToJSON<type>(const type &value, nlohmann::json &j)                                           \
  {                                                                                                                    \
    j = value;                                                                                                         \
    return true;                                                                                                       \
  }                                                                                                                    \
  template <>                                                                                                          \
  bool vorn::PropertyValueFromJSON<type>(const nlohmann::json &j, type &value)                                         \
  {                                                                                                                    \
    return ReadJSON(j, value);                                                                                         \
  }

vornDefinePropertyJSON_(bool);
vornDefinePropertyJSON_(int);
vornDefinePropertyJSON_(unsigned int);
vornDefinePropertyJSON_(float);
vornDefinePropertyJSON_(double);
vornDefinePropertyJSON_(std::string);
