#ifndef vornRgbImageConstruction_h
#define vornRgbImageConstruction_h

// The colour build shared by the model image types: run a colour filter on
// the model voxels and keep a copy of its output. Included by their .cpp
// files only, so the filter headers stay out of the type headers.

#include "vornException.h"
#include "vornImage.h"
#include "vornImageCast.h"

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
      typename TFilter::InputImageType::Pointer voxels;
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
