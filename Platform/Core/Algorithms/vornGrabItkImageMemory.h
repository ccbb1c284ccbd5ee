#ifndef vornGrabItkImageMemory_h
#define vornGrabItkImageMemory_h

#include "vornException.h"
#include "vornImageInitializeByItk.h"
#include "vornImageReadAccessor.h"
#include "vornRequireItkBuffer.h"

#include <memory>

namespace vorn
{
  /** Gives a toolkit image the ITK image's voxels without copying them.
   *
   *  With `update` the ITK image is updated first. The result is `target`, or
   *  a new image when `target` is null. When `target` already uses the ITK
   *  image's buffer it is returned unchanged. Otherwise the result is
   *  initialised from the ITK image (InitializeByItk with 1, -1, -1) and uses
   *  the ITK buffer in place as channel 0; it keeps the ITK pixel container
   *  alive, so the buffer is freed once, by the container, when both the ITK
   *  image and the toolkit image have let go of it. A given geometry is then
   *  set (cloned) as the result's geometry.
   *
   *  A null ITK image, or one without a buffer covering its largest region,
   *  throws vorn::Exception before anything changes. */
  template <typename TItkImage>
  Image::Pointer GrabItkImageMemory(TItkImage *itkImage,
                                    Image *target = nullptr,
                                    const BaseGeometry *geometry = nullptr,
                                    bool update = true)
  {
    if (itkImage == nullptr)
      vornThrow() << "GrabItkImageMemory: the ITK image is null.";
    if (update)
      itkImage->Update();

    Image::Pointer result = target;
    if (result.IsNotNull() && result->IsInitialized())
    {
      const ImageReadAccessor accessor(result.GetPointer(), nullptr, 4);
      if (accessor.GetData() == itkImage->GetBufferPointer())
        return result;
    }
    RequireItkBuffer(itkImage, "GrabItkImageMemory");
    if (result.IsNull())
      result = Image::New();

    result->InitializeByItk(itkImage, 1, -1, -1);
    typename TItkImage::PixelContainerPointer container = itkImage->GetPixelContainer();
    result->AdoptChannelMemory(itkImage->GetBufferPointer(), std::shared_ptr<void>(nullptr, [container](void *) {}), 0);
    if (geometry != nullptr)
      result->SetGeometry(geometry->Clone());
    return result;
  }
} // namespace vorn

#endif
