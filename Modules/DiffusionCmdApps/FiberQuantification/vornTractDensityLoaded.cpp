// The tract density app's path for tractograms it loads whole: files other
// than .tck, the endpoint image, and .tck files the stream refuses (the
// bundle reader then says why). It needs the fiber bundle class and VTK's
// data and IO libraries, which the app loads only for it.
#include "itkTractDensityImageFilter.h"
#include "itkTractsToFiberEndingsImageFilter.h"
#include "vornFiberBundle.h"
#include "vornGuardedRun.h"
#include "vornTractDensityApp.h"

#include <cstdlib>

namespace
{
  /** Puts the filter on the reference's grid; none leaves it on the tractogram's. */
  template <typename TImage, typename TFilter>
  void UseGridOf(TFilter *filter, const vorn::Image *reference)
  {
    if (reference == nullptr)
      return;
    filter->SetReferenceImage(vorn::ReferenceGridOf<TImage>(reference));
    filter->SetUseImageGeometry(true);
  }

  template <typename TPixel>
  void RunDensity(vorn::FiberBundle *fib,
                  const vorn::Image *reference,
                  bool binary,
                  bool normalize,
                  float upsampling,
                  const std::string &outPath)
  {
    using ImageType = itk::Image<TPixel, 3>;
    using FilterType = itk::TractDensityImageFilter<ImageType>;
    auto filter = FilterType::New();
    filter->SetFiberBundle(fib);
    filter->SetOutputMode(binary ? FilterType::BinaryEnvelope : FilterType::TractDensity);
    filter->SetKeepAbsoluteValues(!normalize);
    filter->SetUpsamplingFactor(upsampling);
    UseGridOf<ImageType>(filter.GetPointer(), reference);
    filter->Update();
    vorn::SaveTractDensityImage(filter->GetOutput(), outPath);
  }
} // namespace

extern "C" int vornTractDensityOfLoadedBundle(const vorn::TractDensityRequest &request)
{
  // The reference first: a wrong one is refused before the tractogram is read.
  vorn::Image::Pointer reference;
  if (!request.reference.empty())
    reference = vorn::LoadImageFile(request.reference);
  vorn::FiberBundle::Pointer fib = RequireTractogram(LoadTractogram(request.input), request.input);

  if (request.endpoints)
  {
    using ImageType = itk::Image<unsigned int, 3>;
    using FilterType = itk::TractsToFiberEndingsImageFilter<ImageType>;
    auto filter = FilterType::New();
    filter->SetFiberBundle(fib);
    filter->SetUpsamplingFactor(request.upsampling);
    UseGridOf<ImageType>(filter.GetPointer(), reference);
    filter->Update();
    vorn::SaveTractDensityImage(filter->GetOutput(), request.output);
  }
  else if (request.binary)
    RunDensity<unsigned char>(fib, reference, true, request.normalize, request.upsampling, request.output);
  else
    RunDensity<float>(fib, reference, false, request.normalize, request.upsampling, request.output);
  return EXIT_SUCCESS;
}
