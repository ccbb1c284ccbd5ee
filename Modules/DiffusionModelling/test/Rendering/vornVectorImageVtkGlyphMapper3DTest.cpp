/*
 * Runs the vector glyph mapper on small images built in memory and checks the arrows, lookup table
 * and actor it produces. VectorImage and ScalarImage build the inputs, and a Fixture ties one
 * image to its own node, mapper and renderer. A test puts data and properties on the node, calls
 * GenerateDataForRenderer, and only then reads the glyph polygons or the actor, because that call
 * fills them. No state is shared between fixtures, so each starts from an unused mapper.
 */
#include "vornVectorImageVtkGlyphMapper3D.h"

#include "vornBoolProperty.h"
#include "vornDataNode.h"
#include "vornGrabItkImageMemory.h"
#include "vornLookupTable.h"
#include "vornLookupTableProperty.h"
#include "vornTestObliqueGeometry.h"
#include "vtkMaskedGlyph3D.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <itkImage.h>
#include <itkImageRegionConstIteratorWithIndex.h>
#include <itkVector.h>
#include <vtkActor.h>
#include <vtkImageData.h>
#include <vtkLookupTable.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>

namespace
{
  // A 3 x 1 x 1 image whose voxels all hold `vector`.
  vorn::Image::Pointer VectorImage(const itk::Vector<float, 3> &vector)
  {
    using ImageType = itk::Image<itk::Vector<float, 3>, 3>;
    // The local ITK pointer ends with this function, so the returned image has to carry the pixels
    // on its own.
    auto image = ImageType::New();
    ImageType::SizeType size = {{3, 1, 1}};
    image->SetRegions(size);
    // Allocate alone leaves the voxel values undefined; FillBuffer sets them.
    image->Allocate();
    image->FillBuffer(vector);
    return vorn::GrabItkImageMemory(image.GetPointer());
  }

  // Same grid as VectorImage but one float per voxel, so the pixel type is what differs when the
  // mapper refuses it.
  vorn::Image::Pointer ScalarImage()
  {
    using ImageType = itk::Image<float, 3>;
    auto image = ImageType::New();
    ImageType::SizeType size = {{3, 1, 1}};
    image->SetRegions(size);
    image->Allocate();
    image->FillBuffer(1.0f);
    return vorn::GrabItkImageMemory(image.GetPointer());
  }

  // Callers pass the raw pointer of a temporary smart pointer, which dies at the end of that
  // statement, so the node has to hold the data from SetData onwards. A null pointer is accepted
  // and stands for a node without an image.
  struct Fixture
  {
    vorn::DataNode::Pointer node = vorn::DataNode::New();
    vorn::VectorImageVtkGlyphMapper3D::Pointer mapper = vorn::VectorImageVtkGlyphMapper3D::New();
    vorn::BaseRenderer::Pointer renderer = vorn::BaseRenderer::New("stdmulti.widget3");

    explicit Fixture(vorn::BaseData *data)
    {
      node->SetData(data);
      mapper->SetDataNode(node);
    }
    // The polygons belong to the mapper's glyph filter; the raw pointer is good while the fixture
    // lives. Before a successful generation they hold no points.
    vtkPolyData *Glyphs() { return mapper->GetGlyphFilter()->GetOutput(); }
  };
} // namespace

