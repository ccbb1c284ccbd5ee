#include "vornDiffusionDICOMFileReader.h"

#include "vornDiffusionDICOMFileReaderHelper.h"
#include "vornDiffusionHeaderGEDICOMFileReader.h"
#include "vornDiffusionHeaderHelpers.h"
#include "vornDiffusionHeaderPhilipsDICOMFileReader.h"
#include "vornDiffusionHeaderSiemensDICOMFileReader.h"
#include "vornDiffusionHeaderSiemensMosaicDICOMFileReader.h"
#include "vornDiffusionPropertyHelper.h"
#include "vornException.h"
#include "vornImageCast.h"
#include "vornLog.h"
#include "vornStringProperty.h"

#include <gdcmScanner.h>
#include <itkGDCMImageIO.h>
#include <itkMetaDataObject.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <exception>
#include <stdexcept>

namespace
{
  const gdcm::Tag Manufacturer(0x0008, 0x0070);
  const gdcm::Tag ImageType(0x0008, 0x0008);
  const gdcm::Tag StudyDescription(0x0008, 0x1030);
  const gdcm::Tag SeriesDescription(0x0008, 0x103E);
  const gdcm::Tag SOPInstanceUID(0x0008, 0x0018);
  const gdcm::Tag FrameOfReferenceUID(0x0020, 0x0052);
  const gdcm::Tag SeriesInstanceUID(0x0020, 0x000E);
  const gdcm::Tag StudyInstanceUID(0x0020, 0x000D);
  const gdcm::Tag PatientName(0x0010, 0x0010);
  const gdcm::Tag PatientID(0x0010, 0x0020);
  const gdcm::Tag SeriesNumber(0x0020, 0x0011);

  /** A DICOM text without the space or zero bytes that pad it to even length. */
  std::string Unpadded(std::string text)
  {
    const std::size_t end = text.find_last_not_of(std::string(" \0", 2));
    text.erase(end == std::string::npos ? 0 : end + 1);
    return text;
  }

  /** The scanned value of the tag, unpadded; empty when the file lacks it
   *  or holds it without a value (the scanner gives "" for both). */
  std::string Scanned(const gdcm::Scanner &scanner, const std::string &file, const gdcm::Tag &tag)
  {
    const char *value = scanner.GetValue(file.c_str(), tag);
    return value != nullptr ? Unpadded(value) : std::string();
  }

  /** The scanned value, "-" when there is none. */
  std::string ScannedOrDash(const gdcm::Scanner &scanner, const std::string &file, const gdcm::Tag &tag)
  {
    const std::string value = Scanned(scanner, file, tag);
    return value.empty() ? std::string("-") : value;
  }

  bool Contains(const std::string &text, const char *part)
  {
    return text.find(part) != std::string::npos;
  }

  /** The header reader for the vendor, null when there is none; mosaic tells
   *  whether it is the Siemens mosaic reader. First match wins. */
  vorn::DiffusionHeaderDICOMFileReader::Pointer HeaderReaderFor(const std::string &vendor,
                                                                const std::string &imageType,
                                                                bool &mosaic)
  {
    mosaic = false;
    const bool siemens = Contains(vendor, "SIEMENS") || Contains(vendor, "Siemens HealthCare GmbH") ||
                         Contains(vendor, "Siemens Healthineers");
    if (siemens && Contains(imageType, "MOSAIC"))
    {
      mosaic = true;
      return vorn::DiffusionHeaderSiemensMosaicDICOMFileReader::New().GetPointer();
    }
    if (siemens)
      return vorn::DiffusionHeaderSiemensDICOMFileReader::New().GetPointer();
    if (Contains(vendor, "GE"))
      return vorn::DiffusionHeaderGEDICOMFileReader::New().GetPointer();
    if (Contains(vendor, "Philips"))
      return vorn::DiffusionHeaderPhilipsDICOMFileReader::New().GetPointer();
    return nullptr;
  }

