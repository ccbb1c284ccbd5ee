/*
 * Converts small SH, tensor and ODF images held in memory and compares the results with an
 * independent reference: the SH series evaluated direction by direction, the ITK tensor filter run
 * directly, or values set by hand. The anonymous namespace builds the inputs and holds the shared
 * checks for geometry and for refusals. Two kinds of result are told apart: conversions that own a
 * copy must not follow later changes of their source, while views must share its memory and
 * outlive its pointer. Unsupported input has to end in an exception.
 */
#include "itkOrientationDistributionFunction.h"
#include "itkTensorImageToOdfImageFilter.h"
#include "vornBoolProperty.h"
#include "vornConvert.h"
#include "vornDiffusionModellingHelperFunctions.h"
#include "vornModelImageTestFixtures.h"
#include "vornShImage.h"
#include "vornTensorImage.h"

#include <itkImageRegionConstIterator.h>

#include <cmath>
#include <random>

namespace
{
  using namespace vorn::testing::models;
  using vorn::convert::ItkOdfImageType;
  using vorn::convert::ItkTensorImageType;

  // One direction per column: Dirs()(k, i) is component k of direction i, and i is also the index
  // of the ODF value in that direction.
  const auto &Dirs() { return *itk::OrientationDistributionFunction<float, 252>::m_Directions; }

  // Stores the upper triangle row by row, so the diagonal sits at the indices 0, 3 and 5.
  ItkTensorImageType::PixelType Tensor(float xx, float xy, float xz, float yy, float yz, float zz)
  {
    ItkTensorImageType::PixelType t;
    t[0] = xx, t[1] = xy, t[2] = xz, t[3] = yy, t[4] = yz, t[5] = zz;
    return t;
  }

  /** An SH image of two voxels with `count` coefficients (any count), random in [-1, 1]. */
  vorn::ShImage::Pointer RandomShImage(unsigned int count, unsigned int seed = 1)
  {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    // The voxels lie one after the other: with a count of 15, voxel 1 starts at index 15.
    std::vector<float> voxels(2 * count);
    for (float &v : voxels)
      v = value(random);
    auto image = vorn::ShImage::New();
    const unsigned int dims[3] = {2, 1, 1};
    // The count passed here sets the voxel length, not the 6 in the vector type, so one type
    // serves every coefficient count.
    image->Initialize(vorn::MakePixelType<itk::Image<itk::Vector<float, 6>, 3>>(count), 3, dims);
    image->SetVolume(voxels.data());
    return image;
  }

  // Returns a copy, as vnl_vector copies the block it is given; later changes of the image do not
  // reach it.
  vnl_vector<float> CoefficientsOf(vorn::ShImage *image, unsigned int voxel)
  {
    const unsigned int count = static_cast<unsigned int>(image->NumCoefficients());
    const auto *data = static_cast<const float *>(vorn::ImageReadAccessor(image).GetData());
    return vnl_vector<float>(data + voxel * count, count);
  }

  template <class TItkImage>
  void ExpectSameGeometry(const TItkImage *itkImage, const vorn::Image *image)
  {
    const auto *geometry = image->GetGeometry(0);
    for (unsigned int i = 0; i < 3; ++i)
    {
      EXPECT_EQ(itkImage->GetLargestPossibleRegion().GetSize()[i], image->GetDimension(static_cast<int>(i)));
      EXPECT_NEAR(itkImage->GetOrigin()[i], geometry->GetOrigin()[i], 1e-12);
      EXPECT_NEAR(itkImage->GetSpacing()[i], geometry->GetSpacing()[i], 1e-12);
      // ITK keeps direction and spacing apart, while the index-to-world matrix holds their
      // product. Column j is therefore scaled by spacing j: an identity direction with spacing 2
      // gives 2 on the diagonal.
      for (unsigned int j = 0; j < 3; ++j)
        EXPECT_NEAR(itkImage->GetDirection()(i, j) * itkImage->GetSpacing()[j],
                    geometry->GetIndexToWorldTransform()->GetMatrix()(i, j), 1e-12);
    }
  }

  template <class TFunction>
  void ExpectRefusal(TFunction convert, const std::string &message)
  {
    try
    {
      convert();
      // Reached only if convert() returns; without it a conversion that accepts bad input would
      // pass unnoticed.
      ADD_FAILURE() << "no exception, expected " << message;
    }
    catch (const vorn::Exception &e)
    {
      EXPECT_EQ(e.GetDescription(), message);
    }
  }
} // namespace

