// Planar figures written into ROI volumes, and the grid of the ROI volume;
// no workbench needed.
#include "vornPlanarFigureRasteriser.h"

#include "vornAccessByItkException.h"
#include "vornFiberBundle.h"
#include "vornImageCast.h"
#include "vornImageInitializeByItk.h"
#include "vornPlanarCircle.h"
#include "vornPlanarPolygon.h"

#include <itkImageRegionConstIteratorWithIndex.h>
#include <itkRGBAPixel.h>
#include <vtkCellArray.h>
#include <vtkMatrix4x4.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <cmath>

#include <gtest/gtest.h>

namespace
{
  using Volume = vorn::PlanarFigureRasteriser::RoiVolumeType;
  using Point2D = vorn::PlanarFigure::Point2D;

  // Coordinates are in-plane millimetres measured from the plane's origin along e0 and e1, not
  // pixel or voxel indices.
  Point2D P2(double u, double v)
  {
    Point2D p;
    p[0] = u;
    p[1] = v;
    return p;
  }

  /** A plane through `origin` with unit in-plane axes e0, e1, spanning n x n mm. */
  vorn::PlaneGeometry::Pointer Plane(const vorn::Point3D &origin,
                                     const vorn::Vector3D &e0,
                                     const vorn::Vector3D &e1,
                                     double n)
  {
    // The two axes and their cross product become the columns of the matrix, so e0 and e1 must be
    // perpendicular unit vectors for one in-plane unit to equal 1 mm.
    auto plane = vorn::PlaneGeometry::New();
    vtkNew<vtkMatrix4x4> matrix;
    const vorn::Vector3D normal = CrossProduct(e0, e1);
    for (int i = 0; i < 3; ++i)
    {
      matrix->SetElement(i, 0, e0[i]);
      matrix->SetElement(i, 1, e1[i]);
      matrix->SetElement(i, 2, normal[i]);
    }
    plane->SetIndexToWorldTransformByVtkMatrix(matrix);
    // A new vtkMatrix4x4 is the identity, so outside the filled 3 x 3 block it holds no
    // translation; the position of the plane comes from this call alone.
    plane->SetOrigin(origin);
    vorn::BaseGeometry::BoundsArrayType bounds;
    // With unit axes the bounds are also the extent in mm: n along e0, n along e1, and a thickness
    // of 1 along the normal.
    const double b[6] = {0, n, 0, n, 0, 1};
    for (int i = 0; i < 6; ++i)
      bounds[i] = b[i];
    plane->SetBounds(bounds);
    plane->ImageGeometryOn();
    return plane;
  }

  // With e0 = x and e1 = y, a figure's (u, v) equals world (x, y), so the tests can compare figure
  // coordinates with voxel indices directly. The default of 20 mm matches the x and y extent of
  // the ROI volume.
  vorn::PlaneGeometry::Pointer AxialPlane(double z, double n = 20)
  {
    vorn::Point3D origin;
    origin[0] = 0;
    origin[1] = 0;
    origin[2] = z;
    vorn::Vector3D e0, e1;
    e0.Fill(0);
    e1.Fill(0);
    e0[0] = 1;
    e1[1] = 1;
    return Plane(origin, e0, e1, n);
  }

  // The two control points are the centre and a point on the rim. The second lies at +u from the
  // first, so their distance is exactly the radius.
  vorn::PlanarCircle::Pointer Circle(vorn::PlaneGeometry *plane, double cu, double cv, double radius)
  {
    auto circle = vorn::PlanarCircle::New();
    circle->SetPlaneGeometry(plane);
    circle->AddControlPoint(P2(cu, cv));
    circle->AddControlPoint(P2(cu + radius, cv));
    return circle;
  }

  // The corners are given in outline order, without repeating the first one at the end.
  vorn::PlanarPolygon::Pointer Polygon(vorn::PlaneGeometry *plane, const std::vector<Point2D> &corners)
  {
    auto polygon = vorn::PlanarPolygon::New();
    polygon->SetPlaneGeometry(plane);
    for (const Point2D &corner : corners)
      polygon->AddControlPoint(corner);
    return polygon;
  }

  /** A 1 mm ROI volume of 20 x 20 x 8 voxels at the origin, ready for figures. */
  struct Roi
  {
    // The rasteriser holds the volume that the figures are written into, while the target is the
    // image argument passed with each figure; the assertions read only the volume.
    vorn::PlanarFigureRasteriser rasteriser;
    Volume::Pointer volume;
    vorn::Image::Pointer target;