  /** Frames j*P .. (j+1)*P-1 of the block are volume j, P = frames / timesteps. */
  vorn::DiffusionDICOMFileReaderHelper::VolumeFileNamesContainer Volumes(const vorn::DICOMImageBlockDescriptor &block)
  {
    vorn::DiffusionDICOMFileReaderHelper::VolumeFileNamesContainer volumes;
    const int timesteps = block.GetIntProperty("timesteps", 1);
    const vorn::DICOMImageFrameList &frames = block.GetImageFrameList();
    if (timesteps < 1)
      return volumes;
    const std::size_t perVolume = frames.size() / static_cast<std::size_t>(timesteps);
    for (int j = 0; j < timesteps; ++j)
    {
      std::vector<std::string> files;
      for (std::size_t f = j * perVolume; f < (j + 1) * perVolume; ++f)
        files.push_back(frames[f]->Filename);
      volumes.push_back(files);
    }
    return volumes;
  }

  /** "<series description>_<series number>_<patient name>" of the file, with
   *  the fallbacks "UNSeries", "00000" and "UnknownName". */
  std::string ImportName(const std::string &file)
  {
    auto io = itk::GDCMImageIO::New();
    io->SetFileName(file);
    io->ReadImageInformation();
    const itk::MetaDataDictionary &dictionary = io->GetMetaDataDictionary();
    auto value = [&dictionary](const char *key, const char *fallback) {
      // Image writers put empty type-2 elements into files; those say no more
      // than a missing one.
      std::string text;
      if (!itk::ExposeMetaData<std::string>(dictionary, key, text) || Unpadded(text).empty())
        return std::string(fallback);
      return Unpadded(text);
    };
    return value("0008|103e", "UNSeries") + "_" + value("0020|0011", "00000") + "_" + value("0010|0010", "UnknownName");
  }
} // namespace

vorn::DiffusionDICOMFileReader::DiffusionDICOMFileReader() = default;

vorn::DiffusionDICOMFileReader::DiffusionDICOMFileReader(const Self &other)
  : Superclass(other),
    m_StudyDescriptions(other.m_StudyDescriptions),
    m_SeriesDescriptions(other.m_SeriesDescriptions),
    m_SplitMosaic(other.m_SplitMosaic),
    m_ApplyRotationToGradients(other.m_ApplyRotationToGradients),
    m_HeaderInformationLists(other.m_HeaderInformationLists),
    m_HeaderReaders(other.m_HeaderReaders),
    m_IsMosaic(other.m_IsMosaic),
    m_SOPInstanceUIDs(other.m_SOPInstanceUIDs),
    m_FrameOfReferenceUIDs(other.m_FrameOfReferenceUIDs),
    m_SeriesInstanceUIDs(other.m_SeriesInstanceUIDs),
    m_StudyInstanceUIDs(other.m_StudyInstanceUIDs),
    m_PatientNames(other.m_PatientNames),
    m_PatientIDs(other.m_PatientIDs),
    m_ImageTypes(other.m_ImageTypes),
    m_SeriesNumbers(other.m_SeriesNumbers)
{
}

vorn::DiffusionDICOMFileReader::~DiffusionDICOMFileReader() = default;

itk::LightObject::Pointer vorn::DiffusionDICOMFileReader::InternalClone() const
{
  Pointer clone = new Self(*this);
  clone->UnRegister();
  return clone.GetPointer();
}

std::vector<std::string> vorn::DiffusionDICOMFileReader::GetClassHierarchy() const
{
  return diffusionheader::PrependClassName("DiffusionDICOMFileReader", Superclass::GetClassHierarchy());
}

bool vorn::DiffusionDICOMFileReader::CanHandleFile(const std::string &)
{
  return true;
}