TEST(Convert, ShToOdfRefusesWhatIsNoSupportedShImage)
{
  const std::string notSh = "Input image is not a SH image!";
  ExpectRefusal([] { vorn::convert::GetItkOdfFromShImage(nullptr); }, notSh);
  ExpectRefusal([] { vorn::convert::GetOdfFromShImage(vorn::TensorImage::New().GetPointer()); }, notSh);
  // Six components would fit order 2, so this image can be refused only for its class, not for its
  // count.
  auto plain = vorn::Image::New();
  const unsigned int dims[3] = {1, 1, 1};
  plain->Initialize(vorn::MakePixelType<itk::Image<itk::Vector<float, 6>, 3>>(6), 3, dims);
  ExpectRefusal([&] { vorn::convert::GetItkOdfFromShImage(plain.GetPointer()); }, notSh);

  const std::string order = "SH orders higher than 12 are not supported!";
  // These are the counts of order 3 (4 * 5 / 2 = 10), order 0 (1) and order 14 (15 * 16 / 2 =
  // 120): an odd order, one too low and one too high, all refused with the same message.
  for (unsigned int count : {10u, 1u, 120u})
    ExpectRefusal([&] { vorn::convert::GetItkOdfFromShImage(RandomShImage(count).GetPointer()); }, order);
  ExpectRefusal([] { vorn::convert::GetItkOdfFromShImage(vorn::ShImage::New().GetPointer()); }, order);
}

TEST(Convert, ShToOdfEvaluatesEveryOrderInTheImagesConvention)
{
  for (int order = 2; order <= 12; order += 2)
  {
    // Number of functions of even degree up to the order: order 4 gives 5 * 6 / 2 = 15.
    const unsigned int count = (order + 1) * (order + 2) / 2;
    auto image = RandomShImage(count, order);
    // Voxel 1 is compared rather than voxel 0, so a wrong stride between voxels shows up.
    const vnl_vector<float> c = CoefficientsOf(image, 1);
    ItkOdfImageType::Pointer odfs[2];
    for (auto convention : {vorn::ShImage::FSL, vorn::ShImage::MRTRIX})
    {
      image->SetShConvention(convention);
      // The convention doubles as the array index, so FSL and MRTRIX must have the values 0 and 1.
      odfs[convention] = vorn::convert::GetItkOdfFromShImage(image.GetPointer());
      ExpectSameGeometry(odfs[convention].GetPointer(), image);
      const auto odf = odfs[convention]->GetPixel({{1, 0, 0}});
      for (unsigned int i = 0; i < 252; ++i)
      {
        const vnl_vector_fixed<double, 3> d(Dirs()(0, i), Dirs()(1, i), Dirs()(2, i));
        const float expected = vorn::sh::GetValue(c, order, d, convention == vorn::ShImage::MRTRIX);
        // The tolerance is absolute near zero and grows with the value: an expected 3 allows 4e-5.
        EXPECT_NEAR(odf[i], expected, 1e-5 * (1 + std::abs(expected))) << order << " " << convention << " " << i;
      }
    }
    // If the convention were ignored both here and in GetValue, the loop above would still pass.
    // Requiring more than 100 of the 252 values to differ rules that out.
    int differing = 0;
    for (unsigned int i = 0; i < 252; ++i)
      differing += std::abs(odfs[0]->GetPixel({{1, 0, 0}})[i] - odfs[1]->GetPixel({{1, 0, 0}})[i]) > 1e-3f;
    EXPECT_GT(differing, 100) << order;
  }
}

TEST(Convert, OdfImagesOwnTheirVoxels)
{
  auto sh = RandomShImage(15);
  const ItkOdfImageType::Pointer itkOdfs = vorn::convert::GetItkOdfFromShImage(sh.GetPointer());
  const vorn::OdfImage::Pointer odfs = vorn::convert::GetOdfFromShImage(sh.GetPointer());
  EXPECT_STREQ(odfs->GetNameOfClass(), "OdfImage");
  // The cast gives null for a missing property as well as for one of another type, hence the
  // ASSERT before it is used.
  auto mark = dynamic_cast<vorn::BoolProperty *>(odfs->GetProperty("IsOdfImage").GetPointer());
  ASSERT_NE(mark, nullptr);
  EXPECT_TRUE(mark->GetValue());
  ExpectSameGeometry(itkOdfs.GetPointer(), odfs);

  const auto *values = static_cast<const float *>(vorn::ImageReadAccessor(odfs).GetData());
  // Two conversions of one source must not end up with the same buffer.
  EXPECT_NE(static_cast<const void *>(values), itkOdfs->GetBufferPointer());
  for (unsigned int i = 0; i < 2 * 252; ++i)
    EXPECT_EQ(values[i], itkOdfs->GetBufferPointer()->GetDataPointer()[i]) << i;

  // Neither the SH image nor the ITK result reaches the copy.
  const std::vector<float> before(values, values + 2 * 252);
  const std::vector<float> zeros(2 * 15, 0.0f);
  sh->SetVolume(zeros.data());
  itkOdfs->GetBufferPointer()[0].Fill(5.0f);
  EXPECT_EQ(std::vector<float>(values, values + 2 * 252), before);
}

