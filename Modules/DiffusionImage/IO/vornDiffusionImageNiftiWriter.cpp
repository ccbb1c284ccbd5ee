#include "vornDiffusionImageNiftiWriter.h"

#include "vornDiffusionImageHelperFunctions.h"
#include "vornDiffusionImageFileChecks.h"
#include "vornDiffusionImageMimeTypes.h"
#include "vornDiffusionPropertyHelper.h"
#include "vornException.h"
#include "vornFloatProperty.h"
#include "vornImage.h"
#include "vornImageCast.h"
#include "vornImageToItk.h"
#include "vornLocaleSwitch.h"
#include "vornLog.h"
#include "vornGzipFile.h"

#include <itkImageFileWriter.h>
#include <itkNiftiImageIO.h>
#include <itkVectorImage.h>
#include <itksys/SystemTools.hxx>
#include <vnl/algo/vnl_svd.h>

#include <algorithm>
#include <filesystem>

namespace
{
  using PropertyHelper = vorn::DiffusionPropertyHelper;

  /** The FSL side-file form of the world directions: along the voxel axes of
   *  the image as written (v = D^-1 * w), x negated when the voxel-to-world
   *  matrix has a positive determinant, the inverse of what the reader does. */
  vorn::GradientDirectionsContainerType::Pointer AlongVoxelAxes(const vorn::Image *image,
                                                               const vorn::GradientDirectionsContainerType *world)
  {
    const vorn::MeasurementFrameType d = PropertyHelper::GetImageRotation(image);
    // Row vectors: w * (D^T)^-1 is (D^-1 * w)^T.
    const vorn::MeasurementFrameType toVoxels =
      vorn::MeasurementFrameType(vnl_svd<double>(d.transpose().as_ref(), 0.0).pinverse()) * vorn::gradients::FslAxesFlip(d);
    auto result = vorn::GradientDirectionsContainerType::New();
    for (unsigned int i = 0; i < world->Size(); ++i)
      result->InsertElement(i, world->ElementAt(i) * toVoxels);
    return result;
  }
} // namespace

vorn::DiffusionImageNiftiWriter::DiffusionImageNiftiWriter()
  : AbstractFileWriter("Image",
                       DiffusionImageMimeTypes::DWI_NIFTI_MIMETYPE(),
                       DiffusionImageMimeTypes::DWI_NIFTI_MIMETYPE_DESCRIPTION())
{
  RegisterService();
}

vorn::DiffusionImageNiftiWriter::DiffusionImageNiftiWriter(const DiffusionImageNiftiWriter &other)
  : AbstractFileWriter(other)
{
}

vorn::DiffusionImageNiftiWriter::~DiffusionImageNiftiWriter() = default;

vorn::DiffusionImageNiftiWriter *vorn::DiffusionImageNiftiWriter::Clone() const
{
  return new DiffusionImageNiftiWriter(*this);
}

vorn::AbstractFileWriter::ConfidenceLevel vorn::DiffusionImageNiftiWriter::GetConfidenceLevel() const
{
  return DiffusionImageFileChecks::Confidence(GetInput());
}

