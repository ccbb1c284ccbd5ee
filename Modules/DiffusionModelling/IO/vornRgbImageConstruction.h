#ifndef vornRgbImageConstruction_h
#define vornRgbImageConstruction_h

// The colour build shared by the model image types: run a colour filter on
// the model voxels (shared, not copied, where their type allows) and keep a
// copy of its output. Included by their .cpp files only, so the filter
// headers stay out of the type headers.

#include "vornException.h"
#include "vornImage.h"
#include "vornImageCast.h"
#include "vornImageReadAccessor.h"
#include "vornImageToItk.h"

namespace vorn
{
  namespace detail
  {
    /** Refuses the colour build of an image that holds no voxels. */
    inline void RequireVoxels(const Image *image)
    {
      if (!image->IsInitialized())
        vornThrow() << image->GetNameOfClass()
                    << ": cannot build the colour image, the image was never initialised (it holds no voxels).";
    }

    /** A new RGBA image with the filter's output on the model image's grid.
     *  The filter is set up (convention) by the caller. Throws vorn::Exception
     *  for an image without voxels; the cast's and the filter's errors pass
     *  on. Nothing of the caller's changes on failure. */
    template <typename TFilter>
    Image::Pointer ConstructRgbImage(const Image *image, TFilter *filter)
    {
      RequireVoxels(image);
      using InputImageType = typename TFilter::InputImageType;
      typename InputImageType::Pointer voxels;
      // The model's own voxels where it holds some that already are the
      // filter's pixels (what ImageToItk accepts): a model image is as large
      // as a DWI volume times its components, and a copy costs as much time
      // as memory. Else the cast's copy (zeros for an image without voxels).
      if (ImageReadAccessor(image).GetData() != nullptr && ImageToItk<InputImageType>::Accepts(image))
      {
        auto view = ImageToItk<InputImageType>::New();
        view->SetInput(image);
        view->Update();
        voxels = view->GetOutput();
      }
      else
        CastToItkImage(image, voxels);
      filter->SetInput(voxels);
      filter->Update();
      Image::Pointer rgb;
      CastToVornImage(filter->GetOutput(), rgb);
      return rgb;
    }
  } // namespace detail
} // namespace vorn

#endif