    explicit Roi(float f = 1.0f)
    {
      volume = Volume::New();
      Volume::SizeType size = {{20, 20, 8}};
      // Giving only a size starts the region at index 0. With ITK's default origin of 0 and
      // spacing of 1, voxel index and world position in mm are the same number.
      volume->SetRegions(size);
      volume->Allocate();
      // Allocate leaves the voxels uninitialised, so without this fill the checks for untouched
      // voxels would read arbitrary values.
      volume->FillBuffer(0);
      rasteriser.SetRoiVolume(volume, f);
      target = vorn::Image::New();
      target->InitializeByItk(volume.GetPointer(), 1, -1, -1);
      target->SetVolume(volume->GetBufferPointer());
    }
    // Collects the index of each non-zero voxel, in the order of the iterator, and checks on the
    // way that the volume is strictly binary.
    std::vector<Volume::IndexType> Set() const
    {
      std::vector<Volume::IndexType> set;
      for (itk::ImageRegionConstIteratorWithIndex<Volume> it(volume, volume->GetLargestPossibleRegion()); !it.IsAtEnd();
           ++it)
      {
        // EXPECT and not ASSERT, because gtest's fatal assertions can be used only in functions
        // that return void.
        EXPECT_TRUE(it.Get() == 0 || it.Get() == 1);
        if (it.Get() != 0)
          set.push_back(it.GetIndex());
      }
      return set;
    }
  };

  // The slice k[2] is ignored here, so a test that cares about it has to check it separately.
  double DistanceXY(const Volume::IndexType &k, double cx, double cy)
  {
    return std::hypot(k[0] - cx, k[1] - cy);
  }
} // namespace

TEST(PlanarFigureRasteriser, CircleOnAnAxialPlaneSetsTheDiscAndNothingElse)
{
  Roi roi;
  auto plane = AxialPlane(3);
  roi.rasteriser.RasteriseFigure(Circle(plane, 10, 9, 5), roi.target);
  const auto set = roi.Set();
  // With an empty set the loop below would pass without checking anything.
  ASSERT_FALSE(set.empty());
  for (const auto &k : set)
  {
    EXPECT_EQ(3, k[2]);
    // The radius is 5, and one voxel of slack is allowed outwards here and inwards below. A voxel
    // such as (10, 14, 3), exactly 5 from the centre, may thus be set or not, but (10, 13, 3) at
    // distance 4 must be.
    EXPECT_LE(DistanceXY(k, 10, 9), 6.0) << k;
  }
  for (int x = 0; x < 20; ++x)
    for (int y = 0; y < 20; ++y)
      if (std::hypot(x - 10.0, y - 9.0) <= 4.0)
      {
        EXPECT_EQ(1, roi.volume->GetPixel({{x, y, 3}})) << x << ", " << y;
      }
  EXPECT_NE(nullptr, roi.rasteriser.GetPlaneImage());
  EXPECT_NE(nullptr, roi.rasteriser.GetPlaneMask());
}

TEST(PlanarFigureRasteriser, OverlappingFiguresGiveTheirUnionAsOnes)
{
  Roi roi;
  auto plane = AxialPlane(2);
  // Both figures go into the same volume, one call after the other, so the second call must keep
  // what the first has set.
  roi.rasteriser.RasteriseFigure(Circle(plane, 7, 10, 4), roi.target);
  roi.rasteriser.RasteriseFigure(Polygon(plane, {P2(8, 8), P2(15, 8), P2(15, 12), P2(8, 12)}), roi.target);
  for (const auto &k : roi.Set())
  {
    const bool inCircle = DistanceXY(k, 7, 10) <= 4.5;
    // The polygon is 7 mm by 4 mm, and voxels on its border count as inside.
    const bool inSquare = k[0] >= 8 && k[0] <= 15 && k[1] >= 8 && k[1] <= 12;
    EXPECT_TRUE(inCircle || inSquare) << k;
  }
  EXPECT_EQ(1, roi.volume->GetPixel({{7, 10, 2}}));  // circle only
  // Distance 2 from the circle's centre and inside the polygon too. Adding the figures up would
  // give 2 here, which the 0-or-1 check in Set() would also report.
  EXPECT_EQ(1, roi.volume->GetPixel({{9, 10, 2}}));  // both
  EXPECT_EQ(1, roi.volume->GetPixel({{14, 11, 2}})); // square only
  // The neighbouring slice at the same x and y stays empty, so the figure has no thickness beyond
  // its own slice.
  EXPECT_EQ(0, roi.volume->GetPixel({{9, 10, 1}}));
}

