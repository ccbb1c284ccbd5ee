/*
 * Extracts one DWI channel with ITK and wraps it twice, as an ITK image and as a toolkit image.
 */
#include "vornDwiVolumeExtraction.h"

#include "itkExtractDwiChannelFilter.h"

vorn::ExtractedDwiVolume vorn::ExtractDwiVolume(itk::VectorImage<short, 3> *dwi, unsigned int index)
{
  auto extract = itk::ExtractDwiChannelFilter<short>::New();
  extract->SetInput(dwi);
  extract->SetChannelIndex(index);
  extract->Update();
  ExtractedDwiVolume volume;
  volume.itkImage = extract->GetOutput();
  // Detached so that later filter activity cannot touch or regenerate this image.
  volume.itkImage->DisconnectPipeline();
  volume.image = Image::New();
  volume.image->InitializeByItk(volume.itkImage.GetPointer(), 1, -1, -1);
  volume.image->SetImportChannel(volume.itkImage->GetBufferPointer(), 0, Image::CopyMemory);
  return volume;
}
