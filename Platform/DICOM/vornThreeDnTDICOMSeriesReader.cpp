/*
 * Turns sorted frame blocks into output descriptors, joining the volumes of a block into one
 * output. With grouping off the superclass does the work; otherwise each block is first split by
 * series if asked, then cut by SplitIntoVolumes, and its volumes are laid end to end.
 */
#include "vornThreeDnTDICOMSeriesReader.h"

#include <ostream>

vorn::ThreeDnTDICOMSeriesReader::ThreeDnTDICOMSeriesReader() = default;

vorn::ThreeDnTDICOMSeriesReader::ThreeDnTDICOMSeriesReader(const Self &other)
  : Superclass(other),
    m_Group3DandT(other.m_Group3DandT),
    m_OnlyCondenseSameSeries(other.m_OnlyCondenseSameSeries)
{
}

vorn::ThreeDnTDICOMSeriesReader::~ThreeDnTDICOMSeriesReader() = default;

std::vector<vorn::DICOMImageBlockDescriptor> vorn::ThreeDnTDICOMSeriesReader::Condense3DBlocks(
  const std::vector<DICOMDatasetAccessingImageFrameList> &sortedBlocks)
{
  if (!m_Group3DandT)
    return Superclass::Condense3DBlocks(sortedBlocks);

  std::vector<DICOMDatasetAccessingImageFrameList> blocks;
  for (const DICOMDatasetAccessingImageFrameList &block : sortedBlocks)
  {
    if (!m_OnlyCondenseSameSeries)
    {
      blocks.push_back(block);
      continue;
    }
    // The map is new for each sorted block, so frames of one series in two sorted blocks stay in
    // separate lists.
    std::map<std::string, std::size_t> blockOfSeries;
    for (const DICOMDatasetAccessingImageFrameInfo::Pointer &frame : block)
    {
      // emplace keeps an existing entry, so blocks.size() is stored just for a series' first
      // frame, as the index of the list appended next. With 2 lists present, frames of series A,
      // B, A go to lists 2, 3, 2.
      const auto found = blockOfSeries.emplace(frame->GetTagValueAsString(DICOMTag(0x0020, 0x000E)), blocks.size());
      if (found.second)
        blocks.emplace_back();
      blocks[found.first->second].push_back(frame);
    }
  }

  std::vector<DICOMImageBlockDescriptor> outputs;
  for (const DICOMDatasetAccessingImageFrameList &block : blocks)
  {
    std::vector<DICOMDatasetAccessingImageFrameList> volumes;
    std::string problem;
    if (!SplitIntoVolumes(block, volumes, problem))
    {
      // A block that cannot be split gives a recorded problem and no output; the remaining blocks
      // still go through.
      this->AddProblem(problem);
      continue;
    }
    if (volumes.empty())
      continue;
    DICOMDatasetAccessingImageFrameList frames;
    for (const DICOMDatasetAccessingImageFrameList &volume : volumes)
      frames.insert(frames.end(), volume.begin(), volume.end());
    DICOMImageBlockDescriptor output;
    output.SetImageFrameList(ConvertToDICOMImageFrameList(frames));
    output.SetIntProperty("timesteps", static_cast<int>(volumes.size()));
    outputs.push_back(output);
  }
  return outputs;
}

void vorn::ThreeDnTDICOMSeriesReader::InternalPrintConfiguration(std::ostream &os) const
{
  Superclass::InternalPrintConfiguration(os);
  os << "Group 3D+t: " << m_Group3DandT << "\nOnly condense same series: " << m_OnlyCondenseSameSeries << "\n";
}
