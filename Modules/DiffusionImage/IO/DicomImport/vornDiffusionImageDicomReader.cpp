/*
 * Loads the diffusion series found in the folder of the chosen file and returns one named image
 * for each usable output. DoRead passes straight to InternalRead, which takes the options, gathers
 * the files, lets a DiffusionDICOMFileReader analyse and load them, and then copies names and
 * identifiers onto the images as properties. The chosen path serves to find the folder and to name
 * the file in errors; it does not select a series. Exceptions raised while reading leave through
 * one handler that knows the path.
 */
#include "vornDiffusionImageDicomReader.h"

#include "vornDICOMITKSeriesGDCMReader.h"
#include "vornDiffusionDICOMFileReader.h"
#include "vornDiffusionImageMimeTypes.h"
#include "vornDiffusionImageReaderErrors.h"
#include "vornException.h"
#include "vornLocaleSwitch.h"
#include "vornLog.h"
#include "vornStringProperty.h"

#include <gdcmDirectory.h>
#include <itksys/Directory.hxx>
#include <itksys/SystemTools.hxx>

namespace
{
  // These strings are the keys both for the defaults set in the constructor and for the lookups in
  // InternalRead, so the two places must share them.
  const char *const ApplyRotationOption = "Apply image rotation to gradients";
  const char *const LoadRecursiveOption = "Load recursive";
  const char *const SplitMosaicOption = "Split mosaic";

  /** The files directly in the folder, none when it cannot be listed. */
  std::vector<std::string> FilesIn(const std::string &folder)
  {
    // The false argument keeps GDCM from descending into subfolders; GatherFiles adds those
    // itself, one level deep.
    gdcm::Directory directory;
    if (directory.Load(folder, false) == 0)
      return {};
    return directory.GetFilenames();
  }

  /** Entry i of the list, "-" style values included; false when there is none. */
  bool Entry(const std::vector<std::string> &list, std::size_t i, std::string &value)
  {
    // A list may be shorter than the number of outputs; the caller then leaves the property unset.
    if (i >= list.size())
      return false;
    value = list[i];
    return true;
  }
} // namespace

vorn::DiffusionImageDicomReader::DiffusionImageDicomReader()
  : AbstractFileReader(DiffusionImageMimeTypes::DWI_DICOM_MIMETYPE(),
                       DiffusionImageMimeTypes::DWI_DICOM_MIMETYPE_DESCRIPTION())
{
  // The defaults are in place before the service is registered.
  Options defaults;
  defaults[ApplyRotationOption] = us::Any(true);
  defaults[LoadRecursiveOption] = us::Any(false);
  defaults[SplitMosaicOption] = us::Any(true);
  SetDefaultOptions(defaults);
  m_ServiceRegistration = RegisterService();
}

// Copies the base part only; unlike the default constructor it sets no defaults and registers no
// service.
vorn::DiffusionImageDicomReader::DiffusionImageDicomReader(const DiffusionImageDicomReader &other)
  : AbstractFileReader(other)
{
}

vorn::DiffusionImageDicomReader::~DiffusionImageDicomReader() = default;

vorn::DiffusionImageDicomReader *vorn::DiffusionImageDicomReader::Clone() const
{
  return new DiffusionImageDicomReader(*this);
}

std::vector<vorn::BaseData::Pointer> vorn::DiffusionImageDicomReader::DoRead()
{
  return InternalRead();
}

std::vector<std::string> vorn::DiffusionImageDicomReader::GatherFiles(const std::string &folder, bool recursive)
{
  // The folder's own files come first, followed by those of each subfolder in listing order.
  std::vector<std::string> files = FilesIn(folder);
  if (recursive)
  {
    // The folder and its direct subfolders; never "." or "..", which would
    // bring in the series of the parent folder.
    itksys::Directory listing;
    // When the listing fails, the files found so far are still returned.
    if (listing.Load(folder))
    {
      for (unsigned long e = 0; e < listing.GetNumberOfFiles(); ++e)
      {
        const std::string name = listing.GetFile(e);
        if (name == "." || name == "..")
          continue;
        const std::string probePath =
          itksys::SystemTools::ConvertToOutputPath(std::string(listing.GetPath()) + "/" + name);
        const bool isDirectory = itksys::SystemTools::FileIsDirectory(probePath);
        VORN_INFO << "ProbePath:   " << name;
        VORN_INFO << "IsDirectory: " << isDirectory << " StartsWith: " << 1;
        if (!isDirectory)
          continue;
        const std::vector<std::string> found = FilesIn(probePath);
        VORN_INFO << "In directory " << probePath;
        files.insert(files.end(), found.begin(), found.end());
      }
    }
  }
  // Every gathered file is reported as read, before it is known whether it belongs to a series
  // that loads.
  for (const std::string &file : files)
    AddReadFile(file);
  return files;
}

