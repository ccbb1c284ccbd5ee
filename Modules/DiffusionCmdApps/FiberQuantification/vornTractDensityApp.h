#ifndef vornTractDensityApp_h
#define vornTractDensityApp_h

// What the tract density app and the library that holds its whole-bundle path
// (libVornTractDensityLoaded, loaded only when that path is taken) share.

#include "vornIOUtil.h"
#include "vornImage.h"
#include "vornImageInitializeByItk.h"
#include "vornSetItkImageGeometry.h"

#include <string>

namespace vorn
{
  /** The app's command line, as its two paths take it. */
  struct TractDensityRequest
  {
    std::string input;
    std::string output;
    std::string reference; ///< empty: the grid of the tractogram
    bool binary = false;
    bool normalize = false;
    bool endpoints = false;
    float upsampling = 1.0f;
  };

  /** The library of the whole-bundle path. */
  constexpr const char *TractDensityLoadedLibrary = "VornTractDensityLoaded";

  /** The voxel grid of a reference image, as an ITK image of TImage without
   *  pixels: the grid of its first three axes at time step 0, whatever its
   *  pixel type, its components or its further axes (a DWI gives the grid of
   *  its volumes, as a template image does for other tools). */
  template <typename TImage>
  typename TImage::Pointer ReferenceGridOf(const Image *reference)
  {
    auto grid = TImage::New();
    SetItkImageGeometry(reference, grid.GetPointer());
    grid->SetNumberOfComponentsPerPixel(1);
    return grid;
  }

  /** Writes an ITK image to the path, through the toolkit's writers. */
  template <typename TImage>
  void SaveTractDensityImage(const TImage *itkImage, const std::string &path)
  {
    auto image = Image::New();
    image->InitializeByItk(itkImage);
    // The filter's output outlives the save: written from where it is.
    image->SetImportVolume(
        const_cast<typename TImage::PixelType *>(itkImage->GetBufferPointer()), 0, 0, Image::ReferenceMemory);
    IOUtil::Save(image, path, false);
  }
} // namespace vorn

/** The whole-bundle path (the companion's entry point): returns the app's exit
 *  code and throws what the app reports. */
extern "C" int vornTractDensityOfLoadedBundle(const vorn::TractDensityRequest &request);

#endif