void vorn::DiffusionDICOMFileReader::ClearAnalysis()
{
  // All lists start afresh, so that entry i always belongs to output i, also
  // when a reader is analysed twice.
  m_StudyDescriptions.clear();
  m_SeriesDescriptions.clear();
  m_HeaderInformationLists.clear();
  m_HeaderReaders.clear();
  m_IsMosaic.clear();
  m_SOPInstanceUIDs.clear();
  m_FrameOfReferenceUIDs.clear();
  m_SeriesInstanceUIDs.clear();
  m_StudyInstanceUIDs.clear();
  m_PatientNames.clear();
  m_PatientIDs.clear();
  m_ImageTypes.clear();
  m_SeriesNumbers.clear();
}

void vorn::DiffusionDICOMFileReader::AnalyzeInputFiles()
{
  this->ClearAnalysis();
  this->SetGroup3DandT(true);
  Superclass::AnalyzeInputFiles();

  const std::size_t outputs = this->GetNumberOfOutputs();
  if (outputs == 0)
    VORN_ERROR << "Failed to parse input, retrieved 0 outputs from SeriesGDCMReader ";
  VORN_INFO << "Retrieved " << outputs << " outputs.";

  std::vector<DICOMImageBlockDescriptor> accepted;
  for (std::size_t i = 0; i < outputs; ++i)
  {
    const std::size_t o = i + 1;
    try
    {
      const DICOMImageBlockDescriptor &block = this->GetOutput(i);
      const DICOMImageFrameList &frames = block.GetImageFrameList();
      if (frames.empty())
        throw std::out_of_range("output " + std::to_string(o) + " holds no image frame");
      const std::string firstFile = frames.front()->Filename;

      gdcm::Scanner scanner;
      for (const gdcm::Tag &tag : {Manufacturer,
                                   ImageType,
                                   StudyDescription,
                                   SeriesDescription,
                                   SOPInstanceUID,
                                   FrameOfReferenceUID,
                                   SeriesInstanceUID,
                                   StudyInstanceUID,
                                   PatientName,
                                   PatientID,
                                   SeriesNumber})
        scanner.AddTag(tag);
      if (!scanner.Scan({firstFile}))
      {
        this->AddProblem("Skipping the series of " + firstFile + ": the file cannot be scanned as DICOM");
        continue;
      }

      const std::string vendor = Scanned(scanner, firstFile, Manufacturer);
      const std::string imageType = Scanned(scanner, firstFile, ImageType);
      if (vendor.empty() || imageType.empty())
      {
        VORN_WARN << "Unable to retrieve vendor/image information from " << firstFile << "\n"
                  << "Output " << o << " is not valid, skipping analysis.";
        this->AddProblem("Skipping the series of " + firstFile +
                                         ": it gives no Manufacturer (0008,0070) or Image Type (0008,0008)");
        continue;
      }
      VORN_INFO << "Output " << o << "  Got vendor: " << vendor << " image type " << imageType;

      bool mosaic = false;
      DiffusionHeaderDICOMFileReader::Pointer headerReader = HeaderReaderFor(vendor, imageType, mosaic);
      if (headerReader.IsNull())
      {
        VORN_ERROR << "No header reader for given vendor. ";
        this->AddProblem("Skipping the series of " + firstFile + ": no diffusion header reader for the maker \"" +
                         vendor + "\" (Siemens, GE and Philips are read)");
        continue;
      }

      const int timesteps = block.GetIntProperty("timesteps", 1);
      if (timesteps < 1)
        continue;
      const std::size_t perVolume = frames.size() / static_cast<std::size_t>(timesteps);
      if (perVolume == 0)
      {
        this->AddProblem("Skipping the series of " + firstFile + ": " + std::to_string(frames.size()) +
                         " frames for " + std::to_string(timesteps) + " volumes");
        continue;
      }
      // Every volume's header must be read: a list short of records would
      // give volumes the wrong b-values and directions.
      bool allRead = true;
      std::string failedFile;
      for (int j = 0; j < timesteps; ++j)
      {
        const std::string file = frames[j * perVolume]->Filename;
        if (!headerReader->ReadDiffusionHeader(file) && allRead)
        {
          allRead = false;
          failedFile = file;
        }
      }
      HeaderInformationList records = headerReader->GetHeaderInformation();
      if (!allRead || records.size() != static_cast<std::size_t>(timesteps))
      {
        this->AddProblem("Skipping the series of " + firstFile + ": read the diffusion headers of " +
                         std::to_string(records.size()) + " of " + std::to_string(timesteps) + " volumes" +
                         (failedFile.empty() ? std::string() : ", that of " + failedFile + " could not be read"));
        continue;
      }
      // A series in which no file gave a b-value is no DWI: all its volumes
      // would be baselines without directions.
      if (std::none_of(records.begin(), records.end(), [](const DiffusionImageDICOMHeaderInformation &record) {
            return record.diffusionInformationFound;
          }))
      {
        this->AddProblem("Skipping the series of " + firstFile +
                         ": its files give no diffusion b-value (neither the maker's elements nor the standard "
                         "(0018,9087)), so it is no diffusion-weighted series");
        continue;
      }

      m_HeaderInformationLists.push_back(records);
      m_HeaderReaders.push_back(headerReader);
      m_IsMosaic.push_back(mosaic);
      m_StudyDescriptions.push_back(ScannedOrDash(scanner, firstFile, StudyDescription));
      m_SeriesDescriptions.push_back(ScannedOrDash(scanner, firstFile, SeriesDescription));
      m_SOPInstanceUIDs.push_back(ScannedOrDash(scanner, firstFile, SOPInstanceUID));
      m_FrameOfReferenceUIDs.push_back(ScannedOrDash(scanner, firstFile, FrameOfReferenceUID));
      m_SeriesInstanceUIDs.push_back(ScannedOrDash(scanner, firstFile, SeriesInstanceUID));
      m_StudyInstanceUIDs.push_back(ScannedOrDash(scanner, firstFile, StudyInstanceUID));
      m_PatientNames.push_back(ScannedOrDash(scanner, firstFile, PatientName));
      m_PatientIDs.push_back(ScannedOrDash(scanner, firstFile, PatientID));
      m_ImageTypes.push_back(ScannedOrDash(scanner, firstFile, ImageType));
      m_SeriesNumbers.push_back(ScannedOrDash(scanner, firstFile, SeriesNumber));
      accepted.push_back(block);
    }
    catch (const std::exception &e)
    {
      // Nothing of this output was kept, so outputs and lists stay in step.
      this->AddProblem("Output " + std::to_string(o) + " is not valid, skipping analysis: " + e.what());
    }
  }

  this->ClearOutputs();
  this->SetNumberOfOutputs(accepted.size());
  for (std::size_t k = 0; k < accepted.size(); ++k)
    this->SetOutput(k, accepted[k]);

  for (std::size_t k = 0; k < accepted.size(); ++k)
  {
    VORN_INFO << "---- DICOM Analysis Report ----  :: Output " << k + 1 << " of " << accepted.size();
    try
    {
      const HeaderInformationList &records = m_HeaderInformationLists.at(k);
      unsigned int zero = 0;
      unsigned int weighted = 0;
      for (const DiffusionImageDICOMHeaderInformation &record : records)
      {
        if (record.isBaseline)
          ++zero;
        if (record.bValue != 0)
          ++weighted;
      }
      vorn::PseudoLogStream(vorn::Info, __FILE__, __LINE__, "PerformHeaderAnalysis", VORN_LOG_MODULE_NAME)
        << "  :: Analyzed volumes " << records.size() << "\n"
        << "  :: \t" << zero << " b = 0" << "\n"
        << "  :: \t" << weighted << " b > 0";
    }
    catch (const std::exception &e)
    {
      VORN_ERROR << "STD Exception " << e.what();
    }
    VORN_INFO << "===========================================";
  }
}

