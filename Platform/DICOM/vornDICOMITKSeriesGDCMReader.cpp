/*
 * Turns a list of DICOM files into one output per 3-D volume, working from tag values alone.
 * AnalyzeInputFiles runs the whole path: it scans the tags into m_TagCache, drops repeated
 * instances, passes the remaining frames as one block through the sorters in turn, orders the
 * resulting blocks and hands them to Condense3DBlocks, which cuts them up with SplitIntoVolumes.
 * Sorters and additional tags have to be set before the analysis, since GetTagsOfInterest collects
 * from them what the scanner is asked for. The problem, unreadable and conflict lists are rebuilt
 * by each analysis. Loading ends in an exception here unless a derived reader overrides it.
 */
#include "vornDICOMITKSeriesGDCMReader.h"

#include "vornDICOMDCMTKTagScanner.h"
#include "vornDICOMNumbers.h"
#include "vornDICOMSortByTag.h"
#include "vornException.h"
#include "vornLog.h"
#include "vornSortByImagePositionPatient.h"

#include <gdcmReader.h>

#include <algorithm>
#include <fstream>
#include <cmath>
#include <limits>
#include <map>
#include <sstream>
#include <ostream>
#include <set>

namespace
{
  using vorn::DICOMTags::ImageOrientationPatient;
  using vorn::DICOMTags::ImagePositionPatient;
  // The scanner is asked only for what GetTagsOfInterest returns, so a tag that the code below
  // reads from a frame has to be listed there as well.
  const vorn::DICOMTag SeriesInstanceUID(0x0020, 0x000E);
  const vorn::DICOMTag SeriesNumber(0x0020, 0x0011);
  const vorn::DICOMTag SOPInstanceUID(0x0008, 0x0018);
  const vorn::DICOMTag ImageType(0x0008, 0x0008);
  const vorn::DICOMTag AcquisitionNumber(0x0020, 0x0012);
  const vorn::DICOMTag AcquisitionTime(0x0008, 0x0032);
  const vorn::DICOMTag TriggerTime(0x0018, 0x1060);
  const vorn::DICOMTag InstanceNumber(0x0020, 0x0013);
  const vorn::DICOMTag SliceThickness(0x0018, 0x0050);
  const vorn::DICOMTag PixelSpacing(0x0028, 0x0030);
  const vorn::DICOMTag StudyInstanceUID(0x0020, 0x000D);
  const vorn::DICOMTag SeriesDescription(0x0008, 0x103E);

  /** Whether two files hold the same bytes. */
  bool SameContents(const std::string &left, const std::string &right)
  {
    // Binary mode keeps line-end translation from changing the bytes or their count.
    std::ifstream a(left, std::ios::binary);
    std::ifstream b(right, std::ios::binary);
    // A file that cannot be opened counts as different, so the caller records the pair as a
    // conflict rather than as copies.
    if (!a || !b)
      return false;
    // Blocks of 65536 bytes keep memory use constant whatever the file size. A file of 100000
    // bytes is compared in two rounds, 65536 and then 34464 bytes.
    std::vector<char> x(1 << 16);
    std::vector<char> y(1 << 16);
    while (a && b)
    {
      a.read(x.data(), static_cast<std::streamsize>(x.size()));
      b.read(y.data(), static_cast<std::streamsize>(y.size()));
      // The last read is usually short, so only gcount() bytes are compared; what lies behind them
      // in the buffers is left from the round before. Files of unequal length differ in gcount()
      // at the latest when the shorter one ends.
      if (a.gcount() != b.gcount() || !std::equal(x.begin(), x.begin() + a.gcount(), y.begin()))
        return false;
    }
    // A full read sets no fail flag, so two files of exactly 65536 bytes take a second round that
    // reads 0 bytes from both, and only then have both streams ended.
    return !a && !b;
  }

  /** The order of the frames of one slice position: their acquisition order. */
  const vorn::DICOMSortCriterion &AcquisitionOrder()
  {
    // The chain is built from the last tie-breaker outwards: each New() takes the criterion to ask
    // when its own tag ties, so Acquisition Number, added last, is compared first and SOP Instance
    // UID decides last. The static pointer builds it once and keeps it alive for the reference
    // returned.
    static const vorn::DICOMSortCriterion::ConstPointer chain = [] {
      vorn::DICOMSortCriterion::ConstPointer criterion = vorn::DICOMSortByTag::New(SOPInstanceUID);
      criterion = vorn::DICOMSortByTag::New(InstanceNumber, criterion);
      criterion = vorn::DICOMSortByTag::New(TriggerTime, criterion);
      criterion = vorn::DICOMSortByTag::New(AcquisitionTime, criterion);
      return vorn::DICOMSortCriterion::ConstPointer(vorn::DICOMSortByTag::New(AcquisitionNumber, criterion));
    }();
    return *chain;
  }

