/*
 * Tests the exporter that lays a 3D image of coefficient vectors out as a 4D float image, together
 * with the importer that reads it back. ShItkImage builds an input whose values come from
 * Coefficient, and ExportAndImport sends it through both classes, checking the 4D image first and
 * the round trip second. Both classes are driven in the same order: set the input, call
 * GenerateData, then fetch the result. The remaining tests cover a missing input, an empty axis
 * and inputs that must throw and leave no output behind.
 */
#include "itkShCoefficientImageExporter.h"
#include "itkShCoefficientImageImporter.h"
#include "vornModelFileTestFixtures.h"

#include <itkImageRegionIteratorWithIndex.h>

#include <gtest/gtest.h>

namespace
{
  template <int L>
  using Exporter = itk::ShCoefficientImageExporter<float, L>;

  /** Coefficient j of voxel (x, y, z); negative for odd j, so signs show. */
  float Coefficient(const itk::Index<3> &i, unsigned int j)
  {
    // The sum is a multiple of 0.25 and small enough for float to hold exactly, so the tests can
    // compare with ASSERT_EQ. Voxel (2, 1, 3) with j = 1 gives -(1 + 0.5 + 10 + 300) = -311.5.
    return (j % 2 ? -1.0f : 1.0f) * (j + 0.25f * i[0] + 10.0f * i[1] + 100.0f * i[2]);
  }