void vorn::DiffusionImageNiftiWriter::Write()
{
  const Image *input = DiffusionImageFileChecks::RequireInputAndLocation(*this, "DiffusionImageNiftiWriter");
  // The voxels as they lie in the image where they are short (a DWI's), so
  // that only the reordered copy below is made; a copy otherwise.
  itk::VectorImage<short, 3>::Pointer itkImage;
  try
  {
    auto view = ImageToItk<itk::VectorImage<short, 3>>::New();
    view->SetInput(input);
    view->Update();
    itkImage = view->GetOutput();
  }
  catch (const itk::ExceptionObject &)
  {
    CastToItkImage(input, itkImage);
  }

  LocaleSwitch localeSwitch("C");
  std::string ext = DiffusionImageFileChecks::LowerExtension(*GetMimeType(), GetOutputLocation());
  if (ext.empty())
  {
    ext = ".nii.gz";
    SetOutputLocation(GetOutputLocation() + ext);
  }
  if (ext != ".nii" && ext != ".nii.gz")
    vornThrow() << GetOutputLocation() << ": DiffusionImageNiftiWriter writes \".nii\" or \".nii.gz\" files only";

  // Which directions go into the side files, decided before anything is
  // written: the world directions, re-expressed along the voxel axes.
  GradientDirectionsContainerType::ConstPointer directions = PropertyHelper::GetGradientContainer(input);
  if (directions != nullptr && directions->Size() > 0)
  {
    VORN_INFO << "Saving the gradient directions along the image axes (FSL convention)";
    directions = AlongVoxelAxes(input, directions);
  }
  const bool withSideFiles = directions != nullptr && directions->Size() > 0;
  float referenceBValue = 0;
  if (withSideFiles &&
      !input->GetPropertyList()->GetFloatProperty(PropertyHelper::REFERENCEBVALUEPROPERTYNAME.c_str(), referenceBValue))
    vornThrow() << GetOutputLocation() << ": the DWI has gradient directions but no reference b-value";

  VORN_INFO << "Writing Nifti-Image";
  using Image4D = itk::Image<short, 4>;
  auto image4d = Image4D::New();
  Image4D::SpacingType spacing;
  Image4D::PointType origin;
  Image4D::DirectionType direction;
  direction.SetIdentity();
  Image4D::RegionType region;
  const auto region3d = itkImage->GetLargestPossibleRegion();
  const unsigned int volumes = itkImage->GetNumberOfComponentsPerPixel();
  for (unsigned int i = 0; i < 3; ++i)
  {
    spacing[i] = itkImage->GetSpacing()[i];
    origin[i] = itkImage->GetOrigin()[i];
    for (unsigned int j = 0; j < 3; ++j)
      direction[i][j] = itkImage->GetDirection()[i][j];
    region.SetIndex(i, region3d.GetIndex(i));
    region.SetSize(i, region3d.GetSize(i));
  }
  spacing[3] = 1.0;
  origin[3] = 0;
  region.SetIndex(3, 0);
  region.SetSize(3, volumes);
  image4d->SetSpacing(spacing);
  image4d->SetOrigin(origin);
  image4d->SetDirection(direction);
  image4d->SetRegions(region);
  image4d->Allocate();
  const std::size_t voxels = region3d.GetNumberOfPixels();
  const short *in = itkImage->GetBufferPointer();
  short *out = image4d->GetBufferPointer();
  // In blocks of voxels, so that the volumes' output runs stay in cache.
  constexpr std::size_t block = 4096;
  for (std::size_t first = 0; first < voxels; first += block)
  {
    const std::size_t last = std::min(voxels, first + block);
    for (unsigned int k = 0; k < volumes; ++k)
    {
      short *target = out + k * voxels;
      for (std::size_t v = first; v < last; ++v)
        target[v] = in[v * volumes + k];
    }
  }

  auto writer = itk::ImageFileWriter<Image4D>::New();
  writer->UseInputMetaDataDictionaryOn();
  writer->SetInput(image4d);
  writer->SetImageIO(itk::NiftiImageIO::New());
  writer->UseCompressionOn();
  const std::string stem = DiffusionImageFileChecks::FslSideFileStem(*GetMimeType(), GetOutputLocation()).stem;
  // Gradient files of the other spelling beside the image (left by an earlier
  // image of this name) would describe another acquisition: they get the same
  // content, so that every reader finds this image's gradients.
  const bool otherSpelling = withSideFiles && (itksys::SystemTools::FileExists(stem + ".bval", true) ||
                                               itksys::SystemTools::FileExists(stem + ".bvec", true));
  // Beside the target first, the gradient files with the image: a failed
  // write keeps the older files, and the image is put into place last.
  // Compressed NIfTI is compressed on several threads after a plain write.
  WriteBesideTargetCompressed(GetOutputLocation(), NiftiCompressionStep(GetOutputLocation()),
                              [&](const std::string &staged) {
    writer->SetFileName(staged);
    writer->Update();
    // An image IO that wrote another name than it was handed is refused
    // (WriteBesideTarget): no gradient files beside what it wrote.
    std::error_code missing;
    if (!withSideFiles || !std::filesystem::exists(staged, missing))
      return;
    const std::string stagedStem =
      (std::filesystem::path(staged).parent_path() / std::filesystem::path(stem).filename()).string();
    gradients::WriteBvalsBvecs(stagedStem + ".bvals", stagedStem + ".bvecs", directions, referenceBValue);
    if (otherSpelling)
      gradients::WriteBvalsBvecs(stagedStem + ".bval", stagedStem + ".bvec", directions, referenceBValue);
  });
}
