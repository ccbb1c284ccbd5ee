/*
 * Registers the volumes of a DWI one after another onto a reference volume, resamples them there
 * and turns their gradient directions to match. GenerateData collects one matrix and one resampled
 * volume for each volume but the reference, puts the volumes back in their old order, copies the
 * input's properties and only then turns the directions. The result goes to m_CorrectedImage and
 * not to the pipeline output.
 */
#include "vornDWIHeadMotionCorrectionFilter.h"

#include "vornCVNAlgorithmHelper.h"
#include "vornDiffusionImageCorrectionFilter.h"
#include "vornDiffusionPropertyHelper.h"
#include "vornDwiRegistrationMapping.h"
#include "vornDwiVolumeExtraction.h"
#include "vornException.h"
#include "vornGrabItkImageMemory.h"
#include "vornImageCast.h"
#include "vornImageMappingHelper.h"
#include "vornLog.h"
#include "vornMultiModalAffineDefaultRegistrationAlgorithm.h"
#include "vornRegistrationSamplingSeed.h"
#include "vornVORNRegistrationHelper.h"

#include <itkComposeImageFilter.h>
#include <itkVectorImage.h>

#include <vector>

namespace
{
  using VolumeType = itk::Image<short, 3>;
  using DwiType = itk::VectorImage<short, 3>;
} // namespace

vorn::DWIHeadMotionCorrectionFilter::DWIHeadMotionCorrectionFilter() = default;

vorn::DWIHeadMotionCorrectionFilter::~DWIHeadMotionCorrectionFilter() = default;

void vorn::DWIHeadMotionCorrectionFilter::UpdateOutputInformation()
{
  itk::ProcessObject::UpdateOutputInformation();
}

void vorn::DWIHeadMotionCorrectionFilter::GenerateData()
{
  Image::ConstPointer input = this->GetInput(0);
  if (input.IsNull() || !DiffusionPropertyHelper::IsDiffusionWeightedImage(input))
    vornThrow() << "Input is not a diffusion-weighted image!";
  const BValueMapType bValues = DiffusionPropertyHelper::GetBValueMap(input);
  if (bValues.empty() || bValues.begin()->second.empty())
    vornThrow() << "DWIHeadMotionCorrectionFilter: the image has no b-value map, so there is no reference volume.";

  Image *mutableInput = const_cast<Image *>(input.GetPointer());
  DwiType::Pointer dwi = DiffusionPropertyHelper::GetItkVectorImage(mutableInput);
  const unsigned int volumes = dwi->GetVectorLength();
  auto compose = itk::ComposeImageFilter<VolumeType, DwiType>::New();

  // The b-value map is sorted, so its first entry is the lowest b-value: with volumes 0 and 5 at b
  // = 0 and the rest at 1000, volume 0 is the reference.
  const unsigned int reference = bValues.begin()->second.front();
  VORN_INFO << "Reference b-value: " << bValues.begin()->first << " (volume " << reference << ")";
  const ExtractedDwiVolume referenceVolume = ExtractDwiVolume(dwi, reference);

  // One algorithm for all volumes: it restores its settings after every run
  // (the clock seeding of its sampling too, so a fixed seed is set per volume).
  auto algorithm = MultiModalAffineDefaultRegistrationAlgorithm<VolumeType>::New();
  CVNAlgorithmHelper helper(algorithm);

  // Both lists leave the reference out: with reference 2 of five volumes, volumes 0, 1, 3 and 4
  // stand at 0, 1, 2 and 3.
  std::vector<DiffusionImageCorrectionFilter::MatrixType> matrices;
  std::vector<VolumeType::Pointer> registered;
  for (unsigned int i = 0; i < volumes; ++i)
  {
    if (i == reference)
      continue;
    VORN_INFO << "Correcting volume " << i;
    ExtractedDwiVolume moving = ExtractDwiVolume(dwi, i);
    helper.SetData(moving.image, referenceVolume.image);
    FixRegistrationSampling(*algorithm, m_RegistrationSeed);
    CVNRegistrationWrapper::Pointer wrapper = helper.GetVORNRegistrationWrapper();
    const auto affine = VORNRegistrationHelper::getAffineMatrix(wrapper, false);
    if (affine.IsNull())
      vornThrow() << "Head-motion correction of volume " << i << ": The registration has no affine matrix.";
    matrices.push_back(affine->GetMatrix().GetVnlMatrix());
    Image::Pointer mapped =
      ImageMappingHelper::map(moving.image, wrapper, false, 0.0, nullptr, false, 0.0, ImageMappingInterpolator::Linear);
    VolumeType::Pointer volume;
    CastToItkImage(mapped.GetPointer(), volume);
    registered.push_back(volume);
  }

  // k moves on only when i is not the reference, as the conditional evaluates just the branch it
  // takes; this undoes the gap in registered.
  for (unsigned int i = 0, k = 0; i < volumes; ++i)
    compose->SetInput(i, i == reference ? referenceVolume.itkImage.GetPointer() : registered[k++].GetPointer());
  compose->Update();

  Image::Pointer corrected = GrabItkImageMemory(compose->GetOutput(), nullptr, nullptr, true);
  // The properties must be there before the turn: TurnWorldVectors refuses an image that is no DWI
  // and finds the reference again from the copied b-value map, so that matrix k meets the same
  // volume as above.
  DiffusionPropertyHelper::CopyProperties(mutableInput, corrected, true);
  TurnWorldVectors(corrected, matrices);
  m_CorrectedImage = corrected;
}