  template <int L>
  typename Exporter<L>::InputImageType::Pointer ShItkImage(const std::array<unsigned int, 3> &size)
  {
    using ImageType = typename Exporter<L>::InputImageType;
    auto image = ImageType::New();
    image->SetRegions(typename ImageType::RegionType(typename ImageType::SizeType{{size[0], size[1], size[2]}}));
    // 0.1 differs between float and double while 2.5 is exact in both, so the geometry checks can
    // tell which precision a value passed through.
    const double spacing[3] = {0.1, 2.5, 1.0};
    const double origin[3] = {0.1, 2.5, -3.0};
    image->SetSpacing(spacing);
    image->SetOrigin(origin);
    typename ImageType::DirectionType direction;
    direction.Fill(0);
    // A signed axis permutation that is not symmetric: a transposed matrix or a lost sign would
    // fail the direction checks.
    direction(0, 2) = 1, direction(1, 0) = -1, direction(2, 1) = 1;
    image->SetDirection(direction);
    image->Allocate();
    for (itk::ImageRegionIteratorWithIndex<ImageType> it(image, image->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
      for (unsigned int j = 0; j < Exporter<L>::NumberOfCoefficients; ++j)
        it.Value()[j] = Coefficient(it.GetIndex(), j);
    return image;
  }

  template <int L>
  void ExportAndImport()
  {
    // A failed ASSERT returns from this helper only, so the test goes on with the next order; the
    // trace names the order that failed.
    SCOPED_TRACE(L);
    constexpr unsigned int N = Exporter<L>::NumberOfCoefficients;
    auto input = ShItkImage<L>({3, 2, 4});
    auto exporter = Exporter<L>::New();
    exporter->SetInputImage(input);
    exporter->GenerateData();
    auto file = exporter->GetOutputImage();
    ASSERT_TRUE(file);

    const auto size = file->GetLargestPossibleRegion().GetSize();
    EXPECT_EQ(size[0], 3u);
    EXPECT_EQ(size[1], 2u);
    EXPECT_EQ(size[2], 4u);
    EXPECT_EQ(size[3], N);
    EXPECT_EQ(file->GetSpacing()[0], 0.1);
    EXPECT_EQ(file->GetSpacing()[3], 1.0);
    // The origin is expected as 0.1 rounded to float and widened again, whereas the spacing above
    // keeps its double value.
    EXPECT_EQ(file->GetOrigin()[0], 0.10000000149011612);
    EXPECT_EQ(file->GetOrigin()[1], 2.5);
    EXPECT_EQ(file->GetOrigin()[3], 0.0);
    for (unsigned int r = 0; r < 4; ++r)
      for (unsigned int c = 0; c < 4; ++c)
      {
        // The input's 3x3 direction fills the upper left block; the coefficient axis gets identity
        // entries, so it stays independent of space.
        const double expected = (r < 3 && c < 3) ? input->GetDirection()(r, c) : (r == c ? 1.0 : 0.0);
        EXPECT_EQ(file->GetDirection()(r, c), expected) << r << "," << c;
      }
    for (itk::ImageRegionIteratorWithIndex<itk::Image<float, 4>> it(file, file->GetLargestPossibleRegion()); !it.IsAtEnd();
         ++it)
    {
      const auto &i = it.GetIndex();
      ASSERT_EQ(it.Get(), Coefficient({{i[0], i[1], i[2]}}, static_cast<unsigned int>(i[3])));
    }

    auto importer = itk::ShCoefficientImageImporter<float, L>::New();
    importer->SetInputImage(file);
    importer->GenerateData();
    auto back = importer->GetCoefficientImage();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->GetLargestPossibleRegion(), input->GetLargestPossibleRegion());
    // After the import the spacing is float-rounded too, hence the literal instead of a comparison
    // with the input's spacing.
    EXPECT_EQ(back->GetSpacing()[0], 0.10000000149011612);
    EXPECT_EQ(back->GetSpacing()[1], 2.5);
    EXPECT_EQ(back->GetOrigin()[0], 0.10000000149011612);
    EXPECT_EQ(back->GetDirection(), input->GetDirection());
    for (itk::ImageRegionIteratorWithIndex<typename Exporter<L>::InputImageType> it(input, input->GetLargestPossibleRegion());
         !it.IsAtEnd(); ++it)
      ASSERT_EQ(back->GetPixel(it.GetIndex()), it.Get());
  }
} // namespace

TEST(ShCoefficientImageExporter, EveryOrderExportsTheFileLayoutAndImportsBack)
{
  ExportAndImport<2>();
  ExportAndImport<4>();
  ExportAndImport<6>();
  ExportAndImport<8>();
  ExportAndImport<10>();
  ExportAndImport<12>();
}

TEST(ShCoefficientImageExporter, WithoutInputNothingIsMade)
{
  auto exporter = Exporter<4>::New();
  // A missing input is not an error: the call returns without throwing and the output stays null.
  exporter->GenerateData();
  EXPECT_FALSE(exporter->GetOutputImage());
  auto importer = itk::ShCoefficientImageImporter<float, 4>::New();
  importer->GenerateData();
  EXPECT_FALSE(importer->GetCoefficientImage());
  EXPECT_STREQ(exporter->GetNameOfClass(), "ShCoefficientImageExporter");
  EXPECT_STREQ(importer->GetNameOfClass(), "ShCoefficientImageImporter");
}

TEST(ShCoefficientImageExporter, EmptyAxisGivesAnEmptyFileImage)
{
  auto exporter = Exporter<2>::New();
  exporter->SetInputImage(ShItkImage<2>({3, 0, 2}));
  exporter->GenerateData();
  ASSERT_TRUE(exporter->GetOutputImage());
  EXPECT_EQ(exporter->GetOutputImage()->GetLargestPossibleRegion().GetNumberOfPixels(), 0u);
  // The coefficient axis keeps its size even without voxels: order 2 has 3 * 4 / 2 = 6
  // coefficients.
  EXPECT_EQ(exporter->GetOutputImage()->GetLargestPossibleRegion().GetSize(3), 6u);
}

TEST(ShCoefficientImageExporter, InputsThatWouldBeReadOutOfBoundsAreRefused)
{
  // A buffer that holds only part of the image.
  auto partial = ShItkImage<2>({3, 2, 2});
  auto region = partial->GetLargestPossibleRegion();
  region.SetIndex(0, 1);
  region.SetSize(0, 2);
  // This changes the recorded region without reallocating: the buffer now claims x = 1 to 2 while
  // the image still spans x = 0 to 2.
  partial->SetBufferedRegion(region);
  auto exporter = Exporter<2>::New();
  exporter->SetInputImage(partial);
  EXPECT_THROW(exporter->GenerateData(), itk::ExceptionObject);
  EXPECT_FALSE(exporter->GetOutputImage());

  // A file image whose fourth size is not the order's count.
  auto importer = itk::ShCoefficientImageImporter<float, 4>::New();
  importer->SetInputImage(vorn::testing::files::Scalar4D({2, 2, 2, 6}));
  try
  {
    importer->GenerateData();
    FAIL() << "no exception";
  }
  catch (const itk::ExceptionObject &e)
  {
    // Order 4 needs 5 * 6 / 2 = 15 values, so the 6 that would suit order 2 are refused, and the
    // message must state the size found.
    EXPECT_NE(std::string(e.GetDescription()).find("6 values on its fourth axis"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(importer->GetCoefficientImage());
}
