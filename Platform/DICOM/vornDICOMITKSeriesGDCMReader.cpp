#include "vornDICOMITKSeriesGDCMReader.h"

#include "vornDICOMDCMTKTagScanner.h"
#include "vornDICOMSortByTag.h"
#include "vornException.h"
#include "vornLog.h"
#include "vornSortByImagePositionPatient.h"

#include <gdcmReader.h>

#include <algorithm>
#include <ostream>
#include <set>

namespace
{
  using vorn::DICOMTags::ImageOrientationPatient;
  using vorn::DICOMTags::ImagePositionPatient;
  const vorn::DICOMTag SeriesInstanceUID(0x0020, 0x000E);
} // namespace

vorn::DICOMITKSeriesGDCMReader::DICOMITKSeriesGDCMReader() : m_DefaultSorter(CreateDefaultSorter()) {}

vorn::DICOMITKSeriesGDCMReader::DICOMITKSeriesGDCMReader(const Self &other)
  : Superclass(other),
    m_Sorters(other.m_Sorters),
    m_DefaultSorter(other.m_DefaultSorter),
    m_TagCache(other.m_TagCache),
    m_AdditionalTagsOfInterest(other.m_AdditionalTagsOfInterest),
    m_TagLookupTableToPropertyFunctor(other.m_TagLookupTableToPropertyFunctor)
{
}

vorn::DICOMITKSeriesGDCMReader::~DICOMITKSeriesGDCMReader() = default;

std::vector<std::string> vorn::DICOMITKSeriesGDCMReader::GetClassHierarchy() const
{
  std::vector<std::string> hierarchy{"DICOMITKSeriesGDCMReader"};
  const std::vector<std::string> bases = Superclass::GetClassHierarchy();
  hierarchy.insert(hierarchy.end(), bases.begin(), bases.end());
  return hierarchy;
}

vorn::DICOMTagBasedSorter::Pointer vorn::DICOMITKSeriesGDCMReader::CreateDefaultSorter()
{
  DICOMTagBasedSorter::Pointer sorter = DICOMTagBasedSorter::New();
  sorter->AddDistinguishingTag(DICOMTag(0x0028, 0x0010)); // Rows
  sorter->AddDistinguishingTag(DICOMTag(0x0028, 0x0011)); // Columns
  sorter->AddDistinguishingTag(DICOMTag(0x0028, 0x0030)); // Pixel Spacing
  sorter->AddDistinguishingTag(DICOMTag(0x0018, 0x1164)); // Imager Pixel Spacing
  sorter->AddDistinguishingTag(ImageOrientationPatient);
  sorter->AddDistinguishingTag(SeriesInstanceUID);
  sorter->AddDistinguishingTag(DICOMTag(0x0018, 0x0050)); // Slice Thickness
  sorter->AddDistinguishingTag(DICOMTag(0x0028, 0x0008)); // Number of Frames

  DICOMSortCriterion::ConstPointer criterion = DICOMSortByTag::New(DICOMTag(0x0008, 0x0018)); // SOP Instance UID
  criterion = DICOMSortByTag::New(DICOMTag(0x0018, 0x1060), criterion);                        // Trigger Time
  criterion = DICOMSortByTag::New(DICOMTag(0x0008, 0x0032), criterion);                        // Acquisition Time
  criterion = DICOMSortByTag::New(DICOMTag(0x0020, 0x0012), criterion);                        // Acquisition Number
  sorter->SetSortCriterion(SortByImagePositionPatient::New(criterion));
  return sorter;
}

void vorn::DICOMITKSeriesGDCMReader::AddSortingElement(DICOMTagBasedSorter *sorter, bool atFront)
{
  if (sorter == nullptr)
    return;
  if (atFront)
    m_Sorters.insert(m_Sorters.begin(), sorter);
  else
    m_Sorters.push_back(sorter);
  this->Modified();
}

