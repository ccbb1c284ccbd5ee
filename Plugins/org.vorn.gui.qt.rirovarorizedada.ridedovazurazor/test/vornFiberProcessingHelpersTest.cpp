// The plug-in's helpers that need no workbench: the labels text and the
// joint between ITK and VTK image pipelines.
#include "vornConnectPipelines.h"
#include "vornFiberExtractionLabels.h"

#include <itkImage.h>
#include <itkImageRegionIteratorWithIndex.h>
#include <itkVTKImageExport.h>
#include <itkVTKImageImport.h>
#include <vtkImageExport.h>
#include <vtkImageImport.h>
#include <vtkNew.h>

#include <gtest/gtest.h>

TEST(FiberExtractionLabels, PiecesBetweenSeparatorsThatAreLabels)
{
  using Labels = std::vector<unsigned short>;
  // A piece counts only if all of it is a number from 0 to 65535; otherwise it is dropped and the
  // remaining pieces still count. Order and duplicates are kept, and a leading plus sign or zeros
  // are accepted.
  const std::vector<std::pair<std::string, Labels>> cases{
    {"1, 2;3", {1, 2, 3}},
    {"ALL", {}},
    {"all", {}},
    {"abc", {}},
    {"+7", {7}},
    {"-1", {}}, // not 65535: a negative label is no label
    {"-1 4", {4}},
    {"65535 65536", {65535}},
    {"99999999999999999999", {}},
    {"1\t2\t\t3", {1, 2, 3}},
    {",,5;;", {5}},
    {"", {}},
    {"+", {}},
    {"3 3 007", {3, 3, 7}},
    {"1.5 2x 0", {0}},
  };
  for (const auto &c : cases)
    EXPECT_EQ(c.second, vorn::ParseFiberExtractionLabels(c.first)) << '"' << c.first << '"';
}

TEST(ConnectPipelines, AnImageThroughVtkAndBackKeepsValuesSpacingAndOrigin)
{
  using ImageType = itk::Image<unsigned char, 3>;
  auto image = ImageType::New();
  ImageType::RegionType region;
  region.SetSize({{4, 3, 2}});
  image->SetRegions(region);
  const double spacing[3] = {0.5, 2.0, 3.0};
  const double origin[3] = {-10.0, 4.5, 7.25};
  image->SetSpacing(spacing);
  image->SetOrigin(origin);
  image->Allocate();
  // Each voxel gets its own value, at most 3 + 20 + 100 = 123, which fits an unsigned char. With
  // three different extents, swapped axes or a shifted buffer would show.
  for (itk::ImageRegionIteratorWithIndex<ImageType> it(image, region); !it.IsAtEnd(); ++it)
    it.Set(static_cast<unsigned char>(it.GetIndex()[0] + 10 * it.GetIndex()[1] + 100 * it.GetIndex()[2]));

  auto itkExporter = itk::VTKImageExport<ImageType>::New();
  itkExporter->SetInput(image);
  vtkNew<vtkImageImport> vtkImporter;
  // The joint hands over callbacks and plain pointers to the exporter, which do not keep it alive.
  // All four filters therefore have to exist until the update is done.
  vorn::ConnectPipelines(itkExporter, vtkImporter.GetPointer());

  vtkNew<vtkImageExport> vtkExporter;
  vtkExporter->SetInputConnection(vtkImporter->GetOutputPort());
  auto itkImporter = itk::VTKImageImport<ImageType>::New();
  vorn::ConnectPipelines(vtkExporter.GetPointer(), itkImporter);
  // Updating the last filter pulls the data through the whole chain; nothing upstream is updated
  // by hand.
  itkImporter->Update();

  ImageType::Pointer back = itkImporter->GetOutput();
  // The loop below reads the original at the indices of the returned image, so the sizes must
  // agree first.
  ASSERT_EQ(region.GetSize(), back->GetLargestPossibleRegion().GetSize());
  for (unsigned int d = 0; d < 3; ++d)
  {
    EXPECT_DOUBLE_EQ(spacing[d], back->GetSpacing()[d]);
    EXPECT_DOUBLE_EQ(origin[d], back->GetOrigin()[d]);
  }
  for (itk::ImageRegionIteratorWithIndex<ImageType> it(back, back->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
    EXPECT_EQ(image->GetPixel(it.GetIndex()), it.Get()) << it.GetIndex();
}