std::vector<vorn::BaseData::Pointer> vorn::DiffusionImageDicomReader::InternalRead()
{
  const std::string path = GetInputLocation();
  if (path.empty())
    DiffusionImageReaderErrors::ThrowEmptyFileName();

  std::vector<BaseData::Pointer> result;
  // Holds the "C" locale until the function is left, so numbers in header text are parsed with a
  // decimal point.
  LocaleSwitch localeSwitch("C");
  try
  {
    // Read inside the try block, since any_cast throws when an option holds another type than
    // bool.
    Options options = GetOptions();
    const bool recursive = us::any_cast<bool>(options[LoadRecursiveOption]);
    const bool splitMosaic = us::any_cast<bool>(options[SplitMosaicOption]);
    // For /data/dwi/0001.dcm this is /data/dwi, and all files there are candidates.
    const std::string folder = itksys::SystemTools::GetFilenamePath(path);

    const std::vector<std::string> files = GatherFiles(folder, recursive);

    DiffusionDICOMFileReader::Pointer reader = DiffusionDICOMFileReader::New();
    // The mosaic and rotation switches, the sorter and the file list must all be set before
    // AnalyzeAndLoadImages, which does the work with them.
    reader->m_SplitMosaic = splitMosaic;
    reader->AddSortingElement(DICOMITKSeriesGDCMReader::CreateDefaultSorter(), false);
    reader->SetInputFiles(files);
    reader->m_ApplyRotationToGradients = us::any_cast<bool>(options[ApplyRotationOption]);

    reader->AnalyzeAndLoadImages();

    for (std::size_t i = 0; i < reader->GetNumberOfOutputs(); ++i)
    {
      // Skipped outputs make the result shorter than the output list, so i, not the position in
      // result, must index the reader's lists below.
      Image::Pointer image = reader->GetOutput(i).GetVornImage();
      if (image.IsNull())
      {
        VORN_WARN << "Output " << i + 1 << " of the DICOM files in " << folder << " holds no image, skipping it.";
        continue;
      }
      // The name falls back from series description to study description to folder, with "-"
      // standing for an absent text: "-" and "Brain" give "Brain", "-" and "-" give the folder.
      // Both lists need an entry for the output, as at throws otherwise.
      std::string name = reader->m_SeriesDescriptions.at(i);
      if (name == "-")
        name = reader->m_StudyDescriptions.at(i);
      if (name == "-")
        name = folder;
      image->SetProperty("name", StringProperty::New(name));

      const std::pair<const char *, std::vector<std::string>> identifiers[] = {
        {"DICOM.patient_id", reader->patient_ids()},
        {"DICOM.patient_name", reader->patient_names()},
        {"DICOM.study_instance_uid", reader->study_instance_uids()},
        {"DICOM.series_instance_uid", reader->series_instance_uids()},
        {"DICOM.sop_instance_uid", reader->sop_instance_uids()},
        {"DICOM.frame_of_reference_uid", reader->frame_of_reference_uids()}};
      // Values go onto the image as they stand, "-" included.
      for (const auto &identifier : identifiers)
      {
        std::string value;
        if (Entry(identifier.second, i, value))
          image->SetProperty(identifier.first, StringProperty::New(value));
      }
      result.push_back(image.GetPointer());
    }
    // An empty result would reach callers as an anonymous out-of-range error.
    if (result.empty())
      vornThrow() << "No DICOM diffusion series could be loaded from the folder " << folder << " ("
                  << files.size() << " files found)";
  }
  catch (...)
  {
    // Must be called from within the catch block, where the exception being handled is still
    // current.
    DiffusionImageReaderErrors::RethrowCurrent(path);
  }
  return result;
}