namespace
{
  std::string EntryOrDash(const std::vector<std::string> &list, std::size_t i)
  {
    return i < list.size() ? list[i] : std::string("-");
  }
} // namespace

std::vector<std::pair<std::string, std::string>> vorn::DiffusionDICOMFileReader::GetIdentityProperties(
  std::size_t output) const
{
  return {{"DICOM.patient_id", EntryOrDash(m_PatientIDs, output)},
          {"DICOM.patient_name", EntryOrDash(m_PatientNames, output)},
          {"DICOM.study_instance_uid", EntryOrDash(m_StudyInstanceUIDs, output)},
          {"DICOM.series_instance_uid", EntryOrDash(m_SeriesInstanceUIDs, output)},
          {"DICOM.sop_instance_uid", EntryOrDash(m_SOPInstanceUIDs, output)},
          {"DICOM.frame_of_reference_uid", EntryOrDash(m_FrameOfReferenceUIDs, output)}};
}

std::string vorn::DiffusionDICOMFileReader::GetOutputName(std::size_t output, const std::string &fallback) const
{
  std::string name = EntryOrDash(m_SeriesDescriptions, output);
  if (name == "-")
    name = EntryOrDash(m_StudyDescriptions, output);
  return name == "-" ? fallback : name;
}

bool vorn::DiffusionDICOMFileReader::IsDerivedOutput(std::size_t output) const
{
  const std::string type = EntryOrDash(m_ImageTypes, output);
  std::vector<std::string> values;
  std::size_t begin = 0;
  while (begin <= type.size())
  {
    const std::size_t end = std::min(type.find('\\', begin), type.size());
    values.push_back(type.substr(begin, end - begin));
    begin = end + 1;
  }
  for (const std::string &value : values)
    if (value == "DERIVED" || value == "TRACEW" || value == "ADC" || value == "FA" || value == "EXP")
      return true;
  return false;
}