TEST(PlanarFigureRasteriser, FigurePartlyOutsideTheVolumeSetsOnlyVoxelsInside)
{
  Roi roi;
  auto plane = AxialPlane(4);
  // The circle spans x from -4 to 8 and y from 11 to 23, while the volume ends at index 0 and 19.
  // Pixels beyond these limits have no voxel to go to and must be skipped without an exception.
  ASSERT_NO_THROW(roi.rasteriser.RasteriseFigure(Circle(plane, 2, 17, 6), roi.target));
  const auto set = roi.Set();
  ASSERT_FALSE(set.empty());
  for (const auto &k : set)
    EXPECT_LE(DistanceXY(k, 2, 17), 7.0) << k;
  EXPECT_EQ(1, roi.volume->GetPixel({{3, 18, 4}}));
  // This voxel lies in the last row of the volume, 2.24 from the centre, so clipping must not cost
  // the border rows that are still inside.
  EXPECT_EQ(1, roi.volume->GetPixel({{1, 19, 4}}));
}

TEST(PlanarFigureRasteriser, OutlineBeyondThePlaneGridIsClampedToIt)
{
  // A square far larger than the plane: its corners are clamped to the grid's
  // edges, and every plane pixel is inside.
  Roi roi;
  auto plane = AxialPlane(5);
  roi.rasteriser.RasteriseFigure(Polygon(plane, {P2(-30, -30), P2(50, -30), P2(50, 50), P2(-30, 50)}), roi.target);
  // The check begins at index 2, which leaves the first two rows and columns open; the other 18 x
  // 18 voxels of the slice must be set.
  for (int x = 2; x < 20; ++x)
    for (int y = 2; y < 20; ++y)
      EXPECT_EQ(1, roi.volume->GetPixel({{x, y, 5}})) << x << ", " << y;
  for (const auto &k : roi.Set())
    EXPECT_EQ(5, k[2]);
}

TEST(PlanarFigureRasteriser, PixelsJustBeforeTheVolumeStayOutside)
{
  // The plane starts before the volume: its first pixel column lies at x
  // index -0.7 of the volume and must not land in voxel 0.
  Roi roi;
  vorn::Point3D origin;
  // The plane's pixel centres lie half a pixel from its edge, so the first one is at x = -1.2 +
  // 0.5 = -0.7.
  origin[0] = -1.2;
  origin[1] = 0;
  origin[2] = 2;
  vorn::Vector3D e0, e1;
  e0.Fill(0);
  e1.Fill(0);
  e0[0] = 1;
  e1[1] = 1;
  auto plane = Plane(origin, e0, e1, 20);
  // Covers the plane's first pixel column (world x = -0.7) only.
  roi.rasteriser.RasteriseFigure(Polygon(plane, {P2(0.6, 4), P2(1.4, 4), P2(1.4, 12), P2(0.6, 12)}), roi.target);
  // Converting -0.7 to an integer by truncation gives 0, a valid voxel, while rounding or taking
  // the floor gives -1, which is outside. The test tells these apart.
  EXPECT_TRUE(roi.Set().empty());
}

TEST(PlanarFigureRasteriser, ObliquePlaneReachesTheVoxelsItPassesThrough)
{
  Roi roi;
  // The cosine and sine of 45 degrees, about 0.7071, which keeps e1 = (0, c, c) at unit length.
  const double c = std::sqrt(0.5);
  vorn::Point3D origin;
  origin[0] = 0;
  origin[1] = 0;
  origin[2] = 0;
  vorn::Vector3D e0, e1;
  e0.Fill(0);
  e1.Fill(0);
  e0[0] = 1;
  e1[1] = c;
  e1[2] = c; // tilted by 45 degrees about x
  auto plane = Plane(origin, e0, e1, 20);
  // The far edge at v = 8 reaches y = z = 5.66, so the whole polygon lies within the 8 slices even
  // though the plane itself runs on beyond them.
  roi.rasteriser.RasteriseFigure(Polygon(plane, {P2(4, 2), P2(14, 2), P2(14, 8), P2(4, 8)}), roi.target);
  const auto set = roi.Set();
  ASSERT_FALSE(set.empty());
  for (const auto &k : set)
  {
    // Near the plane y = z, and within the polygon (grown by a voxel) in-plane.
    EXPECT_LE(std::abs(k[1] - k[2]), 1) << k;
    EXPECT_GE(k[0], 3);
    EXPECT_LE(k[0], 15);
    // This projects the voxel onto e1 and so gives its v in the plane. Voxel (9, 4, 3) has v = 7 *
    // 0.7071 = 4.95, well between the polygon's 2 and 8; the limits below add 1 on either side.
    const double v = (k[1] + k[2]) * c;
    EXPECT_GE(v, 1.0) << k;
    EXPECT_LE(v, 9.0) << k;
  }
  // The middle of the polygon: u = 9, v = 5, world (9, 3.54, 3.54).
  EXPECT_EQ(1, roi.volume->GetPixel({{9, 4, 3}}));
}

