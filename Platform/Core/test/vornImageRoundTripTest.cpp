// Every ITK image type the toolkit converts goes ITK -> toolkit -> ITK both
// ways (copying cast and shared view) and comes back unchanged.

#include "vornImageCast.h"
#include "vornImageInitializeByItk.h"
#include "vornImageReadAccessor.h"
#include "vornImageToItk.h"

#include <gtest/gtest.h>
#include <itkDiffusionTensor3D.h>
#include <itkImage.h>
#include <itkRGBAPixel.h>
#include <itkVector.h>
#include <itkVectorImage.h>

#include <cmath>
#include <cstring>

namespace
{
  using C = itk::CommonEnums::IOComponent;
  using K = itk::CommonEnums::IOPixel;

  /** What the toolkit pixel type of each ITK image type must be. */
  template <typename TImage>
  struct Expected;
// Specialises the expectation for one scalar image type. The primary template is only declared, so
// an image type without a specialisation fails to compile instead of passing unchecked. The
// expansion ends without a semicolon, which each use supplies.
#define EXPECTED_SCALAR(T, D, code, size)                                                                              \
  template <>                                                                                                          \
  struct Expected<itk::Image<T, D>>                                                                                    \
  {                                                                                                                    \
    static constexpr C component = C::code;                                                                            \
    static constexpr K kind = K::SCALAR;                                                                               \
    static constexpr std::size_t bytes = size;                                                                         \
    static constexpr unsigned int components = 1;                                                                      \
  }
  EXPECTED_SCALAR(unsigned char, 3, UCHAR, 1);
  EXPECTED_SCALAR(char, 3, CHAR, 1);
  EXPECTED_SCALAR(unsigned short, 3, USHORT, 2);
  EXPECTED_SCALAR(short, 3, SHORT, 2);
  EXPECTED_SCALAR(unsigned int, 3, UINT, 4);
  EXPECTED_SCALAR(int, 3, INT, 4);
  EXPECTED_SCALAR(float, 3, FLOAT, 4);
  EXPECTED_SCALAR(double, 3, DOUBLE, 8);
  // The time axis of a 4D image adds neither components nor bytes per component, so these rows
  // match their 3D counterparts.
  EXPECTED_SCALAR(short, 4, SHORT, 2);
  EXPECTED_SCALAR(float, 4, FLOAT, 4);
#undef EXPECTED_SCALAR
  // The vector length is not part of this type. The 65 is the length MakeItkImage gives the image,
  // and the converted pixel type has to report it again.
  template <>
  struct Expected<itk::VectorImage<short, 3>>
  {
    static constexpr C component = C::SHORT;
    static constexpr K kind = K::VECTOR;
    static constexpr std::size_t bytes = 2;
    static constexpr unsigned int components = 65;
  };
  template <>
  struct Expected<itk::VectorImage<double, 3>>
  {
    static constexpr C component = C::DOUBLE;
    static constexpr K kind = K::VECTOR;
    static constexpr std::size_t bytes = 8;
    static constexpr unsigned int components = 5;
  };
  // One partial specialisation covers each vector length in the type list, because N is part of
  // the pixel type.
  template <unsigned int N>
  struct Expected<itk::Image<itk::Vector<float, N>, 3>>
  {
    static constexpr C component = C::FLOAT;
    static constexpr K kind = K::VECTOR;
    static constexpr std::size_t bytes = 4;
    static constexpr unsigned int components = N;
  };
  template <>
  struct Expected<itk::Image<itk::DiffusionTensor3D<float>, 3>>
  {
    static constexpr C component = C::FLOAT;
    // Six floats, just like itk::Vector<float, 6>; only the pixel kind tells the two apart, so it
    // has to survive the conversion.
    static constexpr K kind = K::DIFFUSIONTENSOR3D;
    static constexpr std::size_t bytes = 4;
    static constexpr unsigned int components = 6;
  };
  template <>
  struct Expected<itk::Image<itk::RGBAPixel<unsigned char>, 3>>
  {
    static constexpr C component = C::UCHAR;
    static constexpr K kind = K::RGBA;
    static constexpr std::size_t bytes = 1;
    static constexpr unsigned int components = 4;
  };

  /** An oblique direction: R of a rotation about (1, 2, 2)/3 by 0.7 rad. */
  template <typename TDirection>
  TDirection Oblique()
  {
    // The axis has unit length, 1/9 + 4/9 + 4/9 = 1, which the rotation formula below requires.
    const double axis[3] = {1.0 / 3, 2.0 / 3, 2.0 / 3};
    const double c = std::cos(0.7), s = std::sin(0.7);
    TDirection r;
    // The loop below fills only the upper 3x3 block. For a 4D direction the identity leaves the
    // time axis unmixed with space.
    r.SetIdentity();
    const double cross[3][3] = {{0, -axis[2], axis[1]}, {axis[2], 0, -axis[0]}, {-axis[1], axis[0], 0}};
    // Rodrigues' formula: cos * I + (1 - cos) * a * aT + sin * [a]x. For example r[0][1] is about
    // 0.052 - 0.429 = -0.377, while r[1][0] is about 0.052 + 0.429 = 0.482. As the matrix is not
    // symmetric, a transposed direction would be noticed.
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        r[i][j] = (i == j ? c : 0.0) + (1 - c) * axis[i] * axis[j] + s * cross[i][j];
    return r;
  }

