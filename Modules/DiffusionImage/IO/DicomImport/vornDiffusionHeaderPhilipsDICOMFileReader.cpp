#include "vornDiffusionHeaderPhilipsDICOMFileReader.h"

#include "vornDiffusionHeaderHelpers.h"
#include "vornLog.h"

#include <gdcmReader.h>

#include <cmath>
#include <limits>

vorn::DiffusionHeaderPhilipsDICOMFileReader::DiffusionHeaderPhilipsDICOMFileReader() = default;

vorn::DiffusionHeaderPhilipsDICOMFileReader::~DiffusionHeaderPhilipsDICOMFileReader() = default;

std::vector<std::string> vorn::DiffusionHeaderPhilipsDICOMFileReader::GetClassHierarchy() const
{
  return diffusionheader::PrependClassName("DiffusionHeaderPhilipsDICOMFileReader", Superclass::GetClassHierarchy());
}

bool vorn::DiffusionHeaderPhilipsDICOMFileReader::ReadDiffusionHeader(std::string filename)
{
  gdcm::Reader reader;
  reader.SetFileName(filename.c_str());
  reader.Read();
  const gdcm::DataSet &dataset = reader.GetFile().GetDataSet();

  DiffusionImageDICOMHeaderInformation headerInformation;
  float privateBValue = 0;
  if (!RevealBinaryTagC(
          gdcm::Tag(0x2001, 0x1003), dataset, reinterpret_cast<char *>(&privateBValue), sizeof(privateBValue)))
  {
    VORN_WARN << "No b-value found. Most probably no diffusion-weighted image.";
    return false;
  }
  if (!diffusionheader::ToUnsigned(std::ceil(static_cast<double>(privateBValue)), headerInformation.bValue))
  {
    VORN_ERROR << "Unreadable b-value " << privateBValue << " in " << filename;
    return false;
  }
  headerInformation.isBaseline = headerInformation.bValue == 0;

  double standardBValue = 0;
  if (RevealBinaryTagC(
          gdcm::Tag(0x0018, 0x9087), dataset, reinterpret_cast<char *>(&standardBValue), sizeof(standardBValue)))
    VORN_INFO << standardBValue;

  if (!headerInformation.isBaseline)
  {
    VORN_INFO << "Parsing gradient direction.";
    double direction[3] = {1, 0, -1};
    if (RevealBinaryTagC(gdcm::Tag(0x0018, 0x9089), dataset, reinterpret_cast<char *>(direction), sizeof(direction)))
      VORN_INFO << "(" << direction[0] << "," << direction[1] << "," << direction[2] << ")";
    else
      VORN_WARN << "No diffusion gradient orientation in " << filename << ": direction set to (1,0,-1)";
    headerInformation.gradientDirection.copy_in(direction);
    if (headerInformation.gradientDirection.two_norm() < std::numeric_limits<double>::epsilon())
    {
      headerInformation.gradientDirection.fill(1.0);
      headerInformation.isIsotropic = true;
    }
  }

  m_HeaderInformationList.push_back(headerInformation);
  return true;
}