  void SortByAcquisition(vorn::DICOMDatasetAccessingImageFrameList &frames)
  {
    // Frames that tie in the whole chain keep the order they had in the block.
    std::stable_sort(frames.begin(),
                     frames.end(),
                     [](const vorn::DICOMDatasetAccessingImageFrameInfo::Pointer &left,
                        const vorn::DICOMDatasetAccessingImageFrameInfo::Pointer &right)
                     { return AcquisitionOrder().IsLeftBefore(left, right); });
  }

  /** How far apart two frames' positions may lie and still be one slice
   *  position: a tenth of the slice thickness, else of the larger pixel
   *  spacing, else 0.01 mm. */
  double PositionTolerance(const vorn::DICOMDatasetAccessingImageFrameInfo *frame)
  {
    std::vector<double> numbers;
    // A thickness of 5 gives a tolerance of 0.5 mm. A missing, zero, negative or multiple value
    // falls through to the pixel spacing.
    if (vorn::ParseDICOMNumbers(frame->GetTagValueAsString(SliceThickness), numbers) && numbers.size() == 1 &&
        numbers[0] > 0 && std::isfinite(numbers[0]))
      return 0.1 * numbers[0];
    // The sum is finite only if neither value is infinite or NaN, so one test covers both.
    // Spacings of 0.5 and 0.7 give 0.07 mm.
    if (vorn::ParseDICOMNumbers(frame->GetTagValueAsString(PixelSpacing), numbers) && numbers.size() == 2 &&
        std::isfinite(numbers[0] + numbers[1]) && std::max(numbers[0], numbers[1]) > 0)
      return 0.1 * std::max(numbers[0], numbers[1]);
    return 0.01;
  }

  /** Series Number as a number (series without one last), then Series
   *  Instance UID, then the first file: outputs come in this order whatever
   *  the order the files were found in. */
  bool SeriesBefore(const vorn::DICOMDatasetAccessingImageFrameList &left,
                    const vorn::DICOMDatasetAccessingImageFrameList &right)
  {
    // The first frame speaks for its block, so blocks must not be empty. Comparing numbers puts
    // series 2 before series 10, which text order would not. The finite check also keeps NaN out,
    // which would break the ordering std::stable_sort requires.
    auto number = [](const vorn::DICOMDatasetAccessingImageFrameList &block) {
      std::vector<double> numbers;
      if (vorn::ParseDICOMNumbers(block.front()->GetTagValueAsString(SeriesNumber), numbers) && numbers.size() == 1 &&
          std::isfinite(numbers[0]))
        return numbers[0];
      return std::numeric_limits<double>::infinity();
    };
    const double l = number(left);
    const double r = number(right);
    // Two series without a number are both at infinity, compare equal here and go on to the UID.
    if (l != r)
      return l < r;
    const std::string lu = left.front()->GetTagValueAsString(SeriesInstanceUID);
    const std::string ru = right.front()->GetTagValueAsString(SeriesInstanceUID);
    if (lu != ru)
      return lu < ru;
    // Reached by blocks of one series that a sorter has split apart.
    return left.front()->GetFilenameIfAvailable() < right.front()->GetFilenameIfAvailable();
  }
} // namespace

vorn::DICOMITKSeriesGDCMReader::DICOMITKSeriesGDCMReader() : m_DefaultSorter(CreateDefaultSorter()) {}

// The smart pointers are copied, not what they point to, so the copy shares its sorters and tag
// cache with the original, while the lists and maps are its own.
vorn::DICOMITKSeriesGDCMReader::DICOMITKSeriesGDCMReader(const Self &other)
  : Superclass(other),
    m_Sorters(other.m_Sorters),
    m_DefaultSorter(other.m_DefaultSorter),
    m_TagCache(other.m_TagCache),
    m_AdditionalTagsOfInterest(other.m_AdditionalTagsOfInterest),
    m_TagLookupTableToPropertyFunctor(other.m_TagLookupTableToPropertyFunctor),
    m_Problems(other.m_Problems),
    m_UnreadableFiles(other.m_UnreadableFiles),
    m_ConflictingInstances(other.m_ConflictingInstances)
{
}

vorn::DICOMITKSeriesGDCMReader::~DICOMITKSeriesGDCMReader() = default;

