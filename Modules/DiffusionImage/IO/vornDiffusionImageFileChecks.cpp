/*
 * Gathers helpers for the diffusion readers and writers: taking file names apart, checking a
 * writer's input, and carrying a file header's geometry over to an image. The two
 * InformationFromIo overloads share one template, which copies the geometry axis by axis, records
 * it in the metadata and only then makes negative spacings positive.
 */
#include "vornDiffusionImageFileChecks.h"

#include "vornDiffusionPropertyHelper.h"
#include "vornException.h"
#include "vornImage.h"
#include "vornLog.h"

#include <itkImageBase.h>
#include <itkImageIOBase.h>
#include <itkMetaDataObject.h>
#include <itksys/SystemTools.hxx>

#include <algorithm>
#include <cctype>

std::string vorn::DiffusionImageFileChecks::LowerExtension(const CustomMimeType &mimeType, const std::string &path)
{
  std::string ext = mimeType.GetExtension(path);
  // The unsigned char parameter matters: std::tolower is undefined for negative char values other
  // than EOF.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext;
}

vorn::DiffusionImageFileChecks::SideFileStem vorn::DiffusionImageFileChecks::FslSideFileStem(
  const CustomMimeType &mimeType, const std::string &path)
{
  SideFileStem result;
  result.name = mimeType.GetFilenameWithoutExtension(path);
  const std::string folder = itksys::SystemTools::GetFilenamePath(path);
  // A bare file name keeps an empty folder, so its stem stays relative. For "/data/sub.nii.gz" the
  // folder is "/data/", the name "sub" and the stem "/data/sub".
  result.folder = folder.empty() ? std::string() : folder + "/";
  result.stem = result.folder + result.name;
  return result;
}

vorn::AbstractFileWriter::ConfidenceLevel vorn::DiffusionImageFileChecks::Confidence(const BaseData *input)
{
  // The cast gives null for a null input as well as for other data types, and both end as
  // Unsupported.
  const auto *image = dynamic_cast<const Image *>(input);
  return image != nullptr && DiffusionPropertyHelper::IsDiffusionWeightedImage(image)
           ? AbstractFileWriter::Supported
           : AbstractFileWriter::Unsupported;
}

const vorn::Image *vorn::DiffusionImageFileChecks::RequireInputAndLocation(const AbstractFileWriter &writer,
                                                                         const std::string &writerName)
{
  // The returned pointer is the writer's own input; the caller does not take ownership.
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

namespace
{
  template <unsigned int D>
  void SetInformationFromIo(const itk::ImageIOBase *io, itk::ImageBase<D> *image)
  {
    using ImageType = itk::ImageBase<D>;
    const unsigned int n = io->GetNumberOfDimensions();
    typename ImageType::SizeType size;
    typename ImageType::SpacingType spacing;
    typename ImageType::PointType origin;
    typename ImageType::DirectionType direction;
    for (unsigned int i = 0; i < D; ++i)
    {
      // A 3D file read into a 4D image gets its fourth axis here. The other columns get 0 in the
      // fourth row below, so the matrix stays invertible.
      if (i >= n)
      {
        // Axes the file lacks: extent 1 at the origin, along their own axis.
        size[i] = 1;
        spacing[i] = 1.0;
        origin[i] = 0.0;
        for (unsigned int j = 0; j < D; ++j)
          direction[j][i] = i == j ? 1.0 : 0.0;
        continue;
      }
      // More axes in the file than in the image: the IO's default directions.
      const std::vector<double> axis = n > D ? io->GetDefaultDirection(i) : io->GetDirection(i);
      // Column i of the direction matrix belongs to axis i. The file's own directions, cut down to
      // fewer rows, could form a singular matrix, hence the defaults chosen above.
      size[i] = io->GetDimensions(i);
      spacing[i] = io->GetSpacing(i);
      origin[i] = io->GetOrigin(i);
      for (unsigned int j = 0; j < D; ++j)
        direction[j][i] = j < n ? axis[j] : 0.0;
    }
    // A copy, so the keys added below do not reach the IO's own dictionary. They are stored before
    // the flip and therefore keep the sign the file gave.
    itk::MetaDataDictionary dictionary = io->GetMetaDataDictionary();
    itk::EncapsulateMetaData<std::vector<double>>(
      dictionary, "ITK_original_spacing", std::vector<double>(spacing.Begin(), spacing.End()));
    itk::EncapsulateMetaData<typename ImageType::DirectionType>(dictionary, "ITK_original_direction", direction);
    // A negative spacing flips its axis.
    for (unsigned int i = 0; i < D; ++i)
      if (spacing[i] < 0)
      {
        // Spacing and column change sign together, so their product and the voxel positions stay
        // the same: -2 along (1, 0, 0) becomes 2 along (-1, 0, 0), with the origin unchanged.
        spacing[i] = -spacing[i];
        for (unsigned int j = 0; j < D; ++j)
          direction[j][i] = -direction[j][i];
      }
    image->SetSpacing(spacing);
    image->SetOrigin(origin);
    image->SetDirection(direction);
    image->SetMetaDataDictionary(dictionary);
    // Sets the largest, buffered and requested regions alike, starting at index 0, but allocates
    // no pixels; that is left to the caller.
    image->SetRegions(typename ImageType::RegionType(size));
  }
} // namespace

void vorn::DiffusionImageFileChecks::InformationFromIo(const itk::ImageIOBase *io, itk::ImageBase<3> *image)
{
  SetInformationFromIo(io, image);
}

void vorn::DiffusionImageFileChecks::InformationFromIo(const itk::ImageIOBase *io, itk::ImageBase<4> *image)
{
  SetInformationFromIo(io, image);
}
