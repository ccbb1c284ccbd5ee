// Label-set images from labeled images and binary images from surfaces.
#include "vornLabelSetImage.h"
#include "vornSurfaceToImageFilter.h"
#include "vornStringProperty.h"

#include "vornImageAccessByItk.h"
#include "vornImageCast.h"

#include <itkImage.h>
#include <itkImageRegionConstIteratorWithIndex.h>
#include <vtkSphereSource.h>

#include <gtest/gtest.h>

namespace
{
  using ShortImage = itk::Image<short, 3>;

  // Makes a 10 x 10 x 10 image of zeros with a single 7 at index (1, 2, 3). The three indices
  // differ so that a mix-up of axes would show.
  vorn::Image::Pointer Reference(double spacing, const vorn::Point3D &origin)
  {
    auto itkImage = ShortImage::New();
    ShortImage::SizeType size = {{10, 10, 10}};
    itkImage->SetRegions(size);
    itkImage->SetSpacing(spacing);
    itkImage->SetOrigin(origin);
    itkImage->Allocate();
    // Allocate does not initialise the voxels, so they are zeroed before the one label is set.
    itkImage->FillBuffer(0);
    itkImage->SetPixel({{1, 2, 3}}, 7);
    vorn::Image::Pointer image;
    vorn::CastToVornImage(itkImage.GetPointer(), image);
    return image;
  }

  // The mesh itself is centred at zero and only the geometry's origin moves it to centre, so a
  // filter that ignored the surface geometry would mark the wrong voxels.
  vorn::Surface::Pointer Sphere(double radius, const vorn::Point3D &centre)
  {
    auto source = vtkSmartPointer<vtkSphereSource>::New();
    source->SetRadius(radius);
    source->SetCenter(0, 0, 0);
    source->SetThetaResolution(20);
    source->SetPhiResolution(20);
    source->Update();
    auto surface = vorn::Surface::New();
    surface->SetVtkPolyData(source->GetOutput());
    surface->GetGeometry(0)->SetOrigin(centre);
    return surface;
  }

  vorn::Point3D P(double x, double y, double z)
  {
    vorn::Point3D p;
    p[0] = x;
    p[1] = y;
    p[2] = z;
    return p;
  }
} // namespace

TEST(LabelSetImage, TakesGridAndLabels)
{
  auto reference = Reference(2.0, P(-5, 0, 1));
  auto labels = vorn::LabelSetImage::New();
  labels->InitializeByLabeledImage(reference);
  EXPECT_EQ(10u, labels->GetDimension(2));
  EXPECT_EQ(2.0, labels->GetGeometry()->GetSpacing()[0]);
  EXPECT_EQ(-5.0, labels->GetGeometry()->GetOrigin()[0]);
  itk::Image<unsigned short, 3>::Pointer values;
  vorn::CastToItkImage(labels.GetPointer(), values);
  // The mirrored index (3, 2, 1) must be 0, which shows that the axis order survived both casts.
  EXPECT_EQ(7, values->GetPixel({{1, 2, 3}}));
  EXPECT_EQ(0, values->GetPixel({{3, 2, 1}}));

  // After the refused null image the extents are checked again, since a failed call must leave the
  // earlier content alone.
  EXPECT_THROW(labels->InitializeByLabeledImage(nullptr), itk::ExceptionObject);
  EXPECT_EQ(10u, labels->GetDimension(0));
}

