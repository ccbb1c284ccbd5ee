/*
 * Reads the CSA block of a Siemens mosaic into one diffusion record and fills m_MosaicDescriptor
 * with the mosaic's geometry. ReadDiffusionHeaderOf supplies the record, the image count and the
 * slice normal; RetrieveMosaicInformation runs that path first, then opens the file again for
 * slice spacing, pixel spacing and zoom center. The descriptor is shared state: values from a
 * later file overwrite those of an earlier one.
 */
#include "vornDiffusionHeaderSiemensMosaicDICOMFileReader.h"

#include "vornDiffusionHeaderDicomFile.h"
#include "vornDiffusionHeaderHelpers.h"
#include "vornException.h"
#include "vornLog.h"

#include <gdcmReader.h>

#include <cmath>
#include <locale>
#include <sstream>

namespace
{
  /** The numbers of a backslash-separated DICOM text, read by stream
   *  extraction in the "C" locale; a piece without a number gives 0. */
  template <typename T>
  std::vector<T> ReadBackslashNumbers(const std::string &text)
  {
    std::vector<T> numbers;
    std::istringstream pieces(text);
    std::string piece;
    // An empty piece between two backslashes still yields a number, which keeps the positions
    // aligned: 1\\3 gives 1, 0, 3.
    while (std::getline(pieces, piece, '\\'))
    {
      // A fresh stream per piece keeps a failed extraction from blocking the next one; the classic
      // locale fixes the point as decimal separator.
      std::istringstream stream(piece);
      stream.imbue(std::locale::classic());
      T value = 0;
      stream >> value;
      numbers.push_back(value);
    }
    return numbers;
  }
} // namespace

vorn::DiffusionHeaderSiemensMosaicDICOMFileReader::DiffusionHeaderSiemensMosaicDICOMFileReader() = default;

vorn::DiffusionHeaderSiemensMosaicDICOMFileReader::~DiffusionHeaderSiemensMosaicDICOMFileReader() = default;

std::vector<std::string> vorn::DiffusionHeaderSiemensMosaicDICOMFileReader::GetClassHierarchy() const
{
  return diffusionheader::PrependClassName("DiffusionHeaderSiemensMosaicDICOMFileReader",
                                           Superclass::GetClassHierarchy());
}

bool vorn::DiffusionHeaderSiemensMosaicDICOMFileReader::ReadDiffusionHeader(std::string filename)
{
  VORN_INFO << " -- Analyzing: " << filename;
  gdcm::Reader reader;
  if (!diffusionheader::ReadDicomFile(filename, reader))
    return false;
  return this->ReadDiffusionHeaderOf(filename, reader.GetFile().GetDataSet());
}

bool vorn::DiffusionHeaderSiemensMosaicDICOMFileReader::ReadDiffusionHeaderOf(const std::string &filename, const gdcm::DataSet &dataset)
{

  // (0029,1110) is tried only when (0029,1010) gives nothing. With neither, nothing is appended
  // and the result tells whether earlier calls left records in the list.
  std::string csa;
  if (!RevealBinaryTag(gdcm::Tag(0x0029, 0x1010), dataset, csa) &&
      !RevealBinaryTag(gdcm::Tag(0x0029, 0x1110), dataset, csa))
    return !m_HeaderInformationList.empty();

  DiffusionImageDICOMHeaderInformation headerInformation;
  try
  {
    // A b > 0 volume without a direction (a trace volume) is kept, marked
    // isotropic, so that the series keeps one record per volume.
    if (!this->ExtractSiemensDiffusionTagInformation(csa, headerInformation) && !headerInformation.isIsotropic)
      return false;

    const Siemens_Header_Format format = m_SiemensFormatsCollection.at(GetHeaderType(csa));
    std::vector<double> values;
    const std::size_t countPosition = csa.find("NumberOfImagesInMosaic");
    if (countPosition != std::string::npos)
      ParseInputString(csa.substr(countPosition), values, format);
    // Without a usable count (0) the loading refuses the mosaic rather than divide by it.
    std::uint32_t count = 0;
    // The empty test must come first, as it guards values[0]; count is set back to 0 in case the
    // failed conversion changed it.
    if (values.empty() || !diffusionheader::ToUnsigned(std::trunc(values[0]), count))
      count = 0;
    m_MosaicDescriptor.imagesInMosaic = count;

    const std::size_t normalPosition = csa.find("SliceNormalVector");
    if (normalPosition != std::string::npos)
    {
      // ParseInputString appends, so the image count must go first: with 48 left in front, a
      // normal (0,0,1) would read as 48, 0, 0, 1 and values[2] would be 0 instead of 1.
      values.clear();
      ParseInputString(csa.substr(normalPosition), values, format);
      // With fewer than three numbers the descriptor keeps its previous normal.
      if (values.size() >= 3)
      {
        m_MosaicDescriptor.sliceNormalPositive = values[2] > 0;
        for (unsigned int k = 0; k < 3; ++k)
          m_MosaicDescriptor.sliceNormal[k] = values[k];
      }
    }
  }
  catch (const vorn::Exception &e)
  {
    VORN_ERROR << "Unreadable Siemens CSA header in " << filename << ": " << e.GetDescription();
    return false;
  }
  // Appended last, so a refused file leaves the list unchanged.
  m_HeaderInformationList.push_back(headerInformation);
  return true;
}

void vorn::DiffusionHeaderSiemensMosaicDICOMFileReader::RetrieveMosaicInformation(std::string filename)
{
  // This call also appends a record to the list. A failure is only logged, and the geometry below
  // is still looked up.
  if (!this->ReadDiffusionHeader(filename))
    VORN_ERROR << "Using MOSAIC Reader for non-mosaic files ";

  gdcm::Reader reader;
  reader.SetFileName(filename.c_str());
  reader.Read();
  const gdcm::DataSet &dataset = reader.GetFile().GetDataSet();

  std::string text;
  if (RevealBinaryTag(gdcm::Tag(0x0018, 0x0088), dataset, text))
  {
    const std::vector<double> spacing = ReadBackslashNumbers<double>(text);
    m_MosaicDescriptor.spacing[2] = spacing.empty() ? 0.0 : spacing[0];
  }
  if (RevealBinaryTag(gdcm::Tag(0x0028, 0x0030), dataset, text))
  {
    // Row spacing (along y) comes first, then column spacing (along x), as
    // the series route reads it; a lone value is taken for x.
    const std::vector<double> spacing = ReadBackslashNumbers<double>(text);
    // The text 2\3 gives x 3 and y 2. A lone value leaves y as it was.
    if (spacing.size() >= 2)
    {
      m_MosaicDescriptor.spacing[0] = spacing[1];
      m_MosaicDescriptor.spacing[1] = spacing[0];
    }
    else if (spacing.size() == 1)
      m_MosaicDescriptor.spacing[0] = spacing[0];
  }
  if (RevealBinaryTag(gdcm::Tag(0x0028, 0x0032), dataset, text))
  {
    const std::vector<float> center = ReadBackslashNumbers<float>(text);
    // Numbers beyond the third are ignored, and missing ones leave their components unchanged.
    for (std::size_t i = 0; i < center.size() && i < 3; ++i)
      m_MosaicDescriptor.zoomCenter[i] = center[i];
  }
}