  /** A small image with spacing (2, 1, 3), an oblique direction and a
   *  pattern in every component. */
  template <typename TImage>
  typename TImage::Pointer MakeItkImage()
  {
    constexpr unsigned int D = TImage::ImageDimension;
    auto image = TImage::New();
    typename TImage::SizeType size;
    typename TImage::SpacingType spacing;
    typename TImage::PointType origin;
    // The extents differ from each other, so swapped axes cannot pass as a correct result.
    const unsigned int sizes[4] = {3, 4, 5, 2};
    // Time is not placed in space: a fourth axis has spacing 1 and origin 0.
    const double spacings[4] = {2, 1, 3, 1};
    const double origins[4] = {1, -2, 3.5, 0};
    for (unsigned int i = 0; i < D; ++i)
    {
      size[i] = sizes[i];
      spacing[i] = spacings[i];
      origin[i] = origins[i];
    }
    image->SetRegions(size);
    image->SetSpacing(spacing);
    image->SetOrigin(origin);
    image->SetDirection(Oblique<typename TImage::DirectionType>());
    // Sets the run-time length of a VectorImage and so must come before Allocate; the other image
    // types have their length fixed by the pixel type.
    image->SetNumberOfComponentsPerPixel(Expected<TImage>::components);
    image->Allocate();

    using Component = typename vorn::PixelTypeTraits<typename TImage::PixelType>::ComponentType;
    auto *values = reinterpret_cast<Component *>(image->GetBufferPointer());
    // Counts components, not voxels: 3 * 4 * 5 voxels of 65 components give 3900, and the 4D
    // scalar images give 60 * 2 = 120.
    const std::size_t count = image->GetLargestPossibleRegion().GetNumberOfPixels() * Expected<TImage>::components;
    // The remainder stays within 0 to 119, which fits even a signed char. As 37 and 120 share no
    // factor, 120 consecutive components all differ: index 3 gives 111 and index 4 gives 148 - 120
    // = 28. Shifted or reordered data therefore changes the bytes.
    for (std::size_t i = 0; i < count; ++i)
      values[i] = static_cast<Component>((i * 37) % 120);
    return image;
  }

  // Compares grid, geometry and voxels. The fatal assertions leave only this helper; the calling
  // test goes on.
  template <typename TImage>
  void ExpectSameImage(const TImage *expected, const TImage *actual)
  {
    ASSERT_NE(actual, nullptr);
    EXPECT_EQ(actual->GetLargestPossibleRegion(), expected->GetLargestPossibleRegion());
    // The whole image must be in memory, not just a part of its largest region.
    EXPECT_EQ(actual->GetBufferedRegion(), expected->GetLargestPossibleRegion());
    EXPECT_EQ(actual->GetNumberOfComponentsPerPixel(), expected->GetNumberOfComponentsPerPixel());
    for (unsigned int i = 0; i < TImage::ImageDimension; ++i)
    {
      // Geometry is compared with a tolerance because conversion may round it, while the voxel
      // bytes further down must match exactly.
      EXPECT_NEAR(actual->GetSpacing()[i], expected->GetSpacing()[i], 1e-12);
      EXPECT_NEAR(actual->GetOrigin()[i], expected->GetOrigin()[i], 1e-12);
      for (unsigned int j = 0; j < TImage::ImageDimension; ++j)
        EXPECT_NEAR(actual->GetDirection()[i][j], expected->GetDirection()[i][j], 1e-12) << i << "," << j;
    }
    // For the tensor image this is 60 voxels * 6 components * 4 bytes = 1440 bytes.
    const std::size_t bytes = expected->GetLargestPossibleRegion().GetNumberOfPixels() * Expected<TImage>::components *
                              Expected<TImage>::bytes;
    // Fatal, because memcmp must not be handed a null pointer.
    ASSERT_NE(actual->GetBufferPointer(), nullptr);
    EXPECT_EQ(std::memcmp(actual->GetBufferPointer(), expected->GetBufferPointer(), bytes), 0);
  }
} // namespace

// Holds no state; it exists so that GoogleTest can instantiate the test once for each type in the
// list below.
template <typename TImage>
class ImageRoundTrip : public ::testing::Test
{
};

