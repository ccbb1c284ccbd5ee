#include "vornDiffusionDICOMFileReader.h"

#include "vornDiffusionDICOMFileReaderHelper.h"
#include "vornDiffusionHeaderGEDICOMFileReader.h"
#include "vornDiffusionHeaderHelpers.h"
#include "vornDiffusionHeaderPhilipsDICOMFileReader.h"
#include "vornDiffusionHeaderSiemensDICOMFileReader.h"
#include "vornDiffusionHeaderSiemensMosaicDICOMFileReader.h"
#include "vornDiffusionHeaderStandardDICOMFileReader.h"
#include "vornDiffusionDicomFileCheck.h"
#include "vornDICOMImageIO.h"
#include "vornDICOMParallel.h"
#include "vornDiffusionPropertyHelper.h"
#include "vornDwiVolumeSource.h"
#include "vornException.h"
#include "vornGrabItkImageMemory.h"
#include "vornImageCast.h"
#include "vornLog.h"
#include "vornStringProperty.h"

#include <gdcmReader.h>
#include <gdcmScanner.h>
#include <itkMetaDataObject.h>

#include <algorithm>
#include <set>
#include <cctype>
#include <cmath>
#include <sstream>
#include <exception>
#include <filesystem>
#include <system_error>
#include <fstream>
#include <memory>
#include <utility>
#include <vector>
#include <stdexcept>

