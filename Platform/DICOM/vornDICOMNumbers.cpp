#include "vornDICOMNumbers.h"

#include <cmath>
#include <locale>
#include <sstream>

bool vorn::ParseDICOMNumbers(const std::string &value, std::vector<double> &numbers)
{
  numbers.clear();
  if (value.empty())
    return false;
  std::istringstream pieces(value);
  std::string piece;
  while (std::getline(pieces, piece, '\\'))
  {
    std::istringstream stream(piece);
    stream.imbue(std::locale::classic());
    double number = 0;
    stream >> number;
    if (stream.fail() || !std::isfinite(number))
    {
      numbers.clear();
      return false;
    }
    stream >> std::ws;
    if (!stream.eof())
    {
      numbers.clear();
      return false;
    }
    numbers.push_back(number);
  }
  // A trailing backslash leaves an empty last piece that getline does not return.
  if (value.back() == '\\')
  {
    numbers.clear();
    return false;
  }
  return true;
}
