/*
 * Reads a DICOM series with ITK, tells the vendor from the first file's header and lets a reader
 * for that vendor fill one output record. Update drives this: GetVendorID loads the series,
 * ShareSeries passes the loaded state on, and the vendor reader's record becomes the output. The
 * other methods are steps for such readers, and their order matters. ReadPublicTags sets the slice
 * count and slice axis that TestSliceOrder needs, and the flag TestSliceOrder may clear decides
 * the signs in ReadPublicTags2 and TransformGradients.
 */
#include "vornDicomDiffusionImageHeaderReader.h"

#include "vornDICOMImageIO.h"
#include "vornDiffusionHeaderDICOMFileReader.h"
#include "vornDiffusionHeaderHelpers.h"
#include "vornDiffusionHeaderSiemensDICOMFileReader.h"
#include "vornException.h"
#include "vornGEDicomDiffusionImageHeaderReader.h"
#include "vornLocaleSwitch.h"
#include "vornLog.h"
#include "vornPhilipsDicomDiffusionImageHeaderReader.h"
#include "vornSiemensDicomDiffusionImageHeaderReader.h"
#include "vornSiemensMosaicDicomDiffusionImageHeaderReader.h"

#include <gdcmImageReader.h>
#include <itkMetaDataObject.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <typeinfo>

vorn::DicomDiffusionImageHeaderReader::DicomDiffusionImageHeaderReader() = default;

vorn::DicomDiffusionImageHeaderReader::~DicomDiffusionImageHeaderReader() = default;

std::vector<std::string> vorn::DicomDiffusionImageHeaderReader::GetClassHierarchy() const
{
  return {"DicomDiffusionImageHeaderReader", diffusionheader::ExternalClassName(typeid(itk::Object))};
}

void vorn::InsertUnique(std::vector<float> &values, float value)
{
  for (float existing : values)
    if (existing == value)
      return;
  values.push_back(value);
}

// Copies smart pointers, so both readers work on the same loaded series and the same record. Slice
// count, slice locations and the slice order flag are not handed over; the receiving reader has to
// establish its own.
void vorn::DicomDiffusionImageHeaderReader::ShareSeries(const DicomDiffusionImageHeaderReader &from)
{
  m_DicomFilenames = from.m_DicomFilenames;
  m_GdcmIO = from.m_GdcmIO;
  m_VolumeReader = from.m_VolumeReader;
  m_Output = from.m_Output;
}

void vorn::DicomDiffusionImageHeaderReader::Update()
{
  if (m_DicomFilenames.empty())
    return;
  // A new record for each run, so one fetched earlier through GetOutput is not overwritten. If the
  // vendor stays unknown, this record remains the output with only its file names set.
  m_Output = DiffusionImageHeaderInformation::New();
  m_Output->dicomFileNames = m_DicomFilenames;

  Pointer vendorReader;
  switch (this->GetVendorID())
  {
  case Siemens:
    // The assignment takes its own reference before the temporary from New() releases its one at
    // the end of the statement.
    vendorReader = SiemensDicomDiffusionImageHeaderReader::New().GetPointer();
    break;
  case SiemensMosaic:
    vendorReader = SiemensMosaicDicomDiffusionImageHeaderReader::New().GetPointer();
    break;
  case Philips:
    vendorReader = PhilipsDicomDiffusionImageHeaderReader::New().GetPointer();
    break;
  case GE:
    vendorReader = GEDicomDiffusionImageHeaderReader::New().GetPointer();
    break;
  case Unknown:
    std::cerr << "diffusion header reader: unknown vendor" << std::endl;
    return;
  }
  // Must follow GetVendorID, which creates the series reader that is shared here.
  vendorReader->ShareSeries(*this);
  vendorReader->Update();
  m_Output = vendorReader->GetOutput();
}

vorn::DicomDiffusionImageHeaderReader::LegacyDicomVendor vorn::DicomDiffusionImageHeaderReader::GetVendorID()
{
  m_GdcmIO = DICOMImageIO::New().GetPointer();
  // Has to be set before the reader's Update, or the private elements would not get into the slice
  // dictionaries.
  m_GdcmIO->LoadPrivateTagsOn();
  m_VolumeReader = VolumeReaderType::New();
  m_VolumeReader->SetImageIO(m_GdcmIO);
  m_VolumeReader->SetFileNames(m_DicomFilenames);
  try
  {
    m_VolumeReader->Update();
  }
  catch (const itk::ExceptionObject &e)
  {
    // A failed read is reported and turned into Unknown, so Update ends without a vendor reader
    // instead of throwing.
    std::cerr << "Exception thrown while reading slice" << std::endl << e << std::endl;
    return Unknown;
  }

  const std::string manufacturer = this->DictionaryValue(0, "0008|0070");
  const std::string imageType = this->DictionaryValue(0, "0008|0008");
  // Case-sensitive substring tests, the first match deciding. A missing manufacturer is an empty
  // string, matches none of them and ends as Unknown.
  if (manufacturer.find("GE") != std::string::npos)
    return GE;
  // For Siemens the image type decides as well: "ORIGINAL\PRIMARY\M\MOSAIC" gives SiemensMosaic,
  // the same text without MOSAIC gives Siemens.
  if (manufacturer.find("SIEMENS") != std::string::npos)
    return imageType.find("MOSAIC") != std::string::npos ? SiemensMosaic : Siemens;
  if (manufacturer.find("PHILIPS") != std::string::npos)
    return Philips;
  return Unknown;
}

