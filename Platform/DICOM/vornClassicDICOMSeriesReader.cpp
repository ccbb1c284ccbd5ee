#include "vornClassicDICOMSeriesReader.h"

vorn::ClassicDICOMSeriesReader::ClassicDICOMSeriesReader() = default;

vorn::ClassicDICOMSeriesReader::ClassicDICOMSeriesReader(const Self &other) : Superclass(other) {}

vorn::ClassicDICOMSeriesReader::~ClassicDICOMSeriesReader() = default;

std::vector<std::string> vorn::ClassicDICOMSeriesReader::GetClassHierarchy() const
{
  // The 3-D+t layer adds no name of its own to the list.
  std::vector<std::string> hierarchy{"ClassicDICOMSeriesReader"};
  const std::vector<std::string> bases = Superclass::GetClassHierarchy();
  hierarchy.insert(hierarchy.end(), bases.begin(), bases.end());
  return hierarchy;
}