std::vector<vorn::DICOMTagBasedSorter::ConstPointer> vorn::DICOMITKSeriesGDCMReader::EffectiveSorters() const
{
  if (m_Sorters.empty())
    return {m_DefaultSorter};
  return m_Sorters;
}

bool vorn::DICOMITKSeriesGDCMReader::CanHandleFile(const std::string &path)
{
  gdcm::Reader reader;
  reader.SetFileName(path.c_str());
  return reader.CanRead();
}

std::vector<vorn::DICOMTag> vorn::DICOMITKSeriesGDCMReader::GetTagsOfInterest() const
{
  std::set<DICOMTag> tags{ImagePositionPatient, ImageOrientationPatient, SeriesInstanceUID};
  for (const DICOMTagBasedSorter::ConstPointer &sorter : this->EffectiveSorters())
  {
    const std::vector<DICOMTag> sorterTags = sorter->GetTagsOfInterest();
    tags.insert(sorterTags.begin(), sorterTags.end());
  }
  for (const auto &entry : m_AdditionalTagsOfInterest)
    tags.insert(entry.first);
  return std::vector<DICOMTag>(tags.begin(), tags.end());
}

void vorn::DICOMITKSeriesGDCMReader::SetTagCache(DICOMTagCache *cache)
{
  m_TagCache = cache;
}

bool vorn::DICOMITKSeriesGDCMReader::operator==(const DICOMFileReader &other) const
{
  const auto *reader = dynamic_cast<const Self *>(&other);
  if (reader == nullptr || std::string(this->GetNameOfClass()) != other.GetNameOfClass())
    return false;
  return this->GetTagsOfInterest() == reader->GetTagsOfInterest() &&
         m_Sorters.size() == reader->m_Sorters.size();
}

void vorn::DICOMITKSeriesGDCMReader::SetAdditionalTagsOfInterest(const AdditionalTagsOfInterest &tags)
{
  m_AdditionalTagsOfInterest = tags;
  this->Modified();
}

void vorn::DICOMITKSeriesGDCMReader::SetTagLookupTableToPropertyFunctor(const TagLookupTableToPropertyFunctor &functor)
{
  m_TagLookupTableToPropertyFunctor = functor;
}

void vorn::DICOMITKSeriesGDCMReader::AnalyzeInputFiles()
{
  this->ClearOutputs();

  DICOMDCMTKTagScanner::Pointer scanner = DICOMDCMTKTagScanner::New();
  scanner->AddTags(this->GetTagsOfInterest());
  scanner->SetInputFiles(this->GetInputFiles());
  scanner->Scan();
  for (const std::string &skipped : scanner->GetSkippedFiles())
    VORN_WARN << "Skipping " << skipped << ": GDCM cannot parse it as a DICOM file";
  m_TagCache = scanner->GetScanCache();

  std::vector<DICOMDatasetAccessingImageFrameList> blocks;
  DICOMDatasetAccessingImageFrameList frames = m_TagCache->GetFrameInfoList();
  if (!frames.empty())
    blocks.push_back(frames);
  for (const DICOMTagBasedSorter::ConstPointer &sorter : this->EffectiveSorters())
  {
    std::vector<DICOMDatasetAccessingImageFrameList> sorted;
    for (const DICOMDatasetAccessingImageFrameList &block : blocks)
    {
      std::vector<DICOMDatasetAccessingImageFrameList> parts = sorter->Sort(block);
      sorted.insert(sorted.end(), parts.begin(), parts.end());
    }
    blocks.swap(sorted);
  }

  const std::vector<DICOMImageBlockDescriptor> outputs = this->Condense3DBlocks(blocks);
  this->SetNumberOfOutputs(outputs.size());
  for (std::size_t i = 0; i < outputs.size(); ++i)
    this->SetOutput(i, outputs[i]);
}