std::string vorn::DicomDiffusionImageHeaderReader::DictionaryValue(std::size_t i, const char *key) const
{
  std::string value;
  if (m_VolumeReader)
  {
    const VolumeReaderType::DictionaryArrayType &dictionaries = *m_VolumeReader->GetMetaDataDictionaryArray();
    // An index past the series or a key that is absent leaves value empty, so callers can parse
    // the result without testing it first.
    if (i < dictionaries.size() && dictionaries[i] != nullptr)
      itk::ExposeMetaData<std::string>(*dictionaries[i], key, value);
  }
  return value;
}

void vorn::DicomDiffusionImageHeaderReader::ReadPublicTags()
{
  // atof and sscanf follow the C locale's decimal sign: under one with a decimal comma, "1.5"
  // would be read as 1.
  LocaleSwitch localeSwitch("C");
  // Set even when there is nothing to read: a count of 0 also makes TestSliceOrder return at once.
  m_SliceCount = m_VolumeReader ? static_cast<int>(m_VolumeReader->GetMetaDataDictionaryArray()->size()) : 0;
  if (m_SliceCount == 0)
    return;

  DiffusionImageHeaderInformation &output = *m_Output;
  const std::string description = this->DictionaryValue(0, "0008|103e");
  // Cuts the text at an embedded null character; without one, find gives npos and substr keeps the
  // whole text.
  output.seriesDescription = description.substr(0, description.find('\0'));
  output.seriesNumber = std::atoi(this->DictionaryValue(0, "0020|0011").c_str());
  output.patientName = this->DictionaryValue(0, "0010|0010");
  output.rowCount = std::atoi(this->DictionaryValue(0, "0028|0010").c_str());
  output.columnCount = std::atoi(this->DictionaryValue(0, "0028|0011").c_str());
  // Where the text is missing, sscanf leaves the record's fields as they were, whereas the atoi
  // and atof conversions store 0.
  std::sscanf(
      this->DictionaryValue(0, "0028|0030").c_str(), "%f\\%f", &output.pixelSpacing[0], &output.pixelSpacing[1]);
  std::sscanf(this->DictionaryValue(0, "0020|0032").c_str(),
              "%f\\%f\\%f",
              &output.imagePosition[0],
              &output.imagePosition[1],
              &output.imagePosition[2]);
  output.sliceThickness = static_cast<float>(std::atof(this->DictionaryValue(0, "0018|0050").c_str()));
  output.sliceSpacing = static_cast<float>(std::atof(this->DictionaryValue(0, "0018|0088").c_str()));

  // Files of several volumes repeat their slice positions: 120 files covering 60 positions twice
  // leave 60 entries. The list is not emptied first, so a second call adds to it.
  for (int i = 0; i < m_SliceCount; ++i)
    InsertUnique(m_SliceLocations, static_cast<float>(std::atof(this->DictionaryValue(i, "0020|1041").c_str())));

  float r[3] = {0, 0, 0}, c[3] = {0, 0, 0};
  std::sscanf(this->DictionaryValue(0, "0020|0037").c_str(),
              "%f\\%f\\%f\\%f\\%f\\%f",
              &r[0],
              &r[1],
              &r[2],
              &c[0],
              &c[1],
              &c[2]);
  // DICOM's x and y axes point to the patient's left and back; negating both gives axes pointing
  // right and front, with z unchanged. The normal is the cross product of row and column with the
  // same two signs turned: r = (1,0,0) and c = (0,1,0) give row (-1,0,0), column (0,-1,0) and
  // normal (0,0,1).
  const float row[3] = {-r[0], -r[1], r[2]};
  const float column[3] = {-c[0], -c[1], c[2]};
  const float normal[3] = {r[2] * c[1] - r[1] * c[2], r[0] * c[2] - r[2] * c[0], r[0] * c[1] - r[1] * c[0]};
  for (unsigned int k = 0; k < 3; ++k)
  {
    output.rowAxis[k] = row[k] * output.pixelSpacing[0];
    output.columnAxis[k] = column[k] * output.pixelSpacing[1];
    output.sliceAxis[k] = normal[k] * output.sliceSpacing;
  }
}

// Call once, after TestSliceOrder: the flag stays cleared, so a second call would turn the axis
// back.
void vorn::DicomDiffusionImageHeaderReader::ReadPublicTags2()
{
  if (!m_SliceOrderAlongNormal)
    for (float &component : m_Output->sliceAxis)
      component = -component;
}