#ifdef __GLIBC__
#include <malloc.h>
#endif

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

  std::string Unpadded(const std::string &text)
  {
    return vorn::DiffusionDicomFileCheck::Unpadded(text);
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

  /** The words of a maker's name, in capitals: "GE MEDICAL SYSTEMS" holds
   *  the word GE, "Siemens Healthineers" the word SIEMENS; "GENERIC" holds
   *  neither. */
  std::vector<std::string> MakerWords(const std::string &vendor)
  {
    std::vector<std::string> words(1);
    for (const char c : vendor)
    {
      if (std::isalnum(static_cast<unsigned char>(c)))
        words.back() += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      else if (!words.back().empty())
        words.emplace_back();
    }
    if (words.back().empty())
      words.pop_back();
    return words;
  }

  /** The header reader for the vendor, matched by the words of its name
   *  whatever their case; mosaic tells whether it is the Siemens mosaic
   *  reader. A maker without a reader of its own gets the reader of the
   *  standard diffusion elements, and standard true. */
  vorn::DiffusionHeaderDICOMFileReader::Pointer HeaderReaderFor(const std::string &vendor,
                                                                const std::string &imageType,
                                                                bool &mosaic,
                                                                bool &standard)
  {
    mosaic = false;
    standard = false;
    const std::vector<std::string> words = MakerWords(vendor);
    auto has = [&words](const char *word) { return std::find(words.begin(), words.end(), word) != words.end(); };
    if (has("SIEMENS") && Contains(imageType, "MOSAIC"))
    {
      mosaic = true;
      return vorn::DiffusionHeaderSiemensMosaicDICOMFileReader::New().GetPointer();
    }
    if (has("SIEMENS"))
      return vorn::DiffusionHeaderSiemensDICOMFileReader::New().GetPointer();
    if (has("GE") || has("GEMS"))
      return vorn::DiffusionHeaderGEDICOMFileReader::New().GetPointer();
    if (has("PHILIPS"))
      return vorn::DiffusionHeaderPhilipsDICOMFileReader::New().GetPointer();
    standard = true;
    return vorn::DiffusionHeaderStandardDICOMFileReader::New().GetPointer();
  }

  /** A fresh reader of the same kind as the given one. */
  vorn::DiffusionHeaderDICOMFileReader::Pointer SameKindOfReader(const vorn::DiffusionHeaderDICOMFileReader &reader)
  {
    itk::LightObject::Pointer another = reader.CreateAnother();
    return dynamic_cast<vorn::DiffusionHeaderDICOMFileReader *>(another.GetPointer());
  }

  /** Whether two files' records describe one measurement: the same b-value
   *  and, where both have one, the same direction. */
  bool SameDiffusion(const vorn::DiffusionImageDICOMHeaderInformation &a,
                     const vorn::DiffusionImageDICOMHeaderInformation &b)
  {
    if (a.bValue != b.bValue || a.isBaseline != b.isBaseline || a.isIsotropic != b.isIsotropic)
      return false;
    if (a.bValue == 0 || a.isIsotropic)
      return true;
    const double na = a.gradientDirection.two_norm();
    const double nb = b.gradientDirection.two_norm();
    if (na == 0 || nb == 0)
      return na == nb;
    return (a.gradientDirection / na - b.gradientDirection / nb).two_norm() < 1e-4;
  }

  std::string DiffusionText(bool read, const vorn::DiffusionImageDICOMHeaderInformation &record)
  {
    if (!read)
      return "no readable diffusion information";
    std::ostringstream text;
    text << "b = " << record.bValue;
    if (record.bValue > 0 && !record.isIsotropic)
      text << " along (" << record.gradientDirection[0] << ", " << record.gradientDirection[1] << ", "
           << record.gradientDirection[2] << ")";
    else if (record.bValue > 0)
      text << " without a direction";
    return text.str();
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

  /** Who a file says its series is, as a whole read of it gives it (the
   *  scanner's partial read may stop short in a damaged file): its Series
   *  Instance UID, and its study, series number and description. */
  struct SeriesIdentity
  {
    std::string uid;
    std::string name;
  };

  SeriesIdentity SeriesIdentityOf(const std::string &file)
  {
    SeriesIdentity identity;
    gdcm::Reader reader;
    reader.SetFileName(file.c_str());
    if (!reader.Read())
      return identity;
    const gdcm::DataSet &dataset = reader.GetFile().GetDataSet();
    auto text = [&dataset](const gdcm::Tag &tag) {
      if (!dataset.FindDataElement(tag))
        return std::string();
      const gdcm::ByteValue *value = dataset.GetDataElement(tag).GetByteValue();
      return value != nullptr ? Unpadded(std::string(value->GetPointer(), value->GetLength())) : std::string();
    };
    identity.uid = text(SeriesInstanceUID);
    if (!text(SeriesNumber).empty())
      identity.name = text(StudyInstanceUID) + "|" + text(SeriesNumber) + "|" + text(SeriesDescription);
    return identity;
  }

  /** Empty when every file of the block may be decoded and the files of
   *  each volume agree on its diffusion; otherwise the reason, naming the
   *  file (or files) and the element. */
  std::string CheckSeriesFiles(const vorn::DICOMImageBlockDescriptor &block,
                               const vorn::DiffusionHeaderDICOMFileReader &headerReader,
                               const vorn::DiffusionHeaderDICOMFileReader::HeaderInformationList &records,
                               bool mosaic,
                               const std::set<std::string> &refusedSeries)
  {
    using namespace vorn;
    const bool siemens = dynamic_cast<const DiffusionHeaderSiemensDICOMFileReader *>(&headerReader) != nullptr;
    const DiffusionDICOMFileReaderHelper::VolumeFileNamesContainer volumes = Volumes(block);
    std::vector<std::pair<std::size_t, std::size_t>> order; // (volume, file of it)
    for (std::size_t j = 0; j < volumes.size(); ++j)
      for (std::size_t k = 0; k < volumes[j].size(); ++k)
        order.emplace_back(j, k);
    // The files are read and checked a batch at a time on the reading
    // threads (one at a time on one), then walked in order: the first file
    // that fails in that order is the one named, whichever thread got there
    // first, and the header readings and their lines come in the same order.
    // A batch holds every file's whole data set until it is walked: it is
    // bounded by bytes (about 4 MiB of files like the first), not only by
    // the thread count, so that large files (mosaics) on many threads keep
    // the peak of one thread, also where the volumes are written as they are
    // read and the peak is little more than one file.
    const unsigned int threads = DICOMReadingThreads();
    const std::size_t byBytes =
      order.empty() ? 1
                    : DICOMFilesWithinBytes(volumes[order.front().first][order.front().second], std::uintmax_t(4) << 20);
    const std::size_t batch = threads > 1 ? std::clamp<std::size_t>(byBytes, 1, 4 * std::size_t(threads)) : 1;
    std::vector<std::unique_ptr<gdcm::Reader>> fileReaders(batch);
    std::vector<DiffusionDicomFileCheck::Facts> batchFacts(batch);
    std::vector<std::string> reasons(batch);
    std::vector<DICOMConsoleLines> lines;
    std::uint32_t firstTiles = 0;
    DiffusionDicomFileCheck::Facts firstFacts;
    for (std::size_t start = 0; start < order.size(); start += batch)
    {
      const std::size_t size = std::min(batch, order.size() - start);
      DICOMParallelFor(
        size,
        threads,
        [&](std::size_t i) {
          const auto &[j, k] = order[start + i];
          // One read of the file serves the check and both header readings.
          fileReaders[i] = std::make_unique<gdcm::Reader>();
          batchFacts[i] = DiffusionDicomFileCheck::Facts();
          reasons[i] = DiffusionDicomFileCheck::Check(volumes[j][k], *fileReaders[i], batchFacts[i]);
        },
        lines);
      for (std::size_t i = 0; i < size; ++i)
      {
        const std::size_t j = order[start + i].first;
        const std::size_t k = order[start + i].second;
        const std::string &file = volumes[j][k];
        lines[i].Replay();
        const std::string &reason = reasons[i];
        const DiffusionDicomFileCheck::Facts &facts = batchFacts[i];
        if (!reason.empty())
          return reason;
        const gdcm::DataSet &dataset = fileReaders[i]->GetFile().GetDataSet();
        // The sorting may have seen a damaged file's elements otherwise: a
        // file of a refused series is never read as a series of its own.
        if (refusedSeries.count(facts.seriesInstanceUid) > 0)
          return file + " belongs to the refused series of Series Instance UID (0020,000E) \"" +
                 facts.seriesInstanceUid + "\"";
        if (start + i == 0)
          firstFacts = facts;
        else
        {
          const std::string differs =
            DiffusionDicomFileCheck::CheckSameAsFirst(file, facts, volumes.front().front(), firstFacts);
          if (!differs.empty())
            return differs;
        }

        // Whether a Siemens file is a mosaic must not depend on which file
        // of the series comes first.
        if (siemens)
        {
          auto mosaicReader = DiffusionHeaderSiemensMosaicDICOMFileReader::New();
          mosaicReader->ReadDiffusionHeaderOf(file, dataset);
          const std::uint32_t tiles = mosaicReader->GetMosaicDescriptor().imagesInMosaic;
          const bool mosaicType = Contains(facts.imageType, "MOSAIC");
          if (mosaic && !mosaicType)
            return file + ": its Image Type (0008,0008) \"" + facts.imageType +
                   "\" lacks MOSAIC, which the series' other files give";
          if (!mosaic && (mosaicType || tiles > 1))
            return file + " holds a mosaic (Image Type (0008,0008) \"" + facts.imageType +
                   "\", CSA NumberOfImagesInMosaic " + std::to_string(tiles) + ") in a series of single slices";
          if (mosaic)
          {
            if (j == 0 && k == 0)
              firstTiles = tiles;
            else if (tiles != firstTiles)
              return file + ": its CSA NumberOfImagesInMosaic " + std::to_string(tiles) + " differs from the " +
                     std::to_string(firstTiles) + " of " + volumes.front().front();
            const std::string misfit = DiffusionDicomFileCheck::CheckMosaic(file, facts, tiles);
            if (!misfit.empty())
              return misfit;
          }
        }

        // Each file of a volume must give the volume's own measurement.
        if (k == 0)
          continue;
        DiffusionHeaderDICOMFileReader::Pointer reader = SameKindOfReader(headerReader);
        if (reader.IsNull())
          continue;
        const bool read = reader->ReadDiffusionHeaderOf(file, dataset);
        DiffusionImageDICOMHeaderInformation record;
        if (read)
          record = reader->GetHeaderInformation().back();
        if (!read || !SameDiffusion(records.at(j), record))
          return "the files of volume " + std::to_string(j + 1) + " disagree on its diffusion: " +
                 volumes[j].front() + " gives " + DiffusionText(true, records.at(j)) + ", " + file + " gives " +
                 DiffusionText(read, record);
      }
      for (std::size_t i = 0; i < size; ++i)
        fileReaders[i].reset();
    }
    return std::string();
  }

  /** "<series description>_<series number>_<patient name>" of the file, with
   *  the fallbacks "UNSeries", "00000" and "UnknownName". */
  std::string ImportName(const std::string &file)
  {
    auto io = vorn::DICOMImageIO::New();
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
    m_SeriesNumbers(other.m_SeriesNumbers),
    m_RefusedSeriesUIDs(other.m_RefusedSeriesUIDs)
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
  m_RefusedSeriesUIDs.clear();
}

void vorn::DiffusionDICOMFileReader::AnalyzeInputFiles()
{
  this->ClearAnalysis();
  this->SetGroup3DandT(true);
  Superclass::AnalyzeInputFiles();

  const std::size_t outputs = this->GetNumberOfOutputs();
  // Where the sorting refused the series, its problem line says why.
  if (outputs == 0 && this->GetProblems().empty())
    VORN_ERROR << "Failed to parse input, retrieved 0 outputs from SeriesGDCMReader ";
  VORN_INFO << "Retrieved " << outputs << " outputs.";

  // The Series Instance UID of every output refused (as GDCM reads its first
  // file, which the sorting may have read otherwise): a series is refused
  // whole, so no other output of that UID is kept.
  std::set<std::string> refusedUids = m_RefusedSeriesUIDs;
  std::vector<std::string> acceptedUids;
  // Of a refused output also its study, number and description and its
  // file count: a larger output of the same names is the series it belongs to.
  std::vector<std::pair<std::string, std::size_t>> refusedNames;
  std::vector<SeriesIdentity> acceptedIdentities;
  struct Outcome
  {
    std::set<std::string> &refused;
    std::vector<std::pair<std::string, std::size_t>> &refusedNames;
    const std::vector<DICOMImageBlockDescriptor> &accepted;
    std::size_t before;
    SeriesIdentity identity;
    std::size_t files;
    ~Outcome()
    {
      if (accepted.size() != before)
        return;
      if (!identity.uid.empty())
        refused.insert(identity.uid);
      if (!identity.name.empty())
        refusedNames.emplace_back(identity.name, files);
    }
  };
  std::vector<DICOMImageBlockDescriptor> accepted;
  for (std::size_t i = 0; i < outputs; ++i)
  {
    const std::size_t o = i + 1;
    Outcome outcome{refusedUids, refusedNames, accepted, accepted.size(), SeriesIdentity(), 0};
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

      outcome.identity = SeriesIdentityOf(firstFile);
      outcome.files = frames.size();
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
      bool standard = false;
      DiffusionHeaderDICOMFileReader::Pointer headerReader = HeaderReaderFor(vendor, imageType, mosaic, standard);
      if (standard)
        VORN_WARN << "No diffusion header reader for the maker \"" << vendor << "\" of " << firstFile
                  << ": reading its b-values and directions from the standard elements (0018,9087) and (0018,9089)";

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
      if (standard && (!allRead || records.size() != static_cast<std::size_t>(timesteps)))
      {
        VORN_ERROR << "No header reader for given vendor. ";
        this->AddProblem("Skipping the series of " + firstFile + ": no diffusion header reader for the maker \"" +
                         vendor + "\" (Siemens, GE and Philips are read), and the standard elements (0018,9087) "
                         "and (0018,9089) of " + (failedFile.empty() ? firstFile : failedFile) +
                         " give no b-value and direction");
        continue;
      }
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

      const std::string refusal = CheckSeriesFiles(block, *headerReader, records, mosaic, m_RefusedSeriesUIDs);
      if (!refusal.empty())
      {
        this->AddProblem("Refusing series " + ScannedOrDash(scanner, firstFile, SeriesNumber) + " \"" +
                         ScannedOrDash(scanner, firstFile, SeriesDescription) + "\" of " + firstFile + ": " + refusal);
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
      acceptedUids.push_back(outcome.identity.uid);
      acceptedIdentities.push_back(outcome.identity);
      accepted.push_back(block);
    }
    catch (const std::exception &e)
    {
      // Nothing of this output was kept, so outputs and lists stay in step.
      this->AddProblem("Output " + std::to_string(o) + " is not valid, skipping analysis: " + e.what());
    }
  }

  for (std::size_t k = accepted.size(); k-- > 0;)
  {
    const std::size_t files = accepted[k].GetImageFrameList().size();
    const std::string &name = acceptedIdentities[k].name;
    const bool sameUid = !acceptedUids[k].empty() && refusedUids.count(acceptedUids[k]) > 0;
    const bool fragment = !name.empty() && std::any_of(refusedNames.begin(), refusedNames.end(), [&](const auto &r) {
                            return r.first == name && r.second < files;
                          });
    if (!sameUid && !fragment)
      continue;
    this->AddProblem("Refusing series " + m_SeriesNumbers[k] + " \"" + m_SeriesDescriptions[k] + "\" of " +
                     accepted[k].GetImageFrameList().front()->Filename + ": a file of " +
                     (sameUid ? "its Series Instance UID (0020,000E) \"" + acceptedUids[k] + "\""
                              : std::string("its study, series number and description")) +
                     " was refused (see above)");
    auto drop = [k](auto &list) { list.erase(list.begin() + static_cast<std::ptrdiff_t>(k)); };
    drop(accepted);
    drop(m_HeaderInformationLists);
    drop(m_HeaderReaders);
    drop(m_IsMosaic);
    drop(m_StudyDescriptions);
    drop(m_SeriesDescriptions);
    drop(m_SOPInstanceUIDs);
    drop(m_FrameOfReferenceUIDs);
    drop(m_SeriesInstanceUIDs);
    drop(m_StudyInstanceUIDs);
    drop(m_PatientNames);
    drop(m_PatientIDs);
    drop(m_ImageTypes);
    drop(m_SeriesNumbers);
  }

#ifdef __GLIBC__
  // What the reading threads freed (a file's bytes each) stays in their
  // allocator arenas otherwise: the memory the loading then holds would grow
  // with the thread count.
  if (DICOMReadingThreads() > 1)
    malloc_trim(0);
#endif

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

namespace
{
  struct NamedTag
  {
    vorn::DICOMTag tag;
    const char *name;
  };

  /** The tags by which the sorting splits a series, with their names. */
  const std::vector<NamedTag> &SplittingTags()
  {
    static const std::vector<NamedTag> tags{{vorn::DICOMTag(0x0020, 0x000E), "Series Instance UID (0020,000E)"},
                                            {vorn::DICOMTag(0x0028, 0x0010), "Rows (0028,0010)"},
                                            {vorn::DICOMTag(0x0028, 0x0011), "Columns (0028,0011)"},
                                            {vorn::DICOMTag(0x0028, 0x0030), "Pixel Spacing (0028,0030)"},
                                            {vorn::DICOMTag(0x0018, 0x1164), "Imager Pixel Spacing (0018,1164)"},
                                            {vorn::DICOMTag(0x0020, 0x0037), "Image Orientation (Patient) (0020,0037)"},
                                            {vorn::DICOMTag(0x0018, 0x0050), "Slice Thickness (0018,0050)"},
                                            {vorn::DICOMTag(0x0028, 0x0008), "Number of Frames (0028,0008)"}};
    return tags;
  }

  std::string Value(const vorn::DICOMDatasetAccessingImageFrameInfo::Pointer &frame, const vorn::DICOMTag &tag)
  {
    return Unpadded(frame->GetTagValueAsString(tag));
  }

  /** The study, number and description that name a series to its users. */
  std::string SeriesName(const vorn::DICOMDatasetAccessingImageFrameList &block)
  {
    const std::string number = Value(block.front(), vorn::DICOMTag(0x0020, 0x0011));
    if (number.empty())
      return std::string();
    return Value(block.front(), vorn::DICOMTag(0x0020, 0x000D)) + "|" + number + "|" +
           Value(block.front(), vorn::DICOMTag(0x0008, 0x103E));
  }

  /** One line on the file of the smaller block and the first tag in which it
   *  differs from the larger. */
  std::string SplitReason(const vorn::DICOMDatasetAccessingImageFrameList &larger,
                          const vorn::DICOMDatasetAccessingImageFrameList &smaller)
  {
    const auto &file = smaller.front();
    const std::string others = smaller.size() > 1 ? " (as do " + std::to_string(smaller.size() - 1) + " files more)" : "";
    for (const NamedTag &named : SplittingTags())
    {
      const std::string own = Value(file, named.tag);
      const std::string theirs = Value(larger.front(), named.tag);
      if (own == theirs)
        continue;
      if (own.empty())
        return file->GetFilenameIfAvailable() + " lacks the " + named.name + " of the series' other files" + others;
      return file->GetFilenameIfAvailable() + " differs from the series' other files in " + named.name + ": \"" +
             own + "\" against \"" + theirs + "\"" + others;
    }
    return file->GetFilenameIfAvailable() + " falls into a block of its own" + others;
  }

} // namespace

std::vector<vorn::DICOMImageBlockDescriptor> vorn::DiffusionDICOMFileReader::Condense3DBlocks(
  const std::vector<DICOMDatasetAccessingImageFrameList> &sortedBlocks)
{
  // Blocks of one series: the same Series Instance UID, or a smaller block
  // of another UID with the study, number and description of a larger one.
  const std::size_t count = sortedBlocks.size();
  std::vector<std::size_t> group(count);
  for (std::size_t i = 0; i < count; ++i)
    group[i] = i;
  auto root = [&group](std::size_t i) {
    while (group[i] != i)
      i = group[i] = group[group[i]];
    return i;
  };
  const DICOMTag seriesUid(0x0020, 0x000E);
  for (std::size_t i = 0; i < count; ++i)
    for (std::size_t j = 0; j < i; ++j)
    {
      const DICOMDatasetAccessingImageFrameList &a = sortedBlocks[i];
      const DICOMDatasetAccessingImageFrameList &b = sortedBlocks[j];
      const std::string uid = Value(a.front(), seriesUid);
      const bool sameUid = !uid.empty() && uid == Value(b.front(), seriesUid);
      const bool fragment = a.size() != b.size() && !SeriesName(a).empty() && SeriesName(a) == SeriesName(b);
      if (sameUid || fragment)
        group[root(i)] = root(j);
    }

  std::vector<DICOMDatasetAccessingImageFrameList> kept;
  std::vector<bool> done(count, false);
  for (std::size_t i = 0; i < count; ++i)
  {
    if (done[i])
      continue;
    std::vector<std::size_t> members;
    for (std::size_t j = i; j < count; ++j)
      if (root(j) == root(i))
      {
        members.push_back(j);
        done[j] = true;
      }
    std::size_t largest = members.front();
    std::size_t files = 0;
    for (const std::size_t m : members)
    {
      files += sortedBlocks[m].size();
      if (sortedBlocks[m].size() > sortedBlocks[largest].size())
        largest = m;
    }
    std::size_t smallest = largest;
    for (const std::size_t m : members)
      if (m != largest && (smallest == largest || sortedBlocks[m].size() < sortedBlocks[smallest].size()))
        smallest = m;
    const DICOMDatasetAccessingImageFrameList &main = sortedBlocks[largest];
    const std::string head =
      "Refusing the series of " + std::to_string(files) + " files starting with " + main.front()->GetFilenameIfAvailable() + ": ";

    std::string reason;
    if (members.size() > 1)
      reason = SplitReason(main, sortedBlocks[smallest]);

    // A file that holds the series' UID but cannot be read, or one instance
    // in two different files, leaves the series incomplete or ambiguous.
    const std::string uid = Value(main.front(), seriesUid);
    for (const std::size_t m : members)
      for (const DICOMDatasetAccessingImageFrameInfo::Pointer &frame : sortedBlocks[m])
      {
        if (!reason.empty())
          break;
        const auto conflict = this->GetConflictingInstances().find(frame->GetFilenameIfAvailable());
        if (conflict != this->GetConflictingInstances().end())
          reason = conflict->first + " and " + conflict->second + " hold the same SOP Instance UID " +
                   Value(frame, DICOMTag(0x0008, 0x0018)) + " but differ in their contents";
      }
    if (reason.empty() && uid.size() >= 8)
      for (const auto &[file, problem] : this->GetUnreadableFiles())
      {
        // The UID lies in the header, near the start of the file.
        std::ifstream in(file, std::ios::binary);
        std::string bytes(1 << 20, '\0');
        in.read(&bytes[0], static_cast<std::streamsize>(bytes.size()));
        bytes.resize(static_cast<std::size_t>(in.gcount()));
        if (bytes.find(uid) != std::string::npos)
        {
          reason = "its file " + file + " cannot be read (" + problem + ")";
          break;
        }
      }
    // A missing file is told from the geometry (a slice position short
    // against the others, named by the volume split), not from the Instance
    // Numbers: the standard asks no run of them.
    if (!reason.empty())
    {
      this->AddProblem(head + reason);
      for (const std::size_t m : members)
        for (const DICOMDatasetAccessingImageFrameInfo::Pointer &frame : sortedBlocks[m])
          if (!Value(frame, seriesUid).empty())
            m_RefusedSeriesUIDs.insert(Value(frame, seriesUid));
      continue;
    }
    for (const std::size_t m : members)
      kept.push_back(sortedBlocks[m]);
  }
  std::vector<DICOMImageBlockDescriptor> outputs = Superclass::Condense3DBlocks(kept);
  // The blocks the volume split refused (slice positions repeating
  // unevenly) are refused series too.
  std::set<std::string> condensed;
  for (const DICOMImageBlockDescriptor &output : outputs)
    for (const DICOMImageFrameInfo::Pointer &frame : output.GetImageFrameList())
      condensed.insert(frame->Filename);
  for (const DICOMDatasetAccessingImageFrameList &block : kept)
    if (condensed.count(block.front()->GetFilenameIfAvailable()) == 0 && !Value(block.front(), seriesUid).empty())
      m_RefusedSeriesUIDs.insert(Value(block.front(), seriesUid));
  return outputs;
}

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
  this->AnalyzeInputFilesLogged();
  return this->LoadImages();
}

void vorn::DiffusionDICOMFileReader::AnalyzeInputFilesLogged()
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
}

bool vorn::DiffusionDICOMFileReader::ReportingLoadFailure(std::size_t output, const std::function<void()> &load)
{
  try
  {
    load();
    return true;
  }
  catch (const itk::ExceptionObject &e)
  {
    // The description alone: the reason, without the source line that threw it.
    this->AddProblem("Cannot load " + this->DescribeOutput(output) + ": " + e.GetDescription());
  }
  catch (const std::exception &e)
  {
    this->AddProblem("Cannot load " + this->DescribeOutput(output) + ": " + e.what());
  }
  return false;
}

bool vorn::DiffusionDICOMFileReader::LoadImages()
{
  bool all = true;
  for (std::size_t i = 0; i < this->GetNumberOfOutputs(); ++i)
  {
    // One output that cannot be loaded (a damaged or mis-sized file) leaves
    // its block without an image; the other series of the folder still load.
    bool loaded = false;
    const bool reported = this->ReportingLoadFailure(i, [&] {
      const bool mosaic = m_IsMosaic.at(i);
      const HeaderInformationList records = m_HeaderInformationLists.at(i);
      const bool alongImageAxes = m_HeaderReaders.at(i)->GradientsAlongImageAxes();
      loaded = this->LoadSingleOutputImage(records, this->InternalGetOutput(i), mosaic, alongImageAxes);
    });
    all = reported && loaded && all;
  }
  return all;
}

namespace
{
  /** A source that keeps what a failing volume threw, so that a failure of
   *  the loading is told from one of the writing around it. */
  class FailureKeepingSource : public vorn::DwiVolumeSource
  {
  public:
    /** `complete` runs after the source's Finish, as part of the loading. */
    FailureKeepingSource(vorn::DwiVolumeSource &source, std::function<void()> complete)
      : m_Source(source), m_Complete(std::move(complete))
    {
    }
    const itk::VectorImage<short, 3> &GetGrid() const override { return m_Source.GetGrid(); }
    void FillVolume(std::size_t v, short *volume) override
    {
      this->Keeping([&] { m_Source.FillVolume(v, volume); });
    }
    void Finish(const Rewrite &rewrite) override
    {
      // The rewrite reads and writes the staged file: what that throws is the
      // writer's failure; only the conversion inside it is the loading's.
      const Rewrite rewriting = [&](const Conversion &convert) {
        m_Writing = true;
        rewrite([&](short *values, std::size_t count) {
          m_Writing = false;
          convert(values, count);
          m_Writing = true;
        });
        m_Writing = false;
      };
      this->Keeping([&] {
        m_Source.Finish(rewriting);
        m_Complete();
      });
    }
    bool Failed() const { return m_Failure != nullptr; }
    /** What the loading threw, rethrown; nothing when it threw nothing. */
    void RethrowFailure() const
    {
      if (m_Failure)
        std::rethrow_exception(m_Failure);
    }

  private:
    void Keeping(const std::function<void()> &step)
    {
      try
      {
        step();
      }
      catch (...)
      {
        if (!m_Writing)
          m_Failure = std::current_exception();
        m_Writing = false;
        throw;
      }
    }
    vorn::DwiVolumeSource &m_Source;
    std::function<void()> m_Complete;
    std::exception_ptr m_Failure;
    bool m_Writing = false; // inside the writer's own reading or writing of the staged file
  };
} // namespace

bool vorn::DiffusionDICOMFileReader::LoadOutputInto(std::size_t output, const OutputWriter &write)
{
  StreamedVolumes stream;
  Image::Pointer image;
  if (!this->ReportingLoadFailure(output, [&] {
        image = this->LoadOutputImage(m_HeaderInformationLists.at(output), this->InternalGetOutput(output),
                                      m_IsMosaic.at(output), m_HeaderReaders.at(output)->GradientsAlongImageAxes(),
                                      &stream);
      }))
    return false;
  if (!stream.source)
  {
    write(image, nullptr);
    return true;
  }
  FailureKeepingSource volumes(*stream.source, stream.complete);
  try
  {
    write(image, &volumes);
    return true;
  }
  catch (...)
  {
    if (!volumes.Failed())
      throw;
  }
  // A volume that could not be loaded is the output's problem, as in
  // LoadImages; any other failure is the writer's.
  this->ReportingLoadFailure(output, [&] { volumes.RethrowFailure(); });
  return false;
}

bool vorn::DiffusionDICOMFileReader::LoadSingleOutputImage(HeaderInformationList headers,
                                                           DICOMImageBlockDescriptor &block,
                                                           bool isMosaic,
                                                           bool gradientsAlongImageAxes)
{
  this->LoadOutputImage(std::move(headers), block, isMosaic, gradientsAlongImageAxes, nullptr);
  return block.GetVornImage().IsNotNull();
}

vorn::Image::Pointer vorn::DiffusionDICOMFileReader::LoadOutputImage(HeaderInformationList headers,
                                                                     DICOMImageBlockDescriptor &block,
                                                                     bool isMosaic,
                                                                     bool gradientsAlongImageAxes,
                                                                     StreamedVolumes *stream)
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
    if (stream != nullptr)
      stream->source = DiffusionDICOMFileReaderHelper::StreamMosaic(volumes, mosaicReader->GetMosaicDescriptor());
    if (stream == nullptr || !stream->source)
      pixels = DiffusionDICOMFileReaderHelper::LoadMosaicToVector<short, 3>(volumes,
                                                                            mosaicReader->GetMosaicDescriptor());
  }
  else
  {
    pixels = DiffusionDICOMFileReaderHelper::LoadToVector<short, 3>(volumes);
  }
  if (pixels.IsNotNull())
  {
    // The image takes the loaded voxels over as they lie: no second copy.
    GrabItkImageMemory(pixels.GetPointer(), image.GetPointer(), nullptr, false);
    pixels = nullptr;
  }
  else
    image->InitializeByItk(&stream->source->GetGrid(), 1, -1, -1);

  DiffusionPropertyHelper::SetApplyMatrixToGradients(image, m_ApplyRotationToGradients && gradientsAlongImageAxes);
  const std::string firstFile = volumes.at(0).at(0);
  auto complete = [image, firstFile] {
    DiffusionPropertyHelper::InitializeImage(image);
    image->SetProperty("diffusion.dicom.importname", StringProperty::New(ImportName(firstFile)));
  };
  if (stream == nullptr || !stream->source)
  {
    complete();
    block.SetVornImage(image);
    return image;
  }
  // Streamed, the DWI is completed after its volumes, where the loading
  // completes it: until then its directions are the original ones, as
  // many as its volumes. It is no output of the reader: it holds no voxels.
  DiffusionPropertyHelper::SetGradientContainer(image, directions.GetPointer());
  stream->complete = complete;
  return image;
}
