#include "vornDiffusionHeaderGEDICOMFileReader.h"

#include "vornDiffusionHeaderHelpers.h"
#include "vornDiffusionHeaderStandardTags.h"
#include "vornLog.h"

#include <gdcmReader.h>
#include <vnl/vnl_cross.h>

#include <cmath>
#include <limits>

vorn::DiffusionHeaderGEDICOMFileReader::DiffusionHeaderGEDICOMFileReader() = default;

vorn::DiffusionHeaderGEDICOMFileReader::~DiffusionHeaderGEDICOMFileReader() = default;

std::vector<std::string> vorn::DiffusionHeaderGEDICOMFileReader::GetClassHierarchy() const
{
  return diffusionheader::PrependClassName("DiffusionHeaderGEDICOMFileReader", Superclass::GetClassHierarchy());
}

namespace
{
  /** The text of a top-level element without its padding; empty when missing. */
  std::string TextOf(const gdcm::DataSet &dataset, const gdcm::Tag &tag)
  {
    std::string text;
    if (!vorn::RevealBinaryTag(tag, dataset, text))
      return std::string();
    const std::size_t end = text.find_last_not_of(std::string(" \0", 2));
    text.erase(end == std::string::npos ? 0 : end + 1);
    const std::size_t begin = text.find_first_not_of(' ');
    return begin == std::string::npos ? std::string() : text.substr(begin);
  }

  /** The row and column directions of Image Orientation (Patient); false
   *  when the file has no usable one. */
  bool ImageAxes(const gdcm::DataSet &dataset, vnl_vector_fixed<double, 3> axes[3])
  {
    std::string text = TextOf(dataset, gdcm::Tag(0x0020, 0x0037));
    double values[6];
    for (double &value : values)
    {
      value = vorn::diffusionheader::ParseNumberPrefix(text);
      const std::size_t next = text.find('\\');
      text = next == std::string::npos ? std::string() : text.substr(next + 1);
    }
    axes[0] = vnl_vector_fixed<double, 3>(values[0], values[1], values[2]);
    axes[1] = vnl_vector_fixed<double, 3>(values[3], values[4], values[5]);
    axes[2] = vnl_cross_3d(axes[0], axes[1]);
    return axes[0].two_norm() > 0.5 && axes[1].two_norm() > 0.5 && axes[2].two_norm() > 0.5;
  }
} // namespace

bool vorn::DiffusionHeaderGEDICOMFileReader::ReadDiffusionHeader(std::string filename)
{
  gdcm::Reader reader;
  reader.SetFileName(filename.c_str());
  reader.Read();
  return this->ReadDiffusionHeaderOf(filename, reader.GetFile().GetDataSet());
}

bool vorn::DiffusionHeaderGEDICOMFileReader::ReadDiffusionHeaderOf(const std::string &filename, const gdcm::DataSet &dataset)
{

  DiffusionImageDICOMHeaderInformation headerInformation;
  std::string text;
  if (!RevealBinaryTag(gdcm::Tag(0x0043, 0x1039), dataset, text))
  {
    // Without GE's private elements the standard ones (patient directions)
    // are taken, turned into the image axes that GE's own directions use.
    vnl_vector_fixed<double, 3> axes[3];
    if (!diffusionheader::ReadStandardDiffusionTags(dataset, filename, headerInformation))
      return false;
    if (!headerInformation.isBaseline && !headerInformation.isIsotropic)
    {
      if (!ImageAxes(dataset, axes))
      {
        VORN_ERROR << "No usable Image Orientation (Patient) in " << filename
                   << ": its diffusion direction cannot be placed";
        return false;
      }
      const vnl_vector_fixed<double, 3> patient = headerInformation.gradientDirection;
      for (unsigned int k = 0; k < 3; ++k)
        headerInformation.gradientDirection[k] = dot_product(patient, axes[k].normalize());
    }
    m_HeaderInformationList.push_back(headerInformation);
    headerInformation.Print();
    return true;
  }
  // The first of the backslash-separated numbers is the b-value; the number
  // ends at the first backslash.
  const double b = std::trunc(diffusionheader::ParseNumberPrefix(text));
  if (!diffusionheader::ToUnsigned(b, headerInformation.bValue))
  {
    VORN_ERROR << "Unreadable b-value " << b << " in " << filename;
    return false;
  }
  // Some GE sequences add 10^9 to the b-value they store.
  if (headerInformation.bValue >= 1000000000u)
    headerInformation.bValue %= 1000000000u;
  headerInformation.diffusionInformationFound = true;

  const gdcm::Tag directionTags[3] = {gdcm::Tag(0x0019, 0x10BB), gdcm::Tag(0x0019, 0x10BC), gdcm::Tag(0x0019, 0x10BD)};
  double stored[3];
  for (unsigned int k = 0; k < 3; ++k)
  {
    if (!RevealBinaryTag(directionTags[k], dataset, text))
      return false;
    stored[k] = diffusionheader::ParseNumberPrefix(text);
  }
  // GE's three values follow the phase-encoding direction (0018,1312), read
  // as dcm2niix reads them (validated on GE scans, head first supine): with
  // COL phase encoding they are the direction along (-row, -column, +slice
  // normal), with ROW along (+column, -row, +slice normal); the record holds
  // the direction along (row, column, slice normal), which the image
  // rotation turns into patient coordinates.
  const std::string phase = TextOf(dataset, gdcm::Tag(0x0018, 0x1312));
  if (phase == "ROW")
    headerInformation.gradientDirection = vnl_vector_fixed<double, 3>(-stored[1], stored[0], stored[2]);
  else
  {
    if (phase != "COL")
      VORN_WARN << filename << " gives no In-plane Phase Encoding Direction (0018,1312) of ROW or COL (\"" << phase
                << "\"); its GE gradient direction is read as for COL";
    headerInformation.gradientDirection = vnl_vector_fixed<double, 3>(-stored[0], -stored[1], stored[2]);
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