std::string vorn::DiffusionDICOMFileReader::DescribeOutput(std::size_t output) const
{
  std::string text = "series " + EntryOrDash(m_SeriesNumbers, output) + " \"" +
                     EntryOrDash(m_SeriesDescriptions, output) + "\"";
  if (output < this->GetNumberOfOutputs() && !this->GetOutput(output).GetImageFrameList().empty())
    text += " (" + this->GetOutput(output).GetImageFrameList().front()->Filename + ")";
  return text;
}

bool vorn::DiffusionDICOMFileReader::AnalyzeAndLoadImages()
{
  try
  {
    this->AnalyzeInputFiles();
  }
  catch (const itk::ExceptionObject &e)
  {
    VORN_ERROR << "Failed to analyze data. " << e.what();
  }
  catch (const std::exception &e)
  {
    VORN_ERROR << "Std Exception " << e.what();
  }
  return this->LoadImages();
}

bool vorn::DiffusionDICOMFileReader::LoadImages()
{
  bool all = true;
  for (std::size_t i = 0; i < this->GetNumberOfOutputs(); ++i)
  {
    // One output that cannot be loaded (a damaged or mis-sized file) leaves
    // its block without an image; the other series of the folder still load.
    try
    {
      const bool mosaic = m_IsMosaic.at(i);
      const HeaderInformationList records = m_HeaderInformationLists.at(i);
      const bool alongImageAxes = m_HeaderReaders.at(i)->GradientsAlongImageAxes();
      all = this->LoadSingleOutputImage(records, this->InternalGetOutput(i), mosaic, alongImageAxes) && all;
    }
    catch (const std::exception &e)
    {
      this->AddProblem("Cannot load " + this->DescribeOutput(i) + ": " + e.what());
      all = false;
    }
  }
  return all;
}