std::vector<std::string> vorn::DICOMITKSeriesGDCMReader::GetClassHierarchy() const
{
  // The most derived name comes first, followed by the base classes' names.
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

  // Built from the last tie-breaker outwards, as in AcquisitionOrder, but without Instance Number,
  // which comes into play only when SplitIntoVolumes orders the frames within a slice position.
  DICOMSortCriterion::ConstPointer criterion = DICOMSortByTag::New(DICOMTag(0x0008, 0x0018)); // SOP Instance UID
  criterion = DICOMSortByTag::New(DICOMTag(0x0018, 0x1060), criterion);                        // Trigger Time
  criterion = DICOMSortByTag::New(DICOMTag(0x0008, 0x0032), criterion);                        // Acquisition Time
  criterion = DICOMSortByTag::New(DICOMTag(0x0020, 0x0012), criterion);                        // Acquisition Number
  // Position is compared first and the tag chain settles frames at the same place.
  // SplitIntoVolumes relies on this order along the slice normal.
  sorter->SetSortCriterion(SortByImagePositionPatient::New(criterion));
  return sorter;
}

void vorn::DICOMITKSeriesGDCMReader::AddSortingElement(DICOMTagBasedSorter *sorter, bool atFront)
{
  if (sorter == nullptr)
    return;
  // Position in the list matters: the first sorter gets all frames as one block, and later ones
  // only see the blocks left by those before them.
  if (atFront)
    m_Sorters.insert(m_Sorters.begin(), sorter);
  else
    m_Sorters.push_back(sorter);
  this->Modified();
}

std::vector<vorn::DICOMTagBasedSorter::ConstPointer> vorn::DICOMITKSeriesGDCMReader::EffectiveSorters() const
{
  // The default stands in only while the list is empty, so the first sorter added replaces it
  // instead of refining its result.
  if (m_Sorters.empty())
    return {m_DefaultSorter};
  return m_Sorters;
}

bool vorn::DICOMITKSeriesGDCMReader::CanHandleFile(const std::string &path)
{
  // CanRead() tests the stream that SetFileName() opens, so the two calls keep this order.
  gdcm::Reader reader;
  reader.SetFileName(path.c_str());
  return reader.CanRead();
}

std::vector<vorn::DICOMTag> vorn::DICOMITKSeriesGDCMReader::GetTagsOfInterest() const
{
  // What the volume split, the duplicate test and the series order read.
  std::set<DICOMTag> tags{ImagePositionPatient, ImageOrientationPatient, SeriesInstanceUID, SeriesNumber,
                          SOPInstanceUID, ImageType, AcquisitionNumber, AcquisitionTime, TriggerTime,
                          InstanceNumber, SliceThickness, PixelSpacing, StudyInstanceUID, SeriesDescription};
  for (const DICOMTagBasedSorter::ConstPointer &sorter : this->EffectiveSorters())
  {
    const std::vector<DICOMTag> sorterTags = sorter->GetTagsOfInterest();
    tags.insert(sorterTags.begin(), sorterTags.end());
  }
  for (const auto &entry : m_AdditionalTagsOfInterest)
    tags.insert(entry.first);
  // The set has merged tags named by several sources and sorted them, so operator== can compare
  // two readers' lists whatever order their tags were added in.
  return std::vector<DICOMTag>(tags.begin(), tags.end());
}

void vorn::DICOMITKSeriesGDCMReader::SetTagCache(DICOMTagCache *cache)
{
  m_TagCache = cache;
}