TEST(Convert, TensorToOdfEqualsTheFilterAndOwnsItsCopy)
{
  const auto tensor = Tensor(2e-3f, 0.4e-3f, -0.1e-3f, 1e-3f, 0.2e-3f, 0.5e-3f);
  const auto itkTensors = ItkLine<ItkTensorImageType>({Tensor(1e-3f, 0, 0, 1e-3f, 0, 1e-3f), tensor});
  auto tensors = ModelFrom<vorn::TensorImage>(itkTensors.GetPointer());

  auto filter = itk::TensorImageToOdfImageFilter<float, float>::New();
  filter->SetInput(itkTensors);
  filter->Update();
  // The output is held by a raw pointer, so the filter has to live until the last comparison.
  const ItkOdfImageType *direct = filter->GetOutput();

  const ItkOdfImageType::Pointer viaItk = vorn::convert::GetItkOdfFromTensorImage(tensors.GetPointer());
  const vorn::OdfImage::Pointer odfs = vorn::convert::GetOdfFromTensorImage(tensors.GetPointer());
  ExpectSameGeometry(viaItk.GetPointer(), tensors);
  ExpectSameGeometry(direct, odfs);
  // Voxel 0 is isotropic, so no direction is preferred and the values, which sum to 1, are 1/252
  // each.
  for (unsigned int i = 0; i < 252; ++i)
    EXPECT_NEAR(viaItk->GetPixel({{0, 0, 0}})[i], 1.0 / 252, 1e-8) << i;

  const auto *values = static_cast<const float *>(vorn::ImageReadAccessor(odfs).GetData());
  const float *expected = direct->GetBufferPointer()->GetDataPointer();
  for (unsigned int i = 0; i < 2 * 252; ++i)
  {
    // Exact equality is asked for: the conversions must do the same float arithmetic as the
    // filter, not merely come close.
    EXPECT_EQ(values[i], expected[i]) << i;
    EXPECT_EQ(viaItk->GetBufferPointer()->GetDataPointer()[i], expected[i]) << i;
  }

  const std::vector<float> before(values, values + 2 * 252);
  const std::vector<float> zeros(2 * 6, 0.0f);
  tensors->SetVolume(zeros.data());
  EXPECT_EQ(std::vector<float>(values, values + 2 * 252), before);
}

TEST(Convert, ItkViewsShareTheVoxelsAndKeepTheImageAlive)
{
  auto tensors = ModelFrom<vorn::TensorImage>(ItkLine<ItkTensorImageType>({Tensor(1, 0, 0, 2, 0, 3)}).GetPointer());
  ItkOdfImageType::PixelType peak;
  peak.Fill(0);
  peak[7] = 1;
  auto odfs = ModelFrom<vorn::OdfImage>(ItkLine<ItkOdfImageType>({peak}).GetPointer());

  ItkTensorImageType::Pointer tensorView = vorn::convert::GetItkTensorFromTensorImage(tensors.GetPointer());
  ItkOdfImageType::Pointer odfView = vorn::convert::GetItkOdfFromOdfImage(odfs.GetPointer());
  // Equal addresses prove a view; equal values alone would also fit a copy.
  EXPECT_EQ(static_cast<const void *>(tensorView->GetBufferPointer()), vorn::ImageReadAccessor(tensors).GetData());
  EXPECT_EQ(static_cast<const void *>(odfView->GetBufferPointer()), vorn::ImageReadAccessor(odfs).GetData());
  ExpectSameGeometry(tensorView.GetPointer(), tensors);
  ExpectSameGeometry(odfView.GetPointer(), odfs);

  // Component 3 is yy, 2 until now; the write through the view must appear in the model image.
  tensorView->GetBufferPointer()[0][3] = 9;
  EXPECT_EQ(static_cast<const float *>(vorn::ImageReadAccessor(tensors).GetData())[3], 9.0f);

  // Drops the test's own pointers to the images. From here on the views alone must keep the voxels
  // alive, or the reads below would touch freed memory.
  tensors = nullptr;
  odfs = nullptr;
  EXPECT_EQ(tensorView->GetPixel({{0, 0, 0}})[5], 3.0f);
  EXPECT_EQ(odfView->GetPixel({{0, 0, 0}})[7], 1.0f);

  // An ODF image handed to the tensor conversions must be refused, just like a null image.
  auto other = ModelFrom<vorn::OdfImage>(ItkLine<ItkOdfImageType>({peak}).GetPointer());
  EXPECT_THROW(vorn::convert::GetItkTensorFromTensorImage(other.GetPointer()), itk::ExceptionObject);
  EXPECT_THROW(vorn::convert::GetItkOdfFromOdfImage(nullptr), itk::ExceptionObject);
  EXPECT_THROW(vorn::convert::GetItkOdfFromTensorImage(other.GetPointer()), itk::ExceptionObject);
}

TEST(Convert, StaleOrderCacheEndsInAnExceptionNotAnOverrun)
{
  auto image = RandomShImage(28);
  // This call must stay before the second Initialize: the image has to have answered order 6
  // before its voxels shrink to 15 coefficients, which is order 4.
  EXPECT_EQ(image->ShOrder(), 6);
  const unsigned int dims[3] = {1, 1, 1};
  image->Initialize(vorn::MakePixelType<itk::Image<itk::Vector<float, 6>, 3>>(15), 3, dims);
  // Order 6 reads 28 coefficients, but the single voxel now holds 15, so going on with the old
  // order would run 13 floats past its end.
  EXPECT_THROW(vorn::convert::GetItkOdfFromShImage(image.GetPointer()), itk::ExceptionObject);
}
