// Turns a folder of diffusion DICOM files into one DWI file; with a prefix,
// every sub-folder whose name starts with it is read as one DWI and all are
// merged into one.
#include "vornCommandLineParser.h"
#include "vornDiffusionDICOMFileReader.h"
#include "vornDiffusionImageNiftiWriter.h"
#include "vornDiffusionPropertyHelper.h"
#include "vornDwiVolumeSource.h"
#include "vornGrabItkImageMemory.h"
#include "vornGuardedRun.h"
#include "vornIOUtil.h"
#include "vornImage.h"
#include "vornLog.h"

#include <itkMergeDiffusionImagesFilter.h>
#include <itksys/Directory.hxx>
#include <itksys/SystemTools.hxx>

#include <algorithm>
#include <initializer_list>
#include <iostream>
#include <sstream>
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
      // A pipe or device among the files is left out, named, by the DICOM
      // reader, which never opens it.
      if (itksys::SystemTools::FileIsDirectory(Join(folder, name)))
        continue;
      files.push_back(Join(folder, name));
      VORN_INFO << name;
    }
    InputFileList() = files;
    VORN_INFO << "[]";
  }

  /** Names each file or series the reader left out on standard error, one
   *  line each, so that they are seen whatever the log shows. */
  void ReportProblems(const vorn::DiffusionDICOMFileReader &reader)
  {
    for (const std::string &problem : reader.GetProblems())
      std::cerr << problem << std::endl;
  }

  /** Writes the DWI to the output file, its voxels from `volumes` where
   *  given (DiffusionImageNiftiWriter::SetVolumeSource). */
  void SaveResult(const vorn::Image *image, const std::string &outputFile, vorn::DwiVolumeSource *volumes = nullptr)
  {
    try
    {
      if (volumes == nullptr)
        vorn::IOUtil::Save(image, outputFile, false);
      else
        vorn::IOUtil::Save(image, outputFile, [volumes](vorn::AbstractFileWriter &writer) {
          auto *nifti = dynamic_cast<vorn::DiffusionImageNiftiWriter *>(&writer);
          if (nifti == nullptr)
            throw std::logic_error("the volumes read one at a time are written by the NIfTI DWI writer only");
          nifti->SetVolumeSource(volumes);
        });
    }
    catch (const itk::ExceptionObject &e)
    {
      throw std::runtime_error("Failed to write out the output file " + outputFile + ": " + vorn::FailureText(e));
    }
  }

  /** Whether the output's file name ends in one of the extensions (in any case) after a stem. */
  bool HasExtension(const std::string &output, std::initializer_list<const char *> extensions)
  {
    const std::string name = itksys::SystemTools::LowerCase(itksys::SystemTools::GetFilenameName(output));
    for (const std::string extension : extensions)
      if (name.size() > extension.size() &&
          name.compare(name.size() - extension.size(), extension.size(), extension) == 0)
        return true;
    return false;
  }

  /** Whether the output is a NIfTI file, which is written volume by volume:
   *  the DICOM volumes can go there as they are read. */
  bool WrittenVolumeByVolume(const std::string &output)
  {
    return HasExtension(output, {".nii", ".nii.gz"});
  }

  /** The DWI the diffusion DICOM reader makes of the files. Of several
   *  series the original ones (not derived: trace, ADC, FA maps) come first,
   *  then the one with the most volumes, then the lowest series number; one
   *  line says which was taken and lists the others. Throws, naming the
   *  folder and every reason, when none can be read.
   *  With `streamTo`, a folder of one series is written there as it is read
   *  (DiffusionDICOMFileReader::LoadOutputInto), so that no DWI is held in
   *  memory; null is returned then. */
  bool SubfolderHoldsFiles(const std::string &folder);

  vorn::Image::Pointer ReadInDICOMFiles(const std::vector<std::string> &files,
                                        const std::string &folder,
                                        bool hintPrefix = false,
                                        const std::string *streamTo = nullptr)
  {
    auto reader = vorn::DiffusionDICOMFileReader::New();
    reader->SetInputFiles(files);
    reader->AnalyzeInputFilesLogged();
    if (streamTo != nullptr && reader->GetNumberOfOutputs() == 1)
    {
      // The others left out are named after the series is written, as
      // below; before a failure to write too.
      bool written = false;
      try
      {
        written = reader->LoadOutputInto(0, [&](const vorn::Image *dwi, vorn::DwiVolumeSource *volumes) {
          SaveResult(dwi, *streamTo, volumes);
        });
      }
      catch (...)
      {
        ReportProblems(*reader);
        throw;
      }
      if (written)
      {
        ReportProblems(*reader);
        return nullptr;
      }
    }
    else
      reader->LoadImages();

    std::vector<std::size_t> loaded;
    for (std::size_t i = 0; i < reader->GetNumberOfOutputs(); ++i)
      if (reader->GetOutput(i).GetVornImage().IsNotNull())
        loaded.push_back(i);
    // Beside a series that is written the others left out are named one by
    // one; when none is left, the one line below gives every reason.
    if (!loaded.empty())
      ReportProblems(*reader);
    if (loaded.empty())
    {
      std::string reasons;
      for (const std::string &problem : reader->GetProblems())
        reasons += (reasons.empty() ? ": " : "; ") + problem;
      if (files.empty())
        reasons = ": it holds no file";
      // The DICOM files may lie one level down, where only -p looks.
      if (hintPrefix && reader->GetNumberOfOutputs() == 0 && SubfolderHoldsFiles(folder))
        reasons += (reasons.empty() ? ": " : "; ") +
                   std::string("its sub-folders hold files: give -p <prefix> to read the sub-folders whose names "
                               "start with it");
      throw std::runtime_error("No DICOM diffusion series could be read from " + folder + reasons);
    }

    auto volumes = [&reader](std::size_t i) {
      return reader->GetOutput(i).GetVornImage()->GetPixelType().GetNumberOfComponents();
    };
    // Stable: equal candidates keep the reader's order, by series number.
    std::stable_sort(loaded.begin(), loaded.end(), [&](std::size_t a, std::size_t b) {
      if (reader->IsDerivedOutput(a) != reader->IsDerivedOutput(b))
        return !reader->IsDerivedOutput(a);
      return volumes(a) > volumes(b);
    });
    const std::size_t chosen = loaded.front();
    if (loaded.size() > 1)
    {
      std::ostringstream line;
      line << "Writing " << reader->DescribeOutput(chosen) << " with " << volumes(chosen) << " volumes; not written:";
      for (std::size_t k = 1; k < loaded.size(); ++k)
        line << (k > 1 ? "," : "") << " " << reader->DescribeOutput(loaded[k]) << " with " << volumes(loaded[k])
             << " volumes" << (reader->IsDerivedOutput(loaded[k]) ? " (derived)" : "");
      VORN_WARN << line.str();
      std::cerr << line.str() << std::endl;
    }
    return reader->GetOutput(chosen).GetVornImage();
  }

  /** Whether the folder holds a sub-folder with files the DICOM reader may read. */
  bool SubfolderHoldsFiles(const std::string &folder)
  {
    itksys::Directory listing;
    if (!listing.Load(folder))
      return false;
    for (unsigned long e = 0; e < listing.GetNumberOfFiles(); ++e)
    {
      const std::string name = listing.GetFile(e);
      if (name == "." || name == ".." || !itksys::SystemTools::FileIsDirectory(Join(folder, name)))
        continue;
      itksys::Directory inner;
      if (!inner.Load(Join(folder, name)))
        continue;
      for (unsigned long f = 0; f < inner.GetNumberOfFiles(); ++f)
        if (!itksys::SystemTools::FileIsDirectory(Join(Join(folder, name), inner.GetFile(f))))
          return true;
    }
    return false;
  }

  /** Refuses, before any work, an output whose format cannot hold a DWI's gradients. */
  void RequireDwiOutputFormat(const std::string &output)
  {
    if (HasExtension(output, {".dwi", ".hdwi", ".nrrd", ".nii", ".nii.gz"}))
      return;
    throw std::invalid_argument("Cannot write the DWI to " + output +
                                ": that format cannot hold its gradients; use NRRD (.dwi, .nrrd) or NIfTI (.nii, "
                                ".nii.gz, with FSL .bvals/.bvecs files)");
  }

  /** Refuses an input folder that is missing or not a folder. */
  void RequireFolder(const std::string &folder)
  {
    if (!itksys::SystemTools::FileExists(folder))
      throw std::invalid_argument("Input folder " + folder + " does not exist");
    if (!itksys::SystemTools::FileIsDirectory(folder))
      throw std::invalid_argument("Input " + folder + " is not a folder; give the folder that holds the DICOM files");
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
        images.push_back(ReadInDICOMFiles(InputFileList(), folder));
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
    RequireFolder(inputFolder);
    if (!dryRun)
      RequireDwiOutputFormat(outputFile);
    vorn::Image::Pointer result;
    if (!prefixMode)
    {
      SetInputFileNames(inputFolder);
      VORN_INFO << "Got " << InputFileList().size() << " input files.";
      if (dryRun)
        return EXIT_SUCCESS;
      result = ReadInDICOMFiles(InputFileList(), inputFolder, true,
                                WrittenVolumeByVolume(outputFile) ? &outputFile : nullptr);
      if (result.IsNull())
        return EXIT_SUCCESS;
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

    SaveResult(result, outputFile);
    return EXIT_SUCCESS;
  });
}