bool vorn::DICOMITKSeriesGDCMReader::operator==(const DICOMFileReader &other) const
{
  // The cast also lets a derived reader through; the comparison of class names then turns it down.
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

void vorn::DICOMITKSeriesGDCMReader::AddProblem(const std::string &problem)
{
  VORN_WARN << problem;
  m_Problems.push_back(problem);
}

void vorn::DICOMITKSeriesGDCMReader::AnalyzeInputFiles()
{
  // Results of an earlier analysis go first, so that running it again does not pile up outputs or
  // problems. The lists start from what the base class already found wrong with the input files.
  this->ClearOutputs();
  m_Problems = this->GetInputFileProblems();
  m_UnreadableFiles = this->GetDamagedInputFiles();
  m_ConflictingInstances.clear();

  // The files in name order, each once: nothing below depends on the order
  // in which a folder listing gave them.
  std::vector<std::string> files = this->GetInputFiles();
  // std::unique removes only neighbouring repeats, so the sort has to come first. A path listed
  // twice would otherwise be taken for a second file of its own instance.
  std::sort(files.begin(), files.end());
  files.erase(std::unique(files.begin(), files.end()), files.end());

  DICOMDCMTKTagScanner::Pointer scanner = DICOMDCMTKTagScanner::New();
  scanner->AddTags(this->GetTagsOfInterest());
  scanner->SetInputFiles(files);
  scanner->Scan();
  for (const std::string &skipped : scanner->GetSkippedFiles())
  {
    this->AddProblem("Skipping " + skipped + ": GDCM cannot parse it as a DICOM file");
    // back() is the line AddProblem has just appended, so both lists carry the same text.
    m_UnreadableFiles.emplace_back(skipped, m_Problems.back());
  }
  m_TagCache = scanner->GetScanCache();

  // One SOP instance is one image, however many copies of its file lie in
  // the folder: the first in name order is read.
  DICOMDatasetAccessingImageFrameList frames;
  std::map<std::string, std::string> fileOfInstance;
  for (const DICOMDatasetAccessingImageFrameInfo::Pointer &frame : m_TagCache->GetFrameInfoList())
  {
    // Frames without a UID cannot be matched with one another, so they are all kept.
    const std::string uid = frame->GetTagValueAsString(SOPInstanceUID);
    if (!uid.empty())
    {
      // emplace() leaves an existing entry alone, so later files are compared with the first one:
      // with a, b and c under one UID, b and c are both held against a. m_ConflictingInstances is
      // filled the same way and keeps the first differing file for each file read.
      const auto found = fileOfInstance.emplace(uid, frame->GetFilenameIfAvailable());
      if (!found.second)
      {
        // A second file of one instance with other contents is no copy:
        // which of the two is the image cannot be told.
        if (!SameContents(found.first->second, frame->GetFilenameIfAvailable()))
          m_ConflictingInstances.emplace(found.first->second, frame->GetFilenameIfAvailable());
        VORN_INFO << "Reading " << found.first->second << " once: " << frame->GetFilenameIfAvailable()
                  << " holds the same SOP Instance UID " << uid;
        // The later file is left out whether or not its contents match; a conflict is recorded in
        // m_ConflictingInstances, not in m_Problems.
        continue;
      }
    }
    frames.push_back(frame);
  }

  std::vector<DICOMDatasetAccessingImageFrameList> blocks;
  // Without frames there is no block at all, so the sorters are not called and the outputs end up
  // empty.
  if (!frames.empty())
    blocks.push_back(frames);
  // A later sorter can split a block further but cannot join two: if the first makes 2 blocks of
  // 60 frames, the second sorts each of them separately.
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
  // This comes after the last sorter, since SeriesBefore compares blocks by their first frames,
  // which sorting may change.
  std::stable_sort(blocks.begin(), blocks.end(), SeriesBefore);

  // The call is virtual, so a derived reader can form other outputs from the same sorted blocks.
  const std::vector<DICOMImageBlockDescriptor> outputs = this->Condense3DBlocks(blocks);
  this->SetNumberOfOutputs(outputs.size());
  for (std::size_t i = 0; i < outputs.size(); ++i)
    this->SetOutput(i, outputs[i]);
}

bool vorn::DICOMITKSeriesGDCMReader::SplitIntoVolumes(const DICOMDatasetAccessingImageFrameList &block,
                                                      std::vector<DICOMDatasetAccessingImageFrameList> &volumes,
                                                      std::string &problem)
{
  volumes.clear();
  if (block.empty())
    return true;

  // A mosaic file holds a whole volume.
  if (block.front()->GetTagValueAsString(ImageType).find("MOSAIC") != std::string::npos)
  {
    // Slice positions are ignored here, and the first frame's Image Type decides for the whole
    // block. The sort works on a copy because the block is const.
    DICOMDatasetAccessingImageFrameList ordered = block;
    SortByAcquisition(ordered);
    for (const DICOMDatasetAccessingImageFrameInfo::Pointer &frame : ordered)
      volumes.push_back({frame});
    return true;
  }

  // The block is ordered along the slice normal (frames without a usable
  // position last): neighbours closer than the tolerance to a position's
  // first frame share it.
  const double tolerance = PositionTolerance(block.front());
  // The three vectors run in parallel: index p gives a position's frames, the distance of its
  // first frame, and whether that distance is known.
  std::vector<DICOMDatasetAccessingImageFrameList> positions;
  std::vector<double> positionDistance;
  std::vector<bool> positionKnown;
  for (const DICOMDatasetAccessingImageFrameInfo::Pointer &frame : block)
  {
    double distance = 0;
    const bool known = SortByImagePositionPatient::GetSliceDistance(frame, distance);
    // The value positions.size() means that no position matched.
    std::size_t match = positions.size();
    // The search runs from the newest position back, because in an ordered block a match is most
    // likely there. The test decrements p after comparing, so the body sees size - 1 down to 0
    // without the unsigned index wrapping.
    for (std::size_t p = positions.size(); p-- > 0;)
    {
      // With a tolerance of 0.5, a frame at 0.4 joins the position begun at 0, but one at 0.8
      // starts a new one: the distance is taken from the first frame, so a row of small steps
      // cannot drift into one position. Frames without a known distance match only each other.
      if (positionKnown[p] == known && (!known || std::abs(distance - positionDistance[p]) < tolerance))
      {
        match = p;
        break;
      }
      // In a block ordered along the normal, the positions before this one lie further away still,
      // so the search can stop.
      if (known && positionKnown[p] && std::abs(distance - positionDistance[p]) > 2 * tolerance)
        break;
    }
    if (match == positions.size())
    {
      positions.emplace_back();
      positionDistance.push_back(distance);
      positionKnown.push_back(known);
    }
    positions[match].push_back(frame);
  }
  // Index v must mean the same repeat at each position when the volumes are put together, so all
  // positions get the same acquisition order, whatever order the sorter left.
  for (DICOMDatasetAccessingImageFrameList &position : positions)
    SortByAcquisition(position);

  // The block is not empty, so there is at least one position.
  std::size_t fewest = positions.front().size();
  std::size_t most = fewest;
  for (const DICOMDatasetAccessingImageFrameList &position : positions)
  {
    fewest = std::min(fewest, position.size());
    most = std::max(most, position.size());
  }
  // With 20 positions of 3 frames and one of 2, fewest is 2 and most is 3: it is unknown which
  // volume lacks its slice, so the whole block is refused.
  if (fewest != most)
  {
    // Name the short positions by their place along the slice normal and
    // their count against the others, with their first file.
    std::ostringstream text;
    text << "Cannot read the series of " << block.size() << " files starting with "
         << block.front()->GetFilenameIfAvailable() << ": its " << positions.size()
         << " slice positions repeat unevenly, so its files cannot be assigned to volumes:";
    // Counts all short positions, although only the first four are written out. With 7 of them the
    // text ends in "; and 3 positions more".
    std::size_t named = 0;
    for (std::size_t p = 0; p < positions.size(); ++p)
    {
      if (positions[p].size() == most)
        continue;
      if (named++ < 4)
      {
        text << (named > 1 ? ";" : "") << " slice position " << p + 1 << " of " << positions.size();
        if (positionKnown[p])
          text << " (" << positionDistance[p] << " mm along the slice normal)";
        text << " holds " << positions[p].size() << (positions[p].size() == 1 ? " file" : " files") << " (the first "
             << positions[p].front()->GetFilenameIfAvailable() << "), the fullest positions " << most;
      }
    }
    if (named > 4)
      text << "; and " << named - 4 << " positions more";
    problem = text.str();
    return false;
  }
  // Turns positions of repeats into volumes of slices: 60 files at 20 positions give 3 volumes of
  // 20 frames, each in the order of the positions.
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
    std::string problem;
    if (!SplitIntoVolumes(block, volumes, problem))
    {
      // Only this block is lost; the remaining ones still become outputs.
      this->AddProblem(problem);
      continue;
    }
    for (const DICOMDatasetAccessingImageFrameList &volume : volumes)
    {
      DICOMImageBlockDescriptor output;
      output.SetImageFrameList(ConvertToDICOMImageFrameList(volume));
      // Repeats become separate outputs, so each output holds a single time step.
      output.SetIntProperty("timesteps", 1);
      outputs.push_back(output);
    }
  }
  return outputs;
}

bool vorn::DICOMITKSeriesGDCMReader::LoadImages()
{
  bool all = true;
  // The call stands left of &&, so a false result does not keep the remaining outputs from being
  // tried. An exception does end the loop.
  for (std::size_t i = 0; i < this->GetNumberOfOutputs(); ++i)
    all = this->LoadVornImageForOutput(i) && all;
  return all;
}

bool vorn::DICOMITKSeriesGDCMReader::LoadVornImageForOutput(std::size_t index)
{
  // The descriptor is passed by reference, so an overriding loader can store its result in the
  // output itself.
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
  // Prints the sorters an analysis would use, so the default one is listed and marked when none
  // has been added.
  const std::vector<DICOMTagBasedSorter::ConstPointer> sorters = this->EffectiveSorters();
  os << "Sorting elements: " << sorters.size() << (m_Sorters.empty() ? " (default)" : "") << "\n";
  for (const DICOMTagBasedSorter::ConstPointer &sorter : sorters)
    sorter->PrintConfiguration(os);
  os << "Additional tags of interest: " << m_AdditionalTagsOfInterest.size() << "\n";
}