TEST(SurfaceToImageFilter, MarksTheVoxelsInsideTheSurfaceOnTheReferenceGrid)
{
  // With origin (10, 0, 0) and spacing 2, voxel (5, 5, 5) lies at (10 + 2 * 5, 10, 10) = (20, 10,
  // 10), exactly the centre of the sphere.
  auto reference = Reference(2.0, P(10, 0, 0));
  auto filter = vorn::SurfaceToImageFilter::New();
  filter->MakeOutputBinaryOn();
  filter->SetInput(Sphere(3.1, P(20, 10, 10)));
  filter->SetImage(reference);
  filter->Update();
  vorn::Image::Pointer output = filter->GetOutput();
  // An assertion rather than an expectation, because the lines below dereference the output.
  ASSERT_TRUE(output);
  EXPECT_EQ(10u, output->GetDimension(1));
  EXPECT_EQ(10.0, output->GetGeometry()->GetOrigin()[0]);
  itk::Image<unsigned char, 3>::Pointer mask;
  vorn::CastToItkImage(output.GetPointer(), mask);
  // Centre voxel (5, 5, 5) and its six neighbours 2 mm away are inside; the
  // voxels 4 mm away are not.
  unsigned int inside = 0;
  // Summing the voxel values counts the marked voxels only because a binary output holds 0 and 1.
  itk::ImageRegionConstIteratorWithIndex<itk::Image<unsigned char, 3>> it(mask, mask->GetLargestPossibleRegion());
  for (; !it.IsAtEnd(); ++it)
    inside += it.Get();
  EXPECT_EQ(1, mask->GetPixel({{5, 5, 5}}));
  EXPECT_EQ(1, mask->GetPixel({{6, 5, 5}}));
  EXPECT_EQ(1, mask->GetPixel({{5, 5, 4}}));
  EXPECT_EQ(0, mask->GetPixel({{7, 5, 5}}));
  EXPECT_EQ(0, mask->GetPixel({{0, 0, 0}}));
  // The lower bound is the centre and its six neighbours. The upper bound is the number of voxel
  // centres up to 4 mm away: 1 + 6 + 12 + 8 + 6 = 33. An ideal ball of radius 3.1 holds 1 + 6 + 12
  // = 19, the twelve being 2.83 mm away.
  EXPECT_GE(inside, 7u);
  EXPECT_LE(inside, 33u);

  // A surface without mesh data makes Update throw, and no output may be left behind.
  auto empty = vorn::SurfaceToImageFilter::New();
  empty->SetInput(vorn::Surface::New());
  empty->SetImage(reference);
  EXPECT_THROW(empty->Update(), itk::ExceptionObject);
  EXPECT_FALSE(empty->GetOutput());
}

TEST(LabelSetImage, OneLabelPerValueAndAnActiveLabel)
{
  auto itkImage = ShortImage::New();
  ShortImage::SizeType size = {{4, 4, 4}};
  itkImage->SetRegions(size);
  itkImage->Allocate();
  itkImage->FillBuffer(0);
  // The value 5 occurs twice and comes before 1 in memory, so the checks below prove both the
  // merging of duplicates and the rising order.
  itkImage->SetPixel({{0, 0, 0}}, 5);
  itkImage->SetPixel({{1, 0, 0}}, 1);
  itkImage->SetPixel({{2, 0, 0}}, 5);
  vorn::Image::Pointer image;
  vorn::CastToVornImage(itkImage.GetPointer(), image);

  auto labels = vorn::LabelSetImage::New();
  labels->InitializeByLabeledImage(image);
  ASSERT_EQ(2u, labels->GetLabels().size());
  EXPECT_EQ(1, labels->GetLabels()[0]->GetValue());
  EXPECT_EQ(5, labels->GetLabels()[1]->GetValue());
  EXPECT_EQ(nullptr, labels->GetActiveLabel());
  // No voxel has the value 2, so the call is refused and there is still no active label.
  EXPECT_FALSE(labels->SetActiveLabel(2));
  EXPECT_EQ(nullptr, labels->GetActiveLabel());
  EXPECT_TRUE(labels->SetActiveLabel(5));
  ASSERT_NE(nullptr, labels->GetActiveLabel());
  EXPECT_EQ(5, labels->GetActiveLabel()->GetValue());

  vorn::Label *label = labels->GetActiveLabel();
  label->SetName("Tract");
  // The name set through the active label is seen through GetLabel, so both return the same object
  // and not a copy.
  EXPECT_EQ("Tract", labels->GetLabel(5)->GetName());
  EXPECT_TRUE(label->SetProperty("key", vorn::StringProperty::New("value")));
  EXPECT_FALSE(label->SetProperty("other", vorn::StringProperty::New("value"), "some context"));
  EXPECT_EQ("value", label->GetProperty("key")->GetValueAsString());
  // The refused call above must not have stored the property under the default context.
  EXPECT_EQ(nullptr, label->GetProperty("other"));

  // An image without a non-zero voxel has no labels.
  itkImage->FillBuffer(0);
  vorn::CastToVornImage(itkImage.GetPointer(), image);
  // Initialising again replaces the old labels, so value 1 can no longer be activated. The raw
  // pointer taken above must not be used from here on.
  labels->InitializeByLabeledImage(image);
  EXPECT_TRUE(labels->GetLabels().empty());
  EXPECT_FALSE(labels->SetActiveLabel(1));
}