TEST(VectorImageVtkGlyphMapper3D, ArrowOfAVectorOfLength255IsAbout1Long)
{
  // The node starts with zero vectors and gets the real image below, after the mapper is attached,
  // so the mapper must read the node's data at generation time.
  Fixture f(VectorImage(itk::Vector<float, 3>(0.0f)).GetPointer());
  // Along x: each arrow's extent in x is its length.
  auto image = VectorImage([] {
    // The one-value constructor used elsewhere fills all three components, so a vector along x
    // alone is set component by component.
    itk::Vector<float, 3> v;
    v[0] = 255.0f;
    v[1] = v[2] = 0.0f;
    return v;
  }());
  f.node->SetData(image);
  // These three settings are deliberately unlike the values expected after generation: the mapper
  // replaces them with masking off, random mode off and a cap of 512000, and hands the cap and the
  // mask flag to its filter.
  f.mapper->SetUseMaskPoints(true);
  f.mapper->SetRandomMode(true);
  f.mapper->SetMaximumNumberOfPoints(10);
  f.mapper->GenerateDataForRenderer(f.renderer);

  ASSERT_GT(f.Glyphs()->GetNumberOfPoints(), 0);
  EXPECT_STREQ(image->GetVtkImageData(0, 0)->GetPointData()->GetArray(0)->GetName(), "vector");
  double bounds[6];
  f.Glyphs()->GetBounds(bounds);
  // Three arrows at x = 0, 1, 2, each from its voxel about 1 along x.
  EXPECT_NEAR(bounds[1] - bounds[0], 3.0, 0.01);
  EXPECT_FALSE(f.mapper->GetUseMaskPoints());
  EXPECT_FALSE(f.mapper->GetRandomMode());
  EXPECT_EQ(f.mapper->GetMaximumNumberOfPoints(), 512000u);
  EXPECT_FALSE(f.mapper->GetGlyphFilter()->GetUseMaskPoints());
  EXPECT_EQ(f.mapper->GetGlyphFilter()->GetMaximumNumberOfPoints(), 512000);

  auto *actor = vtkActor::SafeDownCast(f.mapper->GetVtkProp(f.renderer));
  ASSERT_NE(actor, nullptr);
  EXPECT_NE(actor->GetMapper(), nullptr);
  // This renderer never had data generated for it, yet it must get the very same actor.
  auto other = vorn::BaseRenderer::New("stdmulti.widget3.b");
  EXPECT_EQ(f.mapper->GetVtkProp(other), actor) << "one actor for every window";
}

TEST(VectorImageVtkGlyphMapper3D, LookupTableMadeWhenAbsentKeptWhenGiven)
{
  Fixture f(VectorImage(itk::Vector<float, 3>(10.0f)).GetPointer());
  f.mapper->GenerateDataForRenderer(f.renderer);
  // The node had no such property before generation, so a non-null result shows that the mapper
  // added it.
  auto *made = dynamic_cast<vorn::LookupTableProperty *>(f.node->GetProperty("LookupTable"));
  ASSERT_NE(made, nullptr);
  ASSERT_NE(made->GetLookupTable(), nullptr);
  auto *polyMapper = vtkPolyDataMapper::SafeDownCast(vtkActor::SafeDownCast(f.mapper->GetVtkProp(f.renderer))->GetMapper());
  // The toolkit table holds a copy of the poly-data mapper's.
  auto *mapperTable = vtkLookupTable::SafeDownCast(polyMapper->GetLookupTable());
  ASSERT_NE(mapperTable, nullptr);
  // The two tables are separate objects, so size and upper range are compared instead of pointers.
  EXPECT_EQ(made->GetLookupTable()->GetVtkLookupTable()->GetNumberOfTableValues(), mapperTable->GetNumberOfTableValues());
  EXPECT_EQ(made->GetLookupTable()->GetVtkLookupTable()->GetRange()[1], mapperTable->GetRange()[1]);

  Fixture g(VectorImage(itk::Vector<float, 3>(10.0f)).GetPointer());
  auto table = vorn::LookupTable::New();
  vtkNew<vtkLookupTable> own;
  table->SetVtkLookupTable(own);
  g.node->SetProperty("LookupTable", vorn::LookupTableProperty::New(table));
  g.mapper->GenerateDataForRenderer(g.renderer);
  auto *given = vtkPolyDataMapper::SafeDownCast(vtkActor::SafeDownCast(g.mapper->GetVtkProp(g.renderer))->GetMapper());
  // Pointer equality: a table supplied on the node is used itself, not copied, so later edits to
  // it reach the drawn arrows.
  EXPECT_EQ(given->GetLookupTable(), table->GetVtkLookupTable());
}

