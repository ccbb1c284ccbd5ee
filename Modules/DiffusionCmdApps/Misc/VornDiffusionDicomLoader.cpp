// Turns a folder of diffusion DICOM files into one DWI file; with a prefix,
// every sub-folder whose name starts with it is read as one DWI and all are
// merged into one.
#include "vornCommandLineParser.h"
#include "vornDiffusionDICOMFileReader.h"
#include "vornDiffusionPropertyHelper.h"
#include "vornGrabItkImageMemory.h"
#include "vornGuardedRun.h"
#include "vornIOUtil.h"
#include "vornImage.h"
#include "vornLog.h"

#include <itkMergeDiffusionImagesFilter.h>
#include <itksys/Directory.hxx>
#include <itksys/SystemTools.hxx>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
  /** The files of the folder last listed by SetInputFileNames. */
  std::vector<std::string> &InputFileList()
  {
    static std::vector<std::string> files;
    return files;
  }

  /** folder + "/" + name, without doubling a separator the folder ends with. */
  std::string Join(const std::string &folder, const std::string &name)
  {
    if (!folder.empty() && folder.back() == '/')
      return folder + name;
    return folder + "/" + name;
  }

  /** Replaces InputFileList by the files directly in the folder. */
  void SetInputFileNames(const std::string &folder)
  {
    std::vector<std::string> files;
    itksys::Directory listing;
    listing.Load(folder);
    for (unsigned long e = 0; e < listing.GetNumberOfFiles(); ++e)
    {
      const std::string name = listing.GetFile(e);
      if (itksys::SystemTools::FileIsDirectory(Join(folder, name)))
        continue;
      files.push_back(Join(folder, name));
      VORN_INFO << name;
    }
    InputFileList() = files;
    VORN_INFO << "[]";
  }

  /** The DWI the diffusion DICOM reader makes of the files: that of its first
   *  output. Throws when it has none. */
  vorn::Image::Pointer ReadInDICOMFiles(const std::vector<std::string> &files)
  {
    const std::string where =
      files.empty() ? std::string("an empty folder") : itksys::SystemTools::GetFilenamePath(files.front());
    auto reader = vorn::DiffusionDICOMFileReader::New();
    reader->SetInputFiles(files);
    reader->AnalyzeAndLoadImages();

    if (reader->GetNumberOfOutputs() == 0)
      throw std::runtime_error("No DICOM diffusion series could be read from " + where);
    if (reader->GetNumberOfOutputs() > 1)
      VORN_WARN << where << " holds " << reader->GetNumberOfOutputs()
                << " diffusion series; only the first is used, " << reader->GetNumberOfOutputs() - 1
                << " skipped";
    vorn::Image::Pointer image = reader->GetOutput(0).GetVornImage();
    if (image.IsNull())
      throw std::runtime_error("The DICOM diffusion series of " + where + " could not be loaded");
    return image;
  }

  /** Appends one DWI per sub-folder of the root whose name starts with the
   *  prefix, in name order so that the merge order does not depend on the
   *  file system. A dry run lists the sub-folders and their files only. */
  void SearchForInputInSubdirs(const std::string &rootFolder,
                               const std::string &prefix,
                               std::vector<vorn::Image::Pointer> &images,
                               bool dryRun = false)
  {
    itksys::Directory listing;
    listing.Load(rootFolder);
    VORN_INFO << "Prefix = " << prefix;
    std::vector<std::string> folders;
    for (unsigned long e = 0; e < listing.GetNumberOfFiles(); ++e)
    {
      const std::string name = listing.GetFile(e);
      // "." and ".." start with "." but are the root itself and its parent.
      if (name == "." || name == "..")
        continue;
      const std::string probePath = Join(rootFolder, name);
      VORN_INFO << "ProbePath:   " << name << "\nescaped to " << itksys::SystemTools::ConvertToOutputPath(probePath);
      const bool isDirectory = itksys::SystemTools::FileIsDirectory(probePath);
      const bool startsWith = itksys::SystemTools::StringStartsWith(name, prefix.c_str());
      VORN_INFO << " IsDirectory: " << isDirectory << " StartsWith: " << startsWith;
      if (isDirectory && startsWith)
        folders.push_back(probePath);
    }
    std::sort(folders.begin(), folders.end());
    for (const std::string &folder : folders)
    {
      VORN_INFO << folder;
      SetInputFileNames(folder);
      VORN_INFO << "[]";
      if (!dryRun)
        images.push_back(ReadInDICOMFiles(InputFileList()));
    }
    VORN_INFO << "[]";
  }

  /** One DWI of the volumes of all, in list order, weighted to the largest
   *  reference b-value, with an identity measurement frame. */
  vorn::Image::Pointer Merge(const std::vector<vorn::Image::Pointer> &images)
  {
    using MergeFilterType = itk::MergeDiffusionImagesFilter<short>;
    MergeFilterType::DwiList volumes;
    MergeFilterType::GradientListType gradients;
    std::vector<double> bValues;
    for (const vorn::Image::Pointer &image : images)
    {
      volumes.push_back(vorn::DiffusionPropertyHelper::GetItkVectorImage(image));
      gradients.push_back(vorn::DiffusionPropertyHelper::GetGradientContainer(image));
      bValues.push_back(vorn::DiffusionPropertyHelper::GetReferenceBValue(image));
    }
    auto filter = MergeFilterType::New();
    filter->SetInputImages(volumes);
    filter->SetInputGradientContainers(gradients);
    filter->SetInputBValues(bValues);
    filter->Update();

    vorn::Image::Pointer merged = vorn::GrabItkImageMemory(filter->GetOutput(), nullptr, nullptr, false);
    vorn::DiffusionPropertyHelper::SetGradientContainer(merged, filter->GetOutputGradientContainer().GetPointer());
    vorn::DiffusionPropertyHelper::SetReferenceBValue(merged, static_cast<float>(filter->GetReferenceBValue()));
    vorn::DiffusionPropertyHelper::MeasurementFrameType identity;
    identity.set_identity();
    vorn::DiffusionPropertyHelper::SetMeasurementFrame(merged, identity);
    vorn::DiffusionPropertyHelper::InitializeImage(merged);
    return merged;
  }
} // namespace