using ConvertedTypes = ::testing::Types<itk::Image<unsigned char, 3>,
                                        itk::Image<char, 3>,
                                        itk::Image<unsigned short, 3>,
                                        itk::Image<short, 3>,
                                        itk::Image<unsigned int, 3>,
                                        itk::Image<int, 3>,
                                        itk::Image<float, 3>,
                                        itk::Image<double, 3>,
                                        itk::Image<short, 4>,
                                        itk::Image<float, 4>,
                                        itk::VectorImage<short, 3>,
                                        itk::VectorImage<double, 3>,
                                        itk::Image<itk::Vector<float, 6>, 3>,
                                        itk::Image<itk::Vector<float, 15>, 3>,
                                        itk::Image<itk::Vector<float, 28>, 3>,
                                        itk::Image<itk::Vector<float, 45>, 3>,
                                        itk::Image<itk::Vector<float, 66>, 3>,
                                        itk::Image<itk::Vector<float, 91>, 3>,
                                        itk::Image<itk::Vector<float, 252>, 3>,
                                        itk::Image<itk::DiffusionTensor3D<float>, 3>,
                                        itk::Image<itk::RGBAPixel<unsigned char>, 3>>;
// Has to stand before the first TYPED_TEST of this suite, which relies on the registered type
// list.
TYPED_TEST_SUITE(ImageRoundTrip, ConvertedTypes);

TYPED_TEST(ImageRoundTrip, ComesBackUnchanged)
{
  using ItkImage = TypeParam;
  constexpr unsigned int D = ItkImage::ImageDimension;
  const typename ItkImage::Pointer original = MakeItkImage<ItkImage>();
  // Only a 4D image has an extent at index 3, here 2; a 3D image counts as one time step.
  const unsigned int timeSteps = D == 4 ? original->GetLargestPossibleRegion().GetSize()[3] : 1;

  // In by initialisation and one SetVolume per time step ...
  auto image = vorn::Image::New();
  // Gives the image its grid and pixel type first, since the volume size read next depends on
  // both.
  image->InitializeByItk(original.GetPointer());
  const std::size_t volumeBytes = image->GetVolumeSizeInBytes();
  // ITK stores the last axis slowest, so each time step is one contiguous block. The char pointer
  // makes the offset count bytes: for 4D short, a volume is 60 * 2 = 120 bytes and step 1 starts
  // at byte 120.
  for (unsigned int t = 0; t < timeSteps; ++t)
    image->SetVolume(reinterpret_cast<const char *>(original->GetBufferPointer()) + t * volumeBytes, t);
  // ... and by the copying cast.
  vorn::Image::Pointer cast;
  // The output pointer is still null here, so the cast has to create the image.
  vorn::CastToVornImage(original.GetPointer(), cast);
  ASSERT_TRUE(cast);

  const vorn::PixelType type = image->GetPixelType(0);
  EXPECT_EQ(type.GetComponentType(), Expected<ItkImage>::component);
  EXPECT_EQ(type.GetPixelType(), Expected<ItkImage>::kind);
  EXPECT_EQ(type.GetBytesPerComponent(), Expected<ItkImage>::bytes);
  EXPECT_EQ(type.GetNumberOfComponents(), Expected<ItkImage>::components);
  EXPECT_EQ(type, vorn::MakePixelType<ItkImage>(Expected<ItkImage>::components));
  EXPECT_EQ(image->GetTimeSteps(), timeSteps);
  EXPECT_EQ(cast->GetPixelType(0), type);
  // Both ways in must yield the same bytes over the whole channel, all time steps included. The
  // temporary accessors live until the end of the full expression, so their pointers stay valid
  // during memcmp.
  EXPECT_EQ(std::memcmp(vorn::ImageReadAccessor(cast).GetData(),
                        vorn::ImageReadAccessor(image).GetData(),
                        image->GetChannelSizeInBytes()),
            0);

  typename ItkImage::Pointer copied;
  vorn::CastToItkImage(image.GetPointer(), copied);
  ExpectSameImage<ItkImage>(original, copied);
  // Equal content at a different address shows that the cast copied the voxels.
  EXPECT_NE(static_cast<const void *>(copied->GetBufferPointer()), vorn::ImageReadAccessor(image).GetData());

  // The way back without a copy, run on the image made by the cast, so both toolkit images get
  // converted back.
  auto view = vorn::ImageToItk<ItkImage>::New();
  view->SetInput(cast.GetPointer());
  // The output is filled only when the filter runs, so this must come before GetOutput is
  // examined.
  view->Update();
  ExpectSameImage<ItkImage>(original, view->GetOutput());
  // The same address as the toolkit image shows that the voxels are shared, in contrast to the
  // cast above.
  EXPECT_EQ(static_cast<const void *>(view->GetOutput()->GetBufferPointer()), vorn::ImageReadAccessor(cast).GetData());
}