bool vorn::DICOMITKSeriesGDCMReader::SplitIntoVolumes(const DICOMDatasetAccessingImageFrameList &block,
                                                      std::vector<DICOMDatasetAccessingImageFrameList> &volumes)
{
  volumes.clear();
  // Frames in first-met order of their position; frames without a usable
  // position share one key.
  std::vector<DICOMDatasetAccessingImageFrameList> positions;
  std::map<std::pair<bool, double>, std::size_t> positionIndex;
  for (const DICOMDatasetAccessingImageFrameInfo::Pointer &frame : block)
  {
    double distance = 0;
    const bool known = SortByImagePositionPatient::GetSliceDistance(frame, distance);
    const auto found = positionIndex.emplace(std::make_pair(known, known ? distance : 0.0), positions.size());
    if (found.second)
      positions.emplace_back();
    positions[found.first->second].push_back(frame);
  }
  if (positions.empty())
    return true;

  std::size_t fewest = positions.front().size();
  std::size_t most = fewest;
  for (const DICOMDatasetAccessingImageFrameList &position : positions)
  {
    fewest = std::min(fewest, position.size());
    most = std::max(most, position.size());
  }
  if (fewest != most)
  {
    VORN_WARN << "Dropping the block of " << block.size() << " frames starting with "
              << block.front()->GetFilenameIfAvailable() << ": its " << positions.size()
              << " slice positions repeat unevenly (between " << fewest << " and " << most
              << " times), so its frames cannot be assigned to volumes";
    return false;
  }
  volumes.resize(most);
  for (std::size_t v = 0; v < most; ++v)
    for (const DICOMDatasetAccessingImageFrameList &position : positions)
      volumes[v].push_back(position[v]);
  return true;
}

std::vector<vorn::DICOMImageBlockDescriptor> vorn::DICOMITKSeriesGDCMReader::Condense3DBlocks(
  const std::vector<DICOMDatasetAccessingImageFrameList> &sortedBlocks)
{
  std::vector<DICOMImageBlockDescriptor> outputs;
  for (const DICOMDatasetAccessingImageFrameList &block : sortedBlocks)
  {
    std::vector<DICOMDatasetAccessingImageFrameList> volumes;
    if (!SplitIntoVolumes(block, volumes))
      continue;
    for (const DICOMDatasetAccessingImageFrameList &volume : volumes)
    {
      DICOMImageBlockDescriptor output;
      output.SetImageFrameList(ConvertToDICOMImageFrameList(volume));
      output.SetIntProperty("timesteps", 1);
      outputs.push_back(output);
    }
  }
  return outputs;
}

bool vorn::DICOMITKSeriesGDCMReader::LoadImages()
{
  bool all = true;
  for (std::size_t i = 0; i < this->GetNumberOfOutputs(); ++i)
    all = this->LoadVornImageForOutput(i) && all;
  return all;
}

bool vorn::DICOMITKSeriesGDCMReader::LoadVornImageForOutput(std::size_t index)
{
  return this->LoadVornImageForImageBlockDescriptor(this->InternalGetOutput(index));
}

bool vorn::DICOMITKSeriesGDCMReader::LoadVornImageForImageBlockDescriptor(DICOMImageBlockDescriptor &block) const
{
  const DICOMImageFrameList &frames = block.GetImageFrameList();
  vornThrow() << this->GetNameOfClass() << " sorts DICOM files but loads no pixel data; the block starting with "
              << (frames.empty() ? std::string("(no frame)") : frames.front()->Filename)
              << " needs a reader that knows its kind of series";
}

void vorn::DICOMITKSeriesGDCMReader::InternalPrintConfiguration(std::ostream &os) const
{
  Superclass::InternalPrintConfiguration(os);
  const std::vector<DICOMTagBasedSorter::ConstPointer> sorters = this->EffectiveSorters();
  os << "Sorting elements: " << sorters.size() << (m_Sorters.empty() ? " (default)" : "") << "\n";
  for (const DICOMTagBasedSorter::ConstPointer &sorter : sorters)
    sorter->PrintConfiguration(os);
  os << "Additional tags of interest: " << m_AdditionalTagsOfInterest.size() << "\n";
}
