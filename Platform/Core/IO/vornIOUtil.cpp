/*
 * Loads and saves data objects by choosing among the readers and writers held in the module
 * context's service registry. Both directions work on a clone of the chosen service. Loading
 * gathers candidates in mime type order, lets an optional functor alter them, then reads with the
 * selected one. The save overloads check their arguments, settle the list of mime types and meet
 * in one helper, which compares writer confidences and runs the winner. Failures surface as
 * exceptions that name the path, and for a chosen reader or writer its description and mime type
 * too. The rest answers which file types suit an object, tests for irregular files and makes
 * temporary folders.
 */
#include "vornIOUtil.h"

#include "usGetModuleContext.h"
#include "usModuleContext.h"
#include "vornAbstractFileReader.h"
#include "vornAbstractFileWriter.h"
#include "vornException.h"
#include "vornIOMessage.h"
#include "vornLog.h"
#include "vornMimeTypeProvider.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <system_error>

#include <sys/stat.h>

namespace
{
  // The reason of a failure without ITK's location prefix.
  std::string Reason(const std::exception &e) { return vorn::IOReason(e); }

  std::string Quoted(const vorn::AbstractFileIO &io)
  {
    return "\"" + io.GetDescription() + "\" (" + io.GetMimeType()->GetName() + ")";
  }

  // Must run before SaveWith, which uses data without a test of its own. Null is tested first
  // because the message for an empty path asks data for its class name.
  void CheckSaveArguments(const vorn::BaseData *data, const std::string &path)
  {
    if (data == nullptr)
      vornThrow() << "Cannot save a null object to \"" << path << "\"";
    if (path.empty())
      vornThrow() << "Cannot save " << data->GetNameOfClass() << ": no path given";
  }

  /** Hands each registered writer that takes the data's class (and, unless
   *  mimeTypeName is empty, writes that mime type) to visit, as a fresh clone
   *  with the data as its input, with its confidence. */
  void ForEachWriter(const vorn::BaseData *data,
                     const std::string &mimeTypeName,
                     const std::function<void(std::unique_ptr<vorn::AbstractFileWriter> &, int)> &visit)
  {
    us::ModuleContext *context = us::GetModuleContext();
    // The order of these references decides ties later: SaveWith keeps the first of equally
    // confident writers, and GetWriterFileTypes lists equals in this order.
    const auto references = context->GetServiceReferences<vorn::AbstractFileWriter>();
    const std::vector<std::string> hierarchy = data->GetClassHierarchy();
    for (const auto &reference : references)
    {
      const vorn::AbstractFileWriter *registered = context->GetService(reference);
      // An empty mimeTypeName switches the name test off. The class test accepts a writer made for
      // a base class of the data, since the hierarchy is searched for the writer's declared type.
      if (registered == nullptr || (!mimeTypeName.empty() && registered->GetMimeType()->GetName() != mimeTypeName) ||
          std::find(hierarchy.begin(), hierarchy.end(), registered->GetBaseDataType()) == hierarchy.end())
        continue;
      // Input goes to a clone, so the registered writer, shared by all callers, keeps no pointer
      // to this data.
      std::unique_ptr<vorn::AbstractFileWriter> writer(registered->Clone());
      writer->SetInput(data);
      // Asked only after SetInput, so the answer can depend on this object and not just on its
      // class.
      const int confidence = writer->GetConfidenceLevel();
      // The visitor may move the clone out to keep it; otherwise the clone is destroyed at the end
      // of this pass.
      visit(writer, confidence);
    }
  }

  // Picks among the writers of the mime types, in their order, and writes.
  void SaveWith(const vorn::BaseData *data,
                const std::vector<vorn::MimeType> &mimeTypes,
                const std::string &path,
                bool setPathProperty,
                const std::function<void(vorn::AbstractFileWriter &)> &prepare = nullptr)
  {
    std::unique_ptr<vorn::AbstractFileWriter> best;
    // Starting at Unsupported, together with the strict comparison below, means a writer that
    // reports Unsupported is never chosen.
    int bestConfidence = vorn::AbstractFileIO::Unsupported;
    for (const vorn::MimeType &mimeType : mimeTypes)
      ForEachWriter(data,
                    mimeType.GetName(),
                    [&](std::unique_ptr<vorn::AbstractFileWriter> &writer, int confidence)
                    {
                      // Strictly higher: on a tie the earlier mime type and writer stay.
                      if (confidence > bestConfidence)
                      {
                        // Taking ownership here destroys the earlier favourite. With confidences
                        // one, two and two above Unsupported, the second writer replaces the first
                        // and the third is dropped.
                        best = std::move(writer);
                        bestConfidence = confidence;
                      }
                    });
    // Reached both when no mime type was found and when none of their writers takes the data; only
    // the first case adds the remark about the extension.
    if (!best)
      vornThrow() << "No writer for data of type " << data->GetNameOfClass() << " to \"" << path << "\""
                  << (mimeTypes.empty() ? ": no registered file type has its extension" : "");

    best->SetOutputLocation(path);
    try
    {
      // Runs after the output location is set and inside the try, so an exception from it gets the
      // same wrapping as one from Write.
      if (prepare)
        prepare(*best);
      best->Write();
    }
    catch (const std::exception &e)
    {
      // A failure that already names the file and the reason in one line (a
      // full device, from the staged write) is passed on as it is.
      const std::string own = "Cannot write \"" + path + "\": ";
      // For the path "a.nrrd", a reason beginning with Cannot write "a.nrrd": is rethrown
      // unchanged, keeping its type. A reason shorter than the prefix simply fails to match.
      if (Reason(e).compare(0, own.size(), own) == 0)
        throw;
      vornThrow() << "Cannot write \"" << path << "\" with writer " << Quoted(*best) << ": " << Reason(e);
    }
    catch (...)
    {
      vornThrow() << "Cannot write \"" << path << "\" with writer " << Quoted(*best) << ": unknown error";
    }
    // The location is read back from the writer instead of reusing path, so a writer that changed
    // it is checked, and recorded, at the place it reports.
    const std::string written = best->GetOutputLocation();
    std::error_code error;
    // With an error code the test does not throw; a location that cannot be examined counts as not
    // written.
    if (!std::filesystem::exists(written, error))
      vornThrow() << "Writer " << Quoted(*best) << " reported no error but wrote no file at \"" << written << "\"";
    if (setPathProperty)
      data->GetPropertyList()->SetStringProperty("path", written);
  }
} // namespace

