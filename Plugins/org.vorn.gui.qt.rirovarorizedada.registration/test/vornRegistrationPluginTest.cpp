/*
 * Builds small synthetic images for the registration tests and scores how well two images agree,
 * so that a test can judge a result by one number. Both builders fill an ITK image and hand it to
 * GrabItkImageMemory for the toolkit's own type, while the score goes the other way through
 * CastToItkImage. SetUpTestSuite fills the static plug-in pointer before the tests run.
 */
#include "vornRegistrationPluginTest.h"

#include "vornGrabItkImageMemory.h"
#include "vornImageCast.h"
#include "vornRegistrationTestPhantom.h"

#include <itkVectorImage.h>

#include <cmath>

ambrel::PluginFramework *vorn::RegistrationPluginTest::plugins = nullptr;

vorn::Image::Pointer vorn::testing::PhantomImage(const std::array<unsigned int, 3> &size,
                                                 const std::function<double(const itk::Point<double, 3> &)> &value)
{
  auto image = MakeImage<itk::Image<float, 3>>(size, value);
  return GrabItkImageMemory(image.GetPointer());
}

vorn::Image::Pointer vorn::testing::TwoComponentImage()
{
  using Vectors = itk::VectorImage<short, 3>;
  auto image = Vectors::New();
  Vectors::SizeType size;
  size.Fill(8);
  image->SetRegions(Vectors::RegionType(size));
  image->SetVectorLength(2);
  image->Allocate(true);
  return GrabItkImageMemory(image.GetPointer());
}

double vorn::testing::NormalisedCorrelation(const Image *a, const Image *b)
{
  itk::Image<float, 3>::Pointer x, y;
  CastToItkImage(a, x);
  CastToItkImage(b, y);
  const std::size_t n = x->GetLargestPossibleRegion().GetNumberOfPixels();
  if (n != y->GetLargestPossibleRegion().GetNumberOfPixels())
    return 0.0;
  double mx = 0, my = 0;
  for (std::size_t i = 0; i < n; ++i)
  {
    mx += x->GetBufferPointer()[i];
    my += y->GetBufferPointer()[i];
  }
  mx /= static_cast<double>(n);
  my /= static_cast<double>(n);
  double sxy = 0, sxx = 0, syy = 0;
  for (std::size_t i = 0; i < n; ++i)
  {
    const double dx = x->GetBufferPointer()[i] - mx, dy = y->GetBufferPointer()[i] - my;
    sxy += dx * dy;
    sxx += dx * dx;
    syy += dy * dy;
  }
  // The score lies between -1 and 1 and ignores offset and positive gain: y = 2x + 3 gives 1, y =
  // -x gives -1. A constant image has zero variance, so it yields 0 instead of a division by zero.
  return sxx > 0 && syy > 0 ? sxy / std::sqrt(sxx * syy) : 0.0;
}
