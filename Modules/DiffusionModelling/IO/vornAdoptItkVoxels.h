#ifndef vornAdoptItkVoxels_h
#define vornAdoptItkVoxels_h

#include "vornImage.h"

#include <itkLightObject.h>

#include <memory>

namespace vorn
{
  /** Initialises image from the ITK image read and takes its voxels over in
   *  place, holding the ITK image until the toolkit image lets go of them:
   *  a model image read from a file is held once, not copied. */
  template <class TItkImage>
  void AdoptItkVoxels(Image *image, TItkImage *voxels)
  {
    image->InitializeByItk(voxels, 1, -1, -1);
    voxels->Register();
    std::shared_ptr<void> owner(voxels, [](void *object) { static_cast<itk::LightObject *>(object)->UnRegister(); });
    image->AdoptChannelMemory(voxels->GetBufferPointer(), owner, 0);
  }
} // namespace vorn

#endif