void vorn::DicomDiffusionImageHeaderReader::TransformGradients()
{
  if (!m_SliceOrderAlongNormal)
    m_Output->gradientDirection[2] = -m_Output->gradientDirection[2];
}

// Projects the step from file 0 to file 1 onto the slice axis; only the sign counts. It has to run
// before ReadPublicTags2 changes that axis. The flag is only ever cleared here, so a projection of
// 0 leaves it as it was.
void vorn::DicomDiffusionImageHeaderReader::TestSliceOrder()
{
  if (m_SliceCount < 2)
    return;
  float p0[3] = {0, 0, 0}, p1[3] = {0, 0, 0};
  std::sscanf(this->DictionaryValue(0, "0020|0032").c_str(), "%f\\%f\\%f", &p0[0], &p0[1], &p0[2]);
  std::sscanf(this->DictionaryValue(1, "0020|0032").c_str(), "%f\\%f\\%f", &p1[0], &p1[1], &p1[2]);
  float along = 0;
  for (unsigned int k = 0; k < 3; ++k)
    along += (p1[k] - p0[k]) * m_Output->sliceAxis[k];
  if (along < 0)
    m_SliceOrderAlongNormal = false;
}

std::string vorn::DicomDiffusionImageHeaderReader::ReadSiemensHeader(std::size_t i, gdcm::ImageReader &reader)
{
  // Stored before the read, because ExtractCsaValues names this file in its error message.
  m_CurrentFile = i < m_DicomFilenames.size() ? m_DicomFilenames[i] : std::string();
  reader.SetFileName(m_CurrentFile.c_str());
  if (!reader.Read())
  {
    std::ostringstream message;
    message << "ITK ERROR: " << this->GetNameOfClass() << "(" << this << "): Cannot read requested file";
    throw itk::ExceptionObject(__FILE__, __LINE__, message.str(), "unknown");
  }
  std::string csa;
  RevealBinaryTag(gdcm::Tag(0x0029, 0x1010), reader.GetFile().GetDataSet(), csa);
  return csa;
}

int vorn::DicomDiffusionImageHeaderReader::ExtractCsaValues(const std::string &text,
                                                            const std::string &name,
                                                            std::vector<double> &values,
                                                            std::size_t start) const
{
  const std::size_t position = text.find(name, start);
  if (position == std::string::npos)
    return 0;
  // values may already hold entries from earlier calls; the difference in size counts the new
  // ones: 1 before and 4 after returns 3.
  const std::size_t before = values.size();
  try
  {
    ParseInputString(text.substr(position), values, Siemens_Header_Format{64, "", 4, 4, 4, 4});
  }
  catch (const vorn::Exception &e)
  {
    vornThrow() << "Unreadable Siemens CSA header in " << m_CurrentFile << ": " << e.GetDescription();
  }
  return static_cast<int>(values.size() - before);
}

// bValue is written before the direction is looked up, so it may have changed although the result
// is false. For a baseline accepted through zeroMeansBaseline, direction keeps the caller's
// content.
bool vorn::DicomDiffusionImageHeaderReader::ReadPrivateDiffusion(const gdcm::DataSet &dataset,
                                                                 bool zeroMeansBaseline,
                                                                 float &bValue,
                                                                 vnl_vector_fixed<double, 3> &direction)
{
  std::string text;
  if (!RevealBinaryTag(gdcm::Tag(0x0019, 0x100C), dataset, text))
    return false;
  bValue = static_cast<float>(diffusionheader::ParseNumberPrefix(text));
  if (bValue == 0 && zeroMeansBaseline)
    return true;
  // Three doubles as stored; a shorter value holds no direction.
  if (!RevealBinaryTag(gdcm::Tag(0x0019, 0x100E), dataset, text) || text.size() < 3 * sizeof(double))
    return false;
  // Copied bytewise because the string's buffer need not be aligned for doubles; the size test
  // above guarantees the 24 bytes read here.
  std::memcpy(direction.data_block(), text.data(), 3 * sizeof(double));
  return true;
}

// The slice order flag must be settled before this call. With it cleared, (0,3,4) is stored as
// (0,0.6,-0.8): scaled to length 1 first, then turned in z.
void vorn::DicomDiffusionImageHeaderReader::SetDiffusion(float bValue, vnl_vector_fixed<double, 3> direction)
{
  m_Output->bValue = bValue;
  m_Output->gradientDirection = direction.normalize();
  // Works on the record's direction, so it must come after the assignment; the log below then
  // shows the final sign.
  this->TransformGradients();
  std::ostringstream printed;
  // A new stream takes the global C++ locale; the classic one keeps the decimal point in the
  // logged numbers.
  printed.imbue(std::locale::classic());
  m_Output->gradientDirection.print(printed);
  // Logged under the name of the vendor readers' one entry point.
  PseudoLogStream(Info, __FILE__, __LINE__, "Update", VORN_LOG_MODULE_NAME) << "BV: " << static_cast<double>(bValue);
  PseudoLogStream(Info, __FILE__, __LINE__, "Update", VORN_LOG_MODULE_NAME) << " GD: " << printed.str();
}
