#include "vornDiffusionImageFileChecks.h"

#include "vornDiffusionPropertyHelper.h"
#include "vornException.h"
#include "vornImage.h"
#include "vornLog.h"

#include <itksys/SystemTools.hxx>

#include <algorithm>
#include <cctype>

std::string vorn::DiffusionImageFileChecks::LowerExtension(const CustomMimeType &mimeType, const std::string &path)
{
  std::string ext = mimeType.GetExtension(path);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext;
}

vorn::DiffusionImageFileChecks::SideFileStem vorn::DiffusionImageFileChecks::FslSideFileStem(
  const CustomMimeType &mimeType, const std::string &path)
{
  SideFileStem result;
  result.name = mimeType.GetFilenameWithoutExtension(path);
  const std::string folder = itksys::SystemTools::GetFilenamePath(path);
  result.folder = folder.empty() ? std::string() : folder + "/";
  result.stem = result.folder + result.name;
  return result;
}

vorn::AbstractFileWriter::ConfidenceLevel vorn::DiffusionImageFileChecks::Confidence(const BaseData *input)
{
  const auto *image = dynamic_cast<const Image *>(input);
  return image != nullptr && DiffusionPropertyHelper::IsDiffusionWeightedImage(image)
           ? AbstractFileWriter::Supported
           : AbstractFileWriter::Unsupported;
}

const vorn::Image *vorn::DiffusionImageFileChecks::RequireInputAndLocation(const AbstractFileWriter &writer,
                                                                         const std::string &writerName)
{
  const auto *input = dynamic_cast<const Image *>(writer.GetInput());
  if (input == nullptr)
  {
    VORN_ERROR << "Sorry, input to " << writerName << " is nullptr!";
    vornThrow() << writerName << ": no image to write";
  }
  if (writer.GetOutputLocation().empty())
  {
    VORN_ERROR << "Sorry, filename has not been set!";
    vornThrow() << writerName << ": no file name to write to";
  }
  return input;
}
