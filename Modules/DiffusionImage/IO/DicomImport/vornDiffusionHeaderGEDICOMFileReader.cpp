#include "vornDiffusionHeaderGEDICOMFileReader.h"

#include "vornDiffusionHeaderHelpers.h"
#include "vornLog.h"

#include <gdcmReader.h>

#include <cmath>
#include <limits>

vorn::DiffusionHeaderGEDICOMFileReader::DiffusionHeaderGEDICOMFileReader() = default;

vorn::DiffusionHeaderGEDICOMFileReader::~DiffusionHeaderGEDICOMFileReader() = default;

std::vector<std::string> vorn::DiffusionHeaderGEDICOMFileReader::GetClassHierarchy() const
{
  return diffusionheader::PrependClassName("DiffusionHeaderGEDICOMFileReader", Superclass::GetClassHierarchy());
}

bool vorn::DiffusionHeaderGEDICOMFileReader::ReadDiffusionHeader(std::string filename)
{
  gdcm::Reader reader;
  reader.SetFileName(filename.c_str());
  reader.Read();
  const gdcm::DataSet &dataset = reader.GetFile().GetDataSet();

  DiffusionImageDICOMHeaderInformation headerInformation;
  std::string text;
  if (!RevealBinaryTag(gdcm::Tag(0x0043, 0x1039), dataset, text))
    return false;
  // The first of the backslash-separated numbers is the b-value; the number
  // ends at the first backslash.
  const double b = std::trunc(diffusionheader::ParseNumberPrefix(text));
  if (!diffusionheader::ToUnsigned(b, headerInformation.bValue))
  {
    VORN_ERROR << "Unreadable b-value " << b << " in " << filename;
    return false;
  }
  // Some scanners add 10^9 to the b-value; the number is kept as written.
  if (headerInformation.bValue >= 1000000000u)
    VORN_WARN << "b-value " << headerInformation.bValue << " in " << filename
              << " looks like it carries a vendor offset; kept as read";

  const gdcm::Tag directionTags[3] = {gdcm::Tag(0x0019, 0x10BB), gdcm::Tag(0x0019, 0x10BC), gdcm::Tag(0x0019, 0x10BD)};
  for (unsigned int k = 0; k < 3; ++k)
  {
    if (!RevealBinaryTag(directionTags[k], dataset, text))
      return false;
    headerInformation.gradientDirection[k] = diffusionheader::ParseNumberPrefix(text);
  }

  if (headerInformation.bValue == 0)
    headerInformation.isBaseline = true;
  else if (headerInformation.gradientDirection.two_norm() < std::numeric_limits<double>::epsilon())
  {
    headerInformation.gradientDirection.fill(1.0);
    headerInformation.gradientDirection.normalize();
    headerInformation.isIsotropic = true;
  }

  m_HeaderInformationList.push_back(headerInformation);
  headerInformation.Print();
  return true;
}
