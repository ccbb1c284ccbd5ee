/*
 * Turns the data set of one Philips image into one diffusion record: b-value, gradient direction
 * and the flags for baseline and isotropic volumes. ReadDiffusionHeader loads the file with GDCM
 * and hands its data set to ReadDiffusionHeaderOf, which does the work and can also be called with
 * a data set already loaded. The private b-value decides the route: when present it is combined
 * with the orientation element, when absent the standard elements are tried. A record joins
 * m_HeaderInformationList only on the paths that return true.
 */
#include "vornDiffusionHeaderPhilipsDICOMFileReader.h"

#include "vornDiffusionHeaderHelpers.h"
#include "vornDiffusionHeaderStandardTags.h"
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
  return this->ReadDiffusionHeaderOf(filename, reader.GetFile().GetDataSet());
}

bool vorn::DiffusionHeaderPhilipsDICOMFileReader::ReadDiffusionHeaderOf(const std::string &filename, const gdcm::DataSet &dataset)
{

  DiffusionImageDICOMHeaderInformation headerInformation;
  float privateBValue = 0;
  if (!RevealBinaryTagC(
          gdcm::Tag(0x2001, 0x1003), dataset, reinterpret_cast<char *>(&privateBValue), sizeof(privateBValue)))
  {
    // Files without the private element may carry the standard ones.
    if (diffusionheader::ReadStandardDiffusionTags(dataset, filename, headerInformation))
    {
      m_HeaderInformationList.push_back(headerInformation);
      return true;
    }
    VORN_WARN << "No b-value found. Most probably no diffusion-weighted image.";
    return false;
  }
  // Rounding up keeps a small fractional b-value from dropping to zero: 0.4 becomes 1 and is not
  // taken for a baseline, and 999.5 becomes 1000.
  if (!diffusionheader::ToUnsigned(std::ceil(static_cast<double>(privateBValue)), headerInformation.bValue))
  {
    VORN_ERROR << "Unreadable b-value " << privateBValue << " in " << filename;
    return false;
  }
  headerInformation.isBaseline = headerInformation.bValue == 0;
  headerInformation.diffusionInformationFound = true;

  // The standard b-value is only logged; the record keeps the private one.
  double standardBValue = 0;
  if (RevealBinaryTagC(
          gdcm::Tag(0x0018, 0x9087), dataset, reinterpret_cast<char *>(&standardBValue), sizeof(standardBValue)))
    VORN_INFO << standardBValue;

  if (!headerInformation.isBaseline)
  {
    VORN_INFO << "Parsing gradient direction.";
    double direction[3] = {1, 0, -1};
    const bool found =
        RevealBinaryTagC(gdcm::Tag(0x0018, 0x9089), dataset, reinterpret_cast<char *>(direction), sizeof(direction));
    if (found)
      VORN_INFO << "(" << direction[0] << "," << direction[1] << "," << direction[2] << ")";
    headerInformation.gradientDirection.copy_in(direction);
    // Philips marks its isotropic (trace) volumes with the direction code
    // "I" (2001,1004); such a volume, or one without an orientation, has no
    // direction to fit: (1,0,-1) is only a placeholder.
    std::string code;
    // The code outranks a stored orientation: a text that starts with "I" makes the volume
    // isotropic even when (0018,9089) held a direction.
    RevealBinaryTag(gdcm::Tag(0x2001, 0x1004), dataset, code);
    if (!found || code.rfind("I", 0) == 0 ||
        headerInformation.gradientDirection.two_norm() < std::numeric_limits<double>::epsilon())
    {
      // The filler (1,1,1) is not of unit length, so isIsotropic is what tells it from a real
      // direction.
      headerInformation.gradientDirection.fill(1.0);
      headerInformation.isIsotropic = true;
    }
  }

  m_HeaderInformationList.push_back(headerInformation);
  return true;
}