TEST(PlanarFigureRasteriser, OutlineEnclosingNoPixelContributesNothing)
{
  Roi roi;
  auto plane = AxialPlane(3);
  // A sliver between two pixel rows, then an ordinary circle: the second is still written.
  ASSERT_NO_THROW(
    roi.rasteriser.RasteriseFigure(Polygon(plane, {P2(5.1, 5.1), P2(9.9, 5.1), P2(9.9, 5.4)}), roi.target));
  // The sliver covers v from 5.1 to at most 5.4, so no pixel row centre falls into it.
  EXPECT_TRUE(roi.Set().empty());
  ASSERT_NO_THROW(roi.rasteriser.RasteriseFigure(Circle(plane, 10, 10, 2), roi.target));
  EXPECT_EQ(1, roi.volume->GetPixel({{10, 10, 3}}));
}

TEST(PlanarFigureRasteriser, TargetsOfAnotherDimensionOrPixelTypeAreRefused)
{
  Roi roi;
  auto plane = AxialPlane(3);
  auto circle = Circle(plane, 10, 10, 3);

  auto image4 = itk::Image<float, 4>::New();
  itk::Image<float, 4>::SizeType size4 = {{4, 4, 4, 2}};
  // The voxels are left unfilled in both targets of this test, since no assertion depends on their
  // values.
  image4->SetRegions(size4);
  image4->Allocate();
  auto target4 = vorn::Image::New();
  target4->InitializeByItk(image4.GetPointer(), 1, -1, -1);
  try
  {
    roi.rasteriser.RasteriseFigure(circle, target4);
    // Reached only when the call returns normally; FAIL then ends the test. An exception of
    // another type is not caught here and gtest reports it as a failure as well.
    FAIL() << "no exception";
  }
  catch (const vorn::AccessByItkException &e)
  {
    EXPECT_STREQ("Dimension 4 is not in (3)", e.what());
  }

  using RgbaImage = itk::Image<itk::RGBAPixel<unsigned char>, 3>;
  auto rgba = RgbaImage::New();
  RgbaImage::SizeType size = {{4, 4, 4}};
  rgba->SetRegions(size);
  rgba->Allocate();
  auto rgbaTarget = vorn::Image::New();
  rgbaTarget->InitializeByItk(rgba.GetPointer(), 1, -1, -1);
  try
  {
    roi.rasteriser.RasteriseFigure(circle, rgbaTarget);
    FAIL() << "no exception";
  }
  catch (const vorn::AccessByItkException &e)
  {
    const std::string message = e.what();
    // Position 0 means that the message starts with this text. The type name that follows is not
    // compared.
    EXPECT_EQ(0u, message.find("Pixel type ")) << message;
    // The uneven blanks inside the brackets are part of the expected text and have to match
    // character for character.
    EXPECT_NE(std::string::npos,
              message.find(" is not in (int)( unsigned int)( short)( unsigned short)( char)( unsigned char)(double)( float)"))
      << message;
  }
  // The circle lies well within the volume, so an empty set shows that neither refused call had
  // already written something.
  EXPECT_TRUE(roi.Set().empty());
}