bool vorn::DiffusionDICOMFileReader::LoadSingleOutputImage(HeaderInformationList headers,
                                                           DICOMImageBlockDescriptor &block,
                                                           bool isMosaic,
                                                           bool gradientsAlongImageAxes)
{
  DiffusionDICOMFileReaderHelper::VolumeFileNamesContainer volumes = Volumes(block);

  // A volume with b > 0 and no direction (isotropic, trace-weighted, or a
  // placeholder direction) cannot be fitted as a direction: it is left out.
  {
    DiffusionDICOMFileReaderHelper::VolumeFileNamesContainer kept;
    HeaderInformationList keptHeaders;
    std::ostringstream left;
    std::size_t leftOut = 0;
    for (std::size_t k = 0; k < volumes.size(); ++k)
    {
      const DiffusionImageDICOMHeaderInformation &record = headers.at(k);
      if (record.bValue > 0 && record.isIsotropic)
      {
        left << (leftOut++ == 0 ? "" : ", ") << k + 1 << " (" << volumes[k].at(0) << ")";
        continue;
      }
      kept.push_back(volumes[k]);
      keptHeaders.push_back(record);
    }
    if (leftOut > 0)
    {
      if (kept.empty())
        vornThrow() << "every volume of the series has b > 0 and no diffusion direction (isotropic or "
                       "trace-weighted); there is no DWI to load";
      VORN_WARN << "Leaving " << leftOut << " of " << volumes.size() << " volumes out of the DWI of "
                << volumes.front().at(0)
                << ": b > 0 without a diffusion direction (isotropic or trace-weighted), volume" << (leftOut > 1 ? "s " : " ")
                << left.str();
      volumes.swap(kept);
      headers.swap(keptHeaders);
    }
  }
  const std::size_t count = volumes.size();

  Image::Pointer image = Image::New();
  GradientDirectionsContainerType::Pointer directions = GradientDirectionsContainerType::New();

  double maxBValue = 0;
  for (std::size_t k = 0; k < count; ++k)
    maxBValue = std::max(maxBValue, static_cast<double>(headers.at(k).bValue));

  // Each direction's length carries its b-value relative to the largest.
  // A series of b = 0 only has no weighting: zero directions, reference 0.
  for (std::size_t k = 0; k < count; ++k)
  {
    const DiffusionImageDICOMHeaderInformation &record = headers.at(k);
    GradientDirectionType direction = record.gradientDirection;
    // The vendors' headers are read as text or raw doubles: a direction that
    // is not finite would only fail later, inside a model fit's numerics.
    if (!direction.is_finite())
      vornThrow() << "Cannot load " << volumes.at(k).at(0) << ": its diffusion gradient direction ("
                  << direction[0] << ", " << direction[1] << ", " << direction[2] << ") is not finite";
    const double norm = direction.two_norm();
    if (norm > 0 && maxBValue > 0)
      direction *= std::sqrt(record.bValue / maxBValue) / norm;
    else
      direction.fill(0);
    directions->push_back(direction);
  }
  DiffusionPropertyHelper::SetOriginalGradientContainer(image, directions.GetPointer());
  DiffusionPropertyHelper::SetReferenceBValue(image, static_cast<float>(maxBValue));

  using VectorImageType = itk::VectorImage<short, 3>;
  VectorImageType::Pointer pixels;
  if (isMosaic && m_SplitMosaic)
  {
    auto mosaicReader = DiffusionHeaderSiemensMosaicDICOMFileReader::New();
    mosaicReader->RetrieveMosaicInformation(volumes.at(0).at(0));
    pixels = DiffusionDICOMFileReaderHelper::LoadMosaicToVector<short, 3>(volumes,
                                                                          mosaicReader->GetMosaicDescriptor());
  }
  else
  {
    pixels = DiffusionDICOMFileReaderHelper::LoadToVector<short, 3>(volumes);
  }
  CastToVornImage(pixels.GetPointer(), image);
  pixels = nullptr;

  DiffusionPropertyHelper::SetApplyMatrixToGradients(image, m_ApplyRotationToGradients && gradientsAlongImageAxes);
  DiffusionPropertyHelper::InitializeImage(image);

  image->SetProperty("diffusion.dicom.importname", StringProperty::New(ImportName(volumes.at(0).at(0))));

  block.SetVornImage(image);
  return block.GetVornImage().IsNotNull();
}