int main(int argc, char *argv[])
{
  vornCommandLineParser parser;
  parser.setArgumentPrefix("--", "-");
  parser.setTitle("Diffusion Dicom Loader");
  parser.setCategory("Preprocessing Tools");
  parser.setDescription("Loads Diffusion Dicom files.");
  parser.setContributor("ZOL");

  parser.addArgument("", "i", vornCommandLineParser::String, "Input Directory",
                     "input directory containing dicom files", us::Any(), false, false, false,
                     vornCommandLineParser::Input);
  parser.addArgument("", "o", vornCommandLineParser::String, "Output File Name", "output file", us::Any(), false,
                     false, false, vornCommandLineParser::Output);
  parser.addArgument("dwprefix", "p", vornCommandLineParser::String, "Recursive Scan Prefix",
                     "prefix for subfolders search rootdir is specified by the 'inputdir' argument value", us::Any(),
                     true, false, false, vornCommandLineParser::None);
  parser.addArgument("dryrun", "s", vornCommandLineParser::Bool, "Dry run",
                     "do not read, only look for input files ", us::Any(), true, false, false,
                     vornCommandLineParser::None);

  auto parsed = parser.parseArguments(argc, argv, nullptr);
  if (parsed.empty())
    return parser.exitCode();

  const std::string inputFolder = us::any_cast<std::string>(parsed["i"]);
  VORN_INFO << "Loading data from directory: " << inputFolder;

  std::string prefix;
  if (parsed.count("dwprefix"))
    prefix = us::any_cast<std::string>(parsed["dwprefix"]);
  const bool prefixMode = !prefix.empty();
  if (prefixMode)
    VORN_INFO << "Prefix specified, will search for subdirs in the input directory!";

  const std::string outputFile = us::any_cast<std::string>(parsed["o"]);
  const bool dryRun = parsed.count("dryrun") > 0;

  return vorn::GuardedRun([&]() -> int {
    vorn::Image::Pointer result;
    if (!prefixMode)
    {
      SetInputFileNames(inputFolder);
      VORN_INFO << "Got " << InputFileList().size() << " input files.";
      if (dryRun)
        return EXIT_SUCCESS;
      result = ReadInDICOMFiles(InputFileList());
    }
    else
    {
      std::vector<vorn::Image::Pointer> images;
      SearchForInputInSubdirs(inputFolder, prefix, images, dryRun);
      if (dryRun)
        return EXIT_SUCCESS;
      if (images.empty())
        throw std::runtime_error("No sub-folder of " + inputFolder + " starts with \"" + prefix +
                                 "\"; nothing was written.");
      result = images.size() == 1 ? images.front() : Merge(images);
      VORN_INFO << " [OutputFile] " << outputFile;
    }

    try
    {
      vorn::IOUtil::Save(result, outputFile, false);
    }
    catch (const itk::ExceptionObject &e)
    {
      throw std::runtime_error("Failed to write out the output file " + outputFile + ": " + vorn::FailureText(e));
    }
    return EXIT_SUCCESS;
  });
}
