// The DICOM work of the DWI library, installed as its DICOM codec when this
// library loads (vornDiffusionImageDicomCodec.h).

#include "vornDICOMDCMTKTagScanner.h"
#include "vornDICOMFileStructure.h"
#include "vornDICOMImageIO.h"
#include "vornDICOMITKSeriesGDCMReader.h"
#include "vornDicomFolderScan.h"
#include "vornDiffusionDICOMFileReader.h"
#include "vornDiffusionImageDicomCodec.h"
#include "vornException.h"
#include "vornImage.h"
#include "vornLog.h"
#include "vornStringProperty.h"

#include <itksys/SystemTools.hxx>

#include <algorithm>

namespace
{
  /** The DICOM candidates of the folder, and of its direct subfolders when
   *  recursive; each is also handed to addReadFile. */
  std::vector<std::string> GatherFiles(const std::string &folder,
                                       bool recursive,
                                       const std::function<void(const std::string &)> &addReadFile)
  {
    std::vector<vorn::DicomFolderScan::Probe> probes;
    const std::vector<std::string> files = vorn::DicomFolderScan::Gather(folder, recursive, "", &probes);
    for (const auto &probe : probes)
    {
      VORN_INFO << "ProbePath:   " << probe.name;
      VORN_INFO << "IsDirectory: " << probe.isDirectory << " StartsWith: " << probe.startsWith;
      if (probe.scanned)
        VORN_INFO << "In directory " << probe.path;
    }
    if (addReadFile)
      for (const std::string &file : files)
        addReadFile(file);
    return files;
  }

  std::vector<vorn::BaseData::Pointer> ReadSeries(const vorn::DiffusionImageDicomReadRequest &request)
  {
    using namespace vorn;
    const std::string folder = itksys::SystemTools::GetFilenamePath(request.path);
    const std::vector<std::string> files = GatherFiles(folder, request.loadRecursive, request.addReadFile);

    DiffusionDICOMFileReader::Pointer reader = DiffusionDICOMFileReader::New();
    reader->m_SplitMosaic = request.splitMosaic;
    reader->AddSortingElement(DICOMITKSeriesGDCMReader::CreateDefaultSorter(), false);
    reader->SetInputFiles(files);
    reader->m_ApplyRotationToGradients = request.applyRotationToGradients;

    reader->AnalyzeAndLoadImages();

    // The series that holds the file asked for comes first (a caller that
    // takes one image gets it), then the others in the reader's order.
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < reader->GetNumberOfOutputs(); ++i)
      order.push_back(i);
    const std::string asked = itksys::SystemTools::CollapseFullPath(request.path);
    auto holdsAsked = [&reader, &asked](std::size_t i) {
      for (const vorn::DICOMImageFrameInfo::Pointer &frame : reader->GetOutput(i).GetImageFrameList())
        if (itksys::SystemTools::CollapseFullPath(frame->Filename) == asked)
          return true;
      return false;
    };
    const auto firstOther = std::stable_partition(order.begin(), order.end(), holdsAsked);
    // The series asked for was refused: another series of the folder is no
    // stand-in for it.
    if (firstOther == order.begin() && !reader->GetProblems().empty())
    {
      std::string reasons;
      for (const std::string &problem : reader->GetProblems())
        reasons += "; " + problem;
      vornThrow() << "The DICOM diffusion series of " << request.path << " could not be loaded" << reasons;
    }

    std::vector<BaseData::Pointer> result;
    for (const std::size_t i : order)
    {
      Image::Pointer image = reader->GetOutput(i).GetVornImage();
      if (image.IsNull())
      {
        VORN_WARN << "Output " << i + 1 << " of the DICOM files in " << folder << " holds no image, skipping it.";
        continue;
      }
      image->SetProperty("name", StringProperty::New(reader->GetOutputName(i, folder)));
      for (const auto &[key, value] : reader->GetIdentityProperties(i))
        image->SetProperty(key, StringProperty::New(value));
      result.push_back(image.GetPointer());
    }
    // An empty result would reach callers as an anonymous out-of-range error.
    if (result.empty())
    {
      std::string reasons;
      for (const std::string &problem : reader->GetProblems())
        reasons += "; " + problem;
      vornThrow() << "No DICOM diffusion series could be loaded from the folder " << folder << " ("
                  << files.size() << " files found)" << reasons;
    }
    return result;
  }

  bool IsDiffusionDicomFile(const std::string &path)
  {
    using namespace vorn;
    // The DICOM library would end the process on a damaged file.
    std::string reason;
    if (!DICOMFileStructure::IsSound(path, reason))
      return false;

    const DICOMTag imageTypeTag(0x0008, 0x0008);
    const DICOMTag seriesDescriptionTag(0x0008, 0x103E);
    DICOMDCMTKTagScanner::Pointer scanner = DICOMDCMTKTagScanner::New();
    scanner->AddTag(imageTypeTag);
    scanner->AddTag(seriesDescriptionTag);
    scanner->SetInputFiles({path});
    scanner->Scan();
    const DICOMImageFrameList frames = ConvertToDICOMImageFrameList(scanner->GetFrameInfoList());
    if (frames.empty())
      return false;

    const DICOMTagCache::Pointer cache = scanner->GetScanCache();
    const std::string imageType = cache->GetTagValue(frames.front(), imageTypeTag);
    const std::string seriesDescription = cache->GetTagValue(frames.front(), seriesDescriptionTag);
    if (imageType.empty() || seriesDescription.empty())
      return false;
    if (imageType.find("DIFFUSION") == std::string::npos && seriesDescription.find("diff") == std::string::npos &&
        seriesDescription.find("DWI") == std::string::npos)
      return false;
    // A diffusion file whose image the DICOM library's preconditions refuse
    // is still the DWI reader's, which refuses it naming the rule.
    return DICOMImageIO::New()->CanReadFile(path.c_str());
  }
} // namespace

const vorn::DiffusionImageDicomCodec *vornDiffusionImageDicomCodec()
{
  static const vorn::DiffusionImageDicomCodec codec{&IsDiffusionDicomFile, &ReadSeries};
  return &codec;
}