TEST(VectorImageVtkGlyphMapper3D, NothingForScalarsNoImageOrHiddenNodes)
{
  Fixture scalar(ScalarImage().GetPointer());
  scalar.mapper->GenerateDataForRenderer(scalar.renderer);
  EXPECT_EQ(scalar.Glyphs()->GetNumberOfPoints(), 0);
  // The actor exists even for unusable data, but without a mapper it has nothing to draw.
  EXPECT_EQ(vtkActor::SafeDownCast(scalar.mapper->GetVtkProp(scalar.renderer))->GetMapper(), nullptr);

  Fixture none(nullptr);
  none.mapper->GenerateDataForRenderer(none.renderer);
  EXPECT_EQ(none.Glyphs()->GetNumberOfPoints(), 0);

  Fixture hidden(VectorImage(itk::Vector<float, 3>(10.0f)).GetPointer());
  // Visibility is set for this renderer, so generation has to be asked for with the same one.
  hidden.node->SetBoolProperty("visible", false, hidden.renderer);
  hidden.mapper->GenerateDataForRenderer(hidden.renderer);
  auto *actor = vtkActor::SafeDownCast(hidden.mapper->GetVtkProp(hidden.renderer));
  EXPECT_FALSE(actor->GetVisibility());
  EXPECT_EQ(hidden.Glyphs()->GetNumberOfPoints(), 0);
  // A hidden node is left untouched: generation stops before the step that would add the default
  // table.
  EXPECT_EQ(hidden.node->GetProperty("LookupTable"), nullptr);
}

TEST(VectorImageVtkGlyphMapper3D, ArrowsStandAtTheWorldVoxelsAndPointAlongTheWorldVectors)
{
  // An oblique, permuted and mirrored grid off the origin; every voxel holds
  // one world vector of length 255, drawn as an arrow of length 1.
  const vorn::testing::GridDirection layout = vorn::testing::ObliquePermutedDirection();
  using ImageType = itk::Image<itk::Vector<float, 3>, 3>;
  // Size, spacing and origin differ between axes, so a swapped axis or a dropped offset moves the
  // arrows away from the expected places.
  auto itkImage = ImageType::New();
  itkImage->SetRegions(ImageType::SizeType{{3, 2, 2}});
  const double spacing[3] = {1.5, 2.0, 0.75}, origin[3] = {10, -5, 7};
  itkImage->SetSpacing(spacing);
  itkImage->SetOrigin(origin);
  itkImage->SetDirection(vorn::testing::AsItkDirection<ImageType::DirectionType>(layout));
  itkImage->Allocate();
  // Components of unequal size and mixed sign make a swapped or mirrored axis visible. The length
  // n is sqrt(0.64 + 0.25 + 0.1089), about 0.9994, so dividing by it gives a true unit direction.
  const double d[3] = {-0.80, -0.50, 0.33};
  const double n = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  itk::Vector<float, 3> v;
  for (unsigned int c = 0; c < 3; ++c)
    v[c] = static_cast<float>(255 * d[c] / n);
  itkImage->FillBuffer(v);
  Fixture f(vorn::GrabItkImageMemory(itkImage.GetPointer()).GetPointer());
  f.mapper->GenerateDataForRenderer(f.renderer);
  vtkPolyData *glyphs = f.Glyphs();
  ASSERT_GT(glyphs->GetNumberOfPoints(), 0);

  itk::ImageRegionConstIteratorWithIndex<ImageType> it(itkImage, itkImage->GetLargestPossibleRegion());
  for (; !it.IsAtEnd(); ++it)
  {
    // The expected tip is this voxel centre plus d / n in world axes; the grid's direction matrix
    // places the centre but must not turn the vector.
    itk::Point<double, 3> centre;
    itkImage->TransformIndexToPhysicalPoint(it.GetIndex(), centre);
    // Larger than any squared distance here, so the first glyph point always replaces it.
    double nearest = 1e300;
    // Searches all glyph points, since the order in which arrows are written is not relied on.
    // Squares are compared and the root is taken once at the end.
    for (vtkIdType i = 0; i < glyphs->GetNumberOfPoints(); ++i)
    {
      const double *p = glyphs->GetPoint(i);
      double squared = 0;
      for (unsigned int c = 0; c < 3; ++c)
        squared += (p[c] - centre[c] - d[c] / n) * (p[c] - centre[c] - d[c] / n);
      nearest = std::min(nearest, squared);
    }
    EXPECT_LT(std::sqrt(nearest), 1e-3) << "no arrow tip at voxel " << it.GetIndex() << " plus the vector";
  }
}
