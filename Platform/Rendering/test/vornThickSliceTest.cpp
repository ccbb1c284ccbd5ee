// Thick slices of the image mapper: the renderer's plane node asks for a
// projection over "reslice.thickslices.num" slices on each side.
#include "vornBaseRenderer.h"
#include "vornImageCast.h"
#include "vornImageVtkMapper2D.h"
#include "vornIntProperty.h"
#include "vornRenderWindow.h"
#include "vornRenderingManager.h"
#include "vornResliceMethodProperty.h"
#include "vornSliceNavigationController.h"
#include "vornStandaloneDataStorage.h"

#include <itkImage.h>
#include <itkImageRegionIterator.h>
#include <vtkImageData.h>

#include <gtest/gtest.h>

TEST(ImageVtkMapper2DThickSlices, ProjectsAroundTheSlice)
{
  // A 10 x 10 x 9 ramp along z: voxel value 10 z.
  using ItkImage = itk::Image<float, 3>;
  auto itkImage = ItkImage::New();
  itkImage->SetRegions(ItkImage::SizeType{{10, 10, 9}});
  itkImage->Allocate();
  for (itk::ImageRegionIterator<ItkImage> it(itkImage, itkImage->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
    it.Set(10.0f * it.GetIndex()[2]);
  vorn::Image::Pointer image;
  vorn::CastToVornImage(itkImage.GetPointer(), image);
  auto storage = vorn::StandaloneDataStorage::New();
  auto node = vorn::DataNode::New();
  node->SetData(image); // the level window spans the values 0 to 80
  storage->Add(node);

  auto window = vorn::RenderWindow::New(nullptr, "thick slices");
  vorn::BaseRenderer *renderer = window->GetRenderer();
  renderer->SetDataStorage(storage);
  renderer->SetMapperID(vorn::BaseRenderer::Standard2D);
  window->GetSliceNavigationController()->SetDefaultViewDirection(vorn::AnatomicalPlane::Axial);
  ASSERT_TRUE(vorn::RenderingManager::GetInstance()->InitializeViews(storage->ComputeBoundingGeometry3D()));
  vorn::Point3D centre;
  centre[0] = 5, centre[1] = 5, centre[2] = 4;
  window->GetSliceNavigationController()->SelectSliceByPoint(centre);

  auto *mapper = dynamic_cast<vorn::ImageVtkMapper2D *>(node->GetMapper(vorn::BaseRenderer::Standard2D));
  ASSERT_NE(nullptr, mapper);
  vorn::DataNode *plane = renderer->GetCurrentWorldPlaneGeometryNode();
  auto greyAt = [&]()
  {
    mapper->Update(renderer);
    vtkImageData *slice = mapper->GetLocalStorage(renderer)->m_Slice;
    return static_cast<int>(*static_cast<unsigned char *>(slice->GetScalarPointer(5, 5, 0)));
  };
  struct Case
  {
    unsigned int mode;
    int number;
    double value; // the projected value, mapped through the window 0 to 80
  };
  const std::vector<Case> cases{{0, 2, 40},  // off: the slice itself
                                {1, 0, 40},  // no slices on the sides
                                {1, 2, 60},  // MIP over z = 2 .. 6
                                {2, 1, 120}, // SUM over z = 3 .. 5 (clamped by the window)
                                {3, 2, 40},  // Gaussian mean of a symmetric ramp
                                {1, 2, 60}};
  for (const Case &c : cases)
  {
    plane->SetProperty("reslice.thickslices", vorn::ResliceMethodProperty::New(c.mode));
    plane->SetProperty("reslice.thickslices.num", vorn::IntProperty::New(c.number));
    const int expected = std::min(255, static_cast<int>(c.value / 80.0 * 255.0 + 0.5));
    EXPECT_NEAR(expected, greyAt(), 1) << "mode " << c.mode << ", " << c.number << " slices";
  }
  // Near the last slice only the slices inside the image count.
  centre[2] = 8;
  window->GetSliceNavigationController()->SelectSliceByPoint(centre);
  EXPECT_NEAR(255, greyAt(), 1); // MIP of z = 6 .. 8: 80
}