TEST(PlanarFigureRasteriser, RoiGridFollowsTheReferenceGeometry)
{
  // An image: spacing and direction cosines kept, origin at its own, size = voxels.
  using ShortImage = itk::Image<short, 3>;
  auto itkImage = ShortImage::New();
  // Three different sizes, and three different spacings below, make any swap of axes visible.
  ShortImage::SizeType size = {{7, 5, 3}};
  itkImage->SetRegions(size);
  const double spacing[3] = {2.0, 1.5, 3.0};
  itkImage->SetSpacing(spacing);
  const double origin[3] = {10, -4, 2};
  itkImage->SetOrigin(origin);
  ShortImage::DirectionType direction;
  direction.Fill(0);
  // In ITK the columns are the directions of the index axes: the first axis runs along world -y
  // and the second along +x, a rotation by 90 degrees about z. The matrix is not symmetric, so a
  // transposed copy would fail the comparison.
  direction[0][1] = 1;
  direction[1][0] = -1;
  direction[2][2] = 1;
  itkImage->SetDirection(direction);
  itkImage->Allocate();
  vorn::Image::Pointer image;
  vorn::CastToVornImage(itkImage.GetPointer(), image);
  Volume::Pointer grid = vorn::PlanarFigureRasteriser::CreateRoiVolume(image->GetGeometry(0), 1.0f);
  for (unsigned int i = 0; i < 3; ++i)
  {
    EXPECT_EQ(size[i], grid->GetLargestPossibleRegion().GetSize()[i]);
    EXPECT_DOUBLE_EQ(spacing[i], grid->GetSpacing()[i]);
    EXPECT_DOUBLE_EQ(origin[i], grid->GetOrigin()[i]);
    for (unsigned int j = 0; j < 3; ++j)
      EXPECT_NEAR(direction[i][j], grid->GetDirection()[i][j], 1e-12);
  }

  // A tractogram: its points' box, origin at the lower corner, size = extent truncated.
  vtkNew<vtkPolyData> polyData;
  vtkNew<vtkPoints> points;
  vtkNew<vtkCellArray> lines;
  // The cell announces two points, and exactly two InsertCellPoint calls must follow.
  lines->InsertNextCell(2);
  lines->InsertCellPoint(points->InsertNextPoint(1.5, -2.0, 0.25));
  lines->InsertCellPoint(points->InsertNextPoint(9.7, 3.9, 4.0));
  polyData->SetPoints(points);
  polyData->SetLines(lines);
  auto bundle = vorn::FiberBundle::New(polyData.GetPointer());
  grid = vorn::PlanarFigureRasteriser::CreateRoiVolume(bundle->GetGeometry(0), 1.0f);
  const double lower[3] = {1.5, -2.0, 0.25};
  const unsigned long extent[3] = {8, 5, 3}; // 8.2, 5.9, 3.75 truncated
  for (unsigned int i = 0; i < 3; ++i)
  {
    // vtkPoints stores single precision by default, hence a tolerance rather than an exact
    // comparison.
    EXPECT_NEAR(lower[i], grid->GetOrigin()[i], 1e-6);
    EXPECT_DOUBLE_EQ(1.0, grid->GetSpacing()[i]);
    EXPECT_EQ(extent[i], grid->GetLargestPossibleRegion().GetSize()[i]);
  }
  // ASSERT stops at the first non-zero voxel instead of reporting up to 8 * 5 * 3 = 120 of them.
  for (itk::ImageRegionConstIteratorWithIndex<Volume> it(grid, grid->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
    ASSERT_EQ(0, it.Get());
}

TEST(PlanarFigureRasteriser, PolyLinesOfTheFigures)
{
  auto plane = AxialPlane(0);
  auto polygon = Polygon(plane, {P2(1, 1), P2(4, 1), P2(4, 3)});
  const auto corners = polygon->GetPolyLine(0);
  // The closing edge is implied: the first corner is not repeated as a fourth point.
  ASSERT_EQ(3u, corners.size());
  EXPECT_DOUBLE_EQ(4.0, corners[2][0]);
  EXPECT_DOUBLE_EQ(3.0, corners[2][1]);
  // The figure has a single outline, and asking for a further one gives an empty list instead of
  // an error.
  EXPECT_TRUE(polygon->GetPolyLine(1).empty());

  const auto rim = Circle(plane, 5, 6, 2)->GetPolyLine(0);
  // The loop checks that each rim point lies on the circle, so the count must be right first.
  ASSERT_EQ(vorn::PlanarCircle::RimPoints, rim.size());
  for (const auto &p : rim)
    EXPECT_NEAR(2.0, std::hypot(p[0] - 5, p[1] - 6), 1e-12);
  // The rim starts at the second control point's side: centre 5 plus radius 2 along u.
  EXPECT_DOUBLE_EQ(7.0, rim[0][0]);
  // A figure without control points and without a plane has an empty outline.
  EXPECT_TRUE(vorn::PlanarCircle::New()->GetPolyLine(0).empty());
}
