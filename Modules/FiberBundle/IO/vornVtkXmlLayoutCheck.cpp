#include "vornVtkXmlLayoutCheck.h"

#include "vornException.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <regex>

namespace
{
  // zlib, VTK's default compressor, makes at best about 1032 bytes of 1.
  constexpr long double BestCompression = 1100;
  constexpr long double LargestCount = 2147483647; // VTK keeps components and sizes in int

  /** The whole-number value of attribute name in tag, -1 when absent. */
  long double AttributeCount(const std::string &path, const std::string &tag, const std::string &name)
  {
    const auto at = tag.find(" " + name + "=\"");
    if (at == std::string::npos)
      return -1;
    const auto from = at + name.size() + 3;
    const auto to = tag.find('"', from);
    const std::string text = tag.substr(from, to == std::string::npos ? std::string::npos : to - from);
    if (text.empty() || text.size() > 10 ||
        !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); }) ||
        std::stold(text) > LargestCount)
      vornThrow() << "Cannot read fiber file '" << path << "': its " << name << " is '" << text
                  << "', not a whole number VTK can hold";
    return std::stold(text);
  }
} // namespace

void vorn::CheckXmlPolyDataLayout(const std::string &path)
{
  std::ifstream file(path, std::ios::binary);
  if (!file)
    return; // VTK reports it
  // Only the markup matters: appended raw data after "<AppendedData" is skipped.
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const long double budget = BestCompression * static_cast<long double>(text.size()) + 1024;
  const auto appended = text.find("<AppendedData");
  if (appended != std::string::npos)
    text.resize(appended);

  long double points = 0, cells = 0;
  static const std::regex tagPattern("<(Piece|DataArray)\\b[^>]*>");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), tagPattern); it != std::sregex_iterator(); ++it)
  {
    const std::string tag = it->str();
    if ((*it)[1] == "Piece")
    {
      points = std::max<long double>(0, AttributeCount(path, tag, "NumberOfPoints"));
      cells = 0;
      for (const char *kind : {"NumberOfVerts", "NumberOfLines", "NumberOfStrips", "NumberOfPolys"})
        cells += std::max<long double>(0, AttributeCount(path, tag, kind));
      if (points * 3 > budget || cells > budget)
        vornThrow() << "Cannot read fiber file '" << path << "': its piece declares "
                    << static_cast<double>(points) << " points and " << static_cast<double>(cells)
                    << " cells, more than its " << text.size() << " bytes can hold";
      continue;
    }
    const long double components = std::max<long double>(1, AttributeCount(path, tag, "NumberOfComponents"));
    const long double tuples = AttributeCount(path, tag, "NumberOfTuples");
    // An array holds a tuple per point or cell (or what it declares itself);
    // connectivity and offsets hold no more values than the points and cells do.
    const long double values = components * (tuples >= 0 ? tuples : std::max(points, cells));
    if (values > budget)
      vornThrow() << "Cannot read fiber file '" << path << "': its array " << tag.substr(0, 120) << " declares "
                  << static_cast<double>(values) << " values, more than its " << text.size() << " bytes can hold";
  }
}