std::vector<vorn::BaseData::Pointer> vorn::IOUtil::Load(const std::string &path,
                                                        const ReaderOptionsFunctorBase *optionsFunctor)
{
  if (path.empty())
    vornThrow() << "Cannot load a file: no path given";
  std::error_code error;
  if (!std::filesystem::exists(path, error))
    vornThrow() << "Cannot load \"" << path << "\": no such file or folder";
  // Before any mime type looks into it.
  RequireRegularFile(path, true);

  us::ModuleContext *context = us::GetModuleContext();
  const auto references = context->GetServiceReferences<AbstractFileReader>();
  LoadInfo info;
  info.path = path;
  // Mime types form the outer loop, so their ranking outweighs that of the readers: every reader
  // of the first type precedes those of the second.
  for (const MimeType &mimeType : MimeTypeProvider::GetMimeTypesForFile(path))
  {
    for (const auto &reference : references)
    {
      const AbstractFileReader *reader = context->GetService(reference);
      if (reader != nullptr && reader->GetMimeType()->GetName() == mimeType.GetName())
        info.candidates.push_back(
          {reader->GetDescription(), mimeType.GetCategory(), mimeType.GetName(), reader->GetOptions(), reader});
    }
  }
  if (info.candidates.empty())
    vornThrow() << "No reader for \"" << path << "\": no registered file type accepts it";
  if (optionsFunctor != nullptr && !(*optionsFunctor)(info))
    vornThrow() << "Loading \"" << path << "\" was cancelled";
  // Checked after the functor, which may have removed entries or set the index. With two
  // candidates left, 2 is refused; with none left, even the default 0 is.
  if (info.selected >= info.candidates.size())
    vornThrow() << "No reader for \"" << path << "\": every reader that accepts it was excluded";

  const ReaderCandidate &chosen = info.candidates[info.selected];
  // Declared outside the try so that the handlers can still ask the clone for its description and
  // mime type.
  std::unique_ptr<AbstractFileReader> reader(chosen.reader->Clone());
  try
  {
    reader->SetOptions(chosen.options);
    reader->SetInput(path);
    return reader->Read();
  }
  catch (const std::exception &e)
  {
    // ThrowReadFailure never returns, so the function needs no return value after the handlers.
    ThrowReadFailure(path, reader->GetDescription(), reader->GetMimeType()->GetName(), &e);
  }
  catch (...)
  {
    ThrowReadFailure(path, reader->GetDescription(), reader->GetMimeType()->GetName(), nullptr);
  }
}

std::string vorn::IOUtil::IrregularFileReason(const std::string &path, bool folderAllowed)
{
  struct stat status{};
  // A failed stat gives the empty reason too, so a missing path is not called irregular here.
  if (path.empty() || ::stat(path.c_str(), &status) != 0 || S_ISREG(status.st_mode) ||
      (folderAllowed && S_ISDIR(status.st_mode)))
    return std::string();
  // The folder case is reached only when folderAllowed is false, as an allowed folder has already
  // returned.
  const char *kind = S_ISFIFO(status.st_mode)  ? "a FIFO"
                     : S_ISCHR(status.st_mode) ? "a character device"
                     : S_ISBLK(status.st_mode) ? "a block device"
                     : S_ISSOCK(status.st_mode) ? "a socket"
                     : S_ISDIR(status.st_mode)  ? "a folder"
                                                : "no file";
  return std::string("it is not a regular file (") + kind + ")";
}

void vorn::IOUtil::RequireRegularFile(const std::string &path, bool folderAllowed)
{
  const std::string reason = IrregularFileReason(path, folderAllowed);
  if (!reason.empty())
    vornThrow() << "Cannot read \"" << path << "\": " << reason;
}

