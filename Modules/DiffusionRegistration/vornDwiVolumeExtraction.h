#ifndef vornDwiVolumeExtraction_h
#define vornDwiVolumeExtraction_h

#include "vornImage.h"

#include <itkImage.h>
#include <itkVectorImage.h>

namespace vorn
{
  /** One volume of a DWI, as the extracted ITK image and as a toolkit image
   *  on the same grid holding a copy of its voxels (so either may be
   *  released first). */
  struct ExtractedDwiVolume
  {
    itk::Image<short, 3>::Pointer itkImage;
    Image::Pointer image;
  };

  /** Volume (channel) `index` of the DWI. An index past the last volume
   *  throws itk::ExceptionObject. */
  ExtractedDwiVolume ExtractDwiVolume(itk::VectorImage<short, 3> *dwi, unsigned int index);
} // namespace vorn

#endif
