#include "vornDiffusionImageNiftiWriter.h"

#include "vornDiffusionImageHelperFunctions.h"
#include "vornDiffusionImageFileChecks.h"
#include "vornDiffusionImageMimeTypes.h"
#include "vornDiffusionPropertyHelper.h"
#include "vornException.h"
#include "vornFloatProperty.h"
#include "vornImage.h"
#include "vornImageCast.h"
#include "vornLocaleSwitch.h"
#include "vornLog.h"
#include "vornGzipFile.h"

#include <itkImageFileWriter.h>
#include <itkNiftiImageIO.h>
#include <itkVectorImage.h>
#include <itksys/SystemTools.hxx>
#include <vnl/algo/vnl_svd.h>

#include <iostream>

namespace
{
  using PropertyHelper = vorn::DiffusionPropertyHelper;

  bool IsIdentity(const vorn::MeasurementFrameType &m)
  {
    vorn::MeasurementFrameType identity;
    identity.set_identity();
    return (m - identity).absolute_value_max() < 1e-12;
  }

  bool FlagSet(const vorn::Image *image, const std::string &key)
  {
    bool value = true;
    image->GetPropertyList()->GetBoolProperty(key.c_str(), value);
    return value;
  }

  /** NIfTI stores no frame and the reader sets the identity. So directions
   *  that a frame entered are written as the corrected ones with only the
   *  image rotation taken off (the reader puts it back on): c * D^-1. */
  vorn::GradientDirectionsContainerType::Pointer FoldFrame(const vorn::Image *image)
  {
    const vorn::GradientDirectionsContainerType *corrected = PropertyHelper::GetGradientContainer(image);
    auto result = vorn::GradientDirectionsContainerType::New();
    if (corrected == nullptr)
      return result;
    vorn::MeasurementFrameType inverse;
    inverse.set_identity();
    if (FlagSet(image, PropertyHelper::APPLY_MATRIX_TO_GRADIENTS))
    {
      const vorn::BaseGeometry *geometry = image->GetGeometry(0);
      const vorn::Vector3D spacing = geometry->GetSpacing();
      vorn::MeasurementFrameType d;
      for (unsigned int j = 0; j < 3; ++j)
        d.set_column(j, geometry->GetMatrixColumn(j) / spacing[j]);
      inverse = vorn::MeasurementFrameType(vnl_svd<double>(d.as_ref(), 0.0).pinverse());
    }
    for (unsigned int i = 0; i < corrected->Size(); ++i)
      result->InsertElement(i, corrected->ElementAt(i) * inverse);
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
  itk::VectorImage<short, 3>::Pointer itkImage;
  CastToItkImage(input, itkImage);

  LocaleSwitch localeSwitch("C");
  std::string ext = DiffusionImageFileChecks::LowerExtension(*GetMimeType(), GetOutputLocation());
  if (ext.empty())
  {
    ext = ".nii.gz";
    SetOutputLocation(GetOutputLocation() + ext);
  }
  if (ext != ".nii" && ext != ".nii.gz")
    vornThrow() << GetOutputLocation() << ": DiffusionImageNiftiWriter writes \".nii\" or \".nii.gz\" files only";

  // Which directions go into the side files, decided before anything is written.
  GradientDirectionsContainerType::ConstPointer directions = PropertyHelper::GetOriginalGradientContainer(input);
  const bool frameApplied = FlagSet(input, PropertyHelper::APPLY_MF_TO_GRADIENTS);
  if (frameApplied && !IsIdentity(PropertyHelper::GetMeasurementFrame(input)) && PropertyHelper::GetGradientContainer(input) != nullptr &&
      PropertyHelper::GetGradientContainer(input)->Size() > 0)
  {
    VORN_INFO << "NIfTI stores no measurement frame: saving the gradient directions with the frame folded in";
    directions = FoldFrame(input);
  }
  else if (directions != nullptr && directions->Size() > 0)
    VORN_INFO << "Saving original gradient directions";
  else
  {
    directions = PropertyHelper::GetGradientContainer(input);
    if (directions != nullptr && directions->Size() > 0)
      VORN_INFO << "Original gradient directions not found. Saving modified gradient directions";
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
  for (std::size_t v = 0; v < voxels; ++v)
    for (unsigned int k = 0; k < volumes; ++k)
      out[k * voxels + v] = in[v * volumes + k];

  auto writer = itk::ImageFileWriter<Image4D>::New();
  writer->UseInputMetaDataDictionaryOn();
  writer->SetInput(image4d);
  writer->SetImageIO(itk::NiftiImageIO::New());
  writer->UseCompressionOn();
  try
  {
    // Beside the target first: a failed write keeps an older file. Compressed
    // NIfTI is compressed on several threads after a plain write.
    WriteBesideTargetCompressed(GetOutputLocation(), NiftiCompressionStep(GetOutputLocation()),
                                [&](const std::string &staged) {
      writer->SetFileName(staged);
      writer->Update();
    });
  }
  catch (const itk::ExceptionObject &e)
  {
    std::cout << e.GetDescription() << std::endl;
    throw;
  }

  if (!withSideFiles)
    return;
  const std::string dir = itksys::SystemTools::GetFilenamePath(GetOutputLocation());
  const std::string name = GetMimeType()->GetFilenameWithoutExtension(GetOutputLocation());
  const std::string stem = dir.empty() ? name : dir + "/" + name;
  gradients::WriteBvalsBvecs(stem + ".bvals", stem + ".bvecs", directions, referenceBValue);
}