void vorn::IOUtil::ThrowReadFailure(const std::string &path,
                                    const std::string &description,
                                    const std::string &mimeTypeName,
                                    const std::exception *reason)
{
  // The file is named here: a reason that names it again says only why.
  vornThrow() << "Cannot read \"" << path << "\" with reader \"" << description << "\" (" << mimeTypeName
              << "): " << (reason != nullptr ? WithoutPathPrefix(Reason(*reason), path) : std::string("unknown error"));
}

void vorn::IOUtil::Save(const BaseData *data, const std::string &path, bool setPathProperty)
{
  CheckSaveArguments(data, path);
  SaveWith(data, MimeTypeProvider::GetMimeTypesForExtension(path), path, setPathProperty);
}

void vorn::IOUtil::Save(const BaseData *data,
                        const std::string &path,
                        const std::function<void(AbstractFileWriter &)> &prepare)
{
  CheckSaveArguments(data, path);
  // This overload never sets the "path" property on the data.
  SaveWith(data, MimeTypeProvider::GetMimeTypesForExtension(path), path, false, prepare);
}

void vorn::IOUtil::Save(const BaseData *data,
                        const std::string &mimeTypeName,
                        const std::string &path,
                        bool addExtension,
                        bool setPathProperty)
{
  CheckSaveArguments(data, path);
  const MimeType mimeType = MimeTypeProvider::GetMimeTypeForName(mimeTypeName);
  if (!mimeType.IsValid())
    vornThrow() << "Cannot save \"" << path << "\": no file type named \"" << mimeTypeName << "\" is registered";
  std::string location = path;
  const std::vector<std::string> &extensions = mimeType.GetCustomMimeType().GetExtensions();
  // With the extensions "nii.gz" and "nii", "brain" becomes "brain.nii.gz", while "brain.nii"
  // stays as it is because it already ends in a listed one.
  if (addExtension && !extensions.empty() && mimeType.GetCustomMimeType().GetExtension(path).empty())
    location += "." + extensions.front();
  // A list of one type confines the choice to its writers, whatever extension the path has.
  SaveWith(data, {mimeType}, location, setPathProperty);
}

std::vector<vorn::IOUtil::FileType> vorn::IOUtil::GetWriterFileTypes(const BaseData *data)
{
  std::vector<std::pair<FileType, int>> found;
  if (data == nullptr)
    return {};
  ForEachWriter(data,
                std::string(),
                [&found](std::unique_ptr<AbstractFileWriter> &writer, int confidence)
                {
                  // Belongs to a clone that is gone once this callback returns, so the entry
                  // stores copies of its strings.
                  const CustomMimeType *mimeType = writer->GetMimeType();
                  if (confidence <= AbstractFileIO::Unsupported || mimeType == nullptr ||
                      mimeType->GetExtensions().empty())
                    return;
                  for (auto &known : found)
                    if (known.first.mimeTypeName == mimeType->GetName())
                    {
                      // Several writers may share a mime type. The entry keeps the description
                      // from the first of them but the highest confidence, which sets its place in
                      // the sort.
                      known.second = std::max(known.second, confidence);
                      return;
                    }
                  const std::string &comment = mimeType->GetComment();
                  found.push_back({{mimeType->GetName(), comment.empty() ? writer->GetDescription() : comment,
                                    mimeType->GetExtensions()},
                                   confidence});
                });
  // The writers made for the data first.
  std::stable_sort(found.begin(),
                   found.end(),
                   [](const auto &a, const auto &b) { return a.second > b.second; });
  std::vector<FileType> types;
  for (const auto &entry : found)
    types.push_back(entry.first);
  return types;
}

std::string vorn::IOUtil::GetTempPath()
{
  std::error_code error;
  std::string path = std::filesystem::temp_directory_path(error).string();
  if (error)
    vornThrow() << "No temporary folder: " << error.message();
  // The size test keeps the root folder "/" from becoming an empty string.
  while (path.size() > 1 && path.back() == '/')
    path.pop_back();
  return path;
}

std::string vorn::IOUtil::CreateTemporaryDirectory(const std::string &templateName, const std::string &path)
{
  const std::string placeholder = "XXXXXX";
  // The length is compared first because the subtraction is unsigned and would wrap around for a
  // shorter name.
  if (templateName.size() < placeholder.size() ||
      templateName.compare(templateName.size() - placeholder.size(), placeholder.size(), placeholder) != 0)
    vornThrow() << "Cannot create a temporary folder from \"" << templateName << "\": the name must end in XXXXXX";
  if (templateName.find('/') != std::string::npos)
    vornThrow() << "Cannot create a temporary folder from \"" << templateName
                << "\": the name must not contain a folder separator";

  std::string folder = path.empty() ? GetTempPath() : path;
  std::string pattern = (folder == "/" ? folder : folder + "/") + templateName;
  // mkdtemp overwrites the six X characters inside pattern itself, which is why a writable buffer
  // is passed and the same string is returned as the new folder's path.
  if (mkdtemp(pattern.data()) == nullptr)
    vornThrow() << "Cannot create a temporary folder in " << folder << ": " << std::strerror(errno);
  return pattern;
}
