/*
 * Tests how a peak image turns its voxels into line segments and how these are coloured, rebuilt
 * or left alone when a build is refused. Helpers turn a table of vectors into a 4-D ITK image and
 * wrap it as a PeakImage, whose ConstructPolydata makes one two-point cell per peak that is long
 * enough. Other helpers read the poly data back as plain segments and colours to compare with
 * worked numbers. An image made in memory has no poly data until ConstructPolydata runs, so the
 * tests call it before reading segments or colours.
 */
#include "vornModelImageTestFixtures.h"
#include "vornPeakImage.h"
#include "vornTestCapturingLogBackend.h"

#include <itkImageRegionIteratorWithIndex.h>
#include <vtkCellArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkUnsignedCharArray.h>

#include <omp.h>

#include <algorithm>
#include <cmath>

namespace
{
  using ItkPeaks = vorn::PeakImage::ItkPeakImageType;
  using Vec = std::array<double, 3>;
  using Segment = std::array<double, 6>;
  using Rgba = vorn::testing::models::Rgba;

  /** Peak vectors per voxel: voxels[x + X (y + Y z)][p]. */
  using PeakTable = std::vector<std::vector<Vec>>;

  // Lays the vectors out along the fourth axis, three values per peak. The peak count comes from
  // the first voxel, so the table must not be empty and the other voxels need at least as many
  // entries, padded with zero vectors where a voxel has fewer peaks. The rotation is in radians
  // about z.
  ItkPeaks::Pointer ItkPeakImage(const std::array<unsigned int, 3> &dims,
                                 const PeakTable &peaks,
                                 const std::array<double, 3> &spacing = {2, 1, 3},
                                 double rotation = 0)
  {
    auto image = ItkPeaks::New();
    const unsigned int numPeaks = static_cast<unsigned int>(peaks[0].size());
    image->SetRegions(ItkPeaks::RegionType(ItkPeaks::SizeType{{dims[0], dims[1], dims[2], 3 * numPeaks}}));
    const double s[4] = {spacing[0], spacing[1], spacing[2], 1};
    const double origin[4] = {10, -4, 2, 0};
    image->SetSpacing(s);
    image->SetOrigin(origin);
    ItkPeaks::DirectionType direction;
    // Only the x-y block is rotated below; z and the peak axis keep their identity entries.
    direction.SetIdentity();
    direction(0, 0) = direction(1, 1) = std::cos(rotation);
    direction(0, 1) = -std::sin(rotation);
    direction(1, 0) = std::sin(rotation);
    image->SetDirection(direction);
    image->Allocate();
    for (itk::ImageRegionIteratorWithIndex<ItkPeaks> it(image, image->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
    {
      const auto &i = it.GetIndex();
      // The table has x fastest: with dims (2, 2, 1), voxel (1, 1, 0) is entry 1 + 2 * 1 = 3. On
      // the fourth axis, i[3] = 5 means peak 5 / 3 = 1 and component 5 % 3 = 2, its z part.
      it.Set(static_cast<float>(peaks[i[0] + dims[0] * (i[1] + dims[1] * i[2])][i[3] / 3][i[3] % 3]));
    }
    return image;
  }

  vorn::PeakImage::Pointer PeakImageOf(const ItkPeaks *itkImage)
  {
    return vorn::testing::models::ModelFrom<vorn::PeakImage>(itkImage);
  }

  /** The segments (start, end), checking that cell k is (2k, 2k + 1). */
  std::vector<Segment> Segments(vtkPolyData *lines)
  {
    std::vector<Segment> result;
    vtkCellArray *cells = lines->GetLines();
    EXPECT_EQ(lines->GetNumberOfPoints(), 2 * cells->GetNumberOfCells());
    for (vtkIdType k = 0; k < cells->GetNumberOfCells(); ++k)
    {
      vtkIdType count = 0;
      const vtkIdType *ids = nullptr;
      cells->GetCellAtId(k, count, ids);
      EXPECT_EQ(count, 2);
      EXPECT_EQ(ids[0], 2 * k);
      EXPECT_EQ(ids[1], 2 * k + 1);
      Segment s;
      lines->GetPoint(ids[0], s.data());
      lines->GetPoint(ids[1], s.data() + 3);
      result.push_back(s);
    }
    return result;
  }

  // The start must lie on the negative side of the centre and the end on the positive side, so a
  // segment with swapped ends fails. The tolerance leaves room for float rounding.
  void ExpectSegment(const Segment &s, const Vec &centre, const Vec &halfLength)
  {
    for (int c = 0; c < 3; ++c)
    {
      EXPECT_NEAR(s[c], centre[c] - halfLength[c], 1e-5) << c;
      EXPECT_NEAR(s[3 + c], centre[c] + halfLength[c], 1e-5) << c;
    }
  }

  std::vector<Rgba> Colours(vtkPolyData *lines)
  {
    auto *array = vtkUnsignedCharArray::SafeDownCast(lines->GetPointData()->GetArray("FIBER_COLORS"));
    EXPECT_NE(array, nullptr);
    std::vector<Rgba> result;
    // EXPECT_NE records a failure but does not stop the helper, so this return keeps the null
    // array from being used.
    if (array == nullptr)
      return result;
    EXPECT_EQ(array->GetNumberOfComponents(), 4);
    // GetValue takes a flat index over all bytes, hence the factor 4. A segment contributes two
    // entries, one for each end point.
    for (vtkIdType i = 0; i < array->GetNumberOfTuples(); ++i)
      result.push_back({array->GetValue(4 * i), array->GetValue(4 * i + 1), array->GetValue(4 * i + 2),
                        array->GetValue(4 * i + 3)});
    return result;
  }
} // namespace

TEST(PeakImage, Names)
{
  vorn::testing::models::ExpectNames<vorn::PeakImage>("PeakImage");
  // For an image that has no voxels the getter gives null and builds nothing.
  EXPECT_EQ(vorn::PeakImage::New()->GetPolyData(), nullptr);
}

TEST(PeakImage, SegmentsAreCentredAndScaledByTheSmallestSpacing)
{
  vorn::testing::CapturingLogBackend log;
  // Spacing (2, 1, 3): s = 1. Voxel 1 has an empty first peak, voxel 2 a peak
  // below and one above the length threshold.
  auto image = PeakImageOf(ItkPeakImage({3, 1, 1}, {{{1, 0, 0}, {0, 0, 0}},
                                                    {{0, 0, 0}, {2, 0, 0}},
                                                    {{0.0005, 0, 0}, {0.002, 0, 0}}}));
  const auto before = image->GetMTime();
  image->ConstructPolydata();
  EXPECT_GT(image->GetMTime(), before);

  const auto segments = Segments(image->GetPolyData());
  // Half a segment is the vector times half the smallest spacing: (2, 0, 0) reaches 1 to each
  // side. Of the six peaks, two are zero and one is 0.0005 long, below the 0.001 limit, which
  // leaves three. Centres step by the x spacing: 10, 12, 14.
  ASSERT_EQ(segments.size(), 3u);
  ExpectSegment(segments[0], {10, -4, 2}, {0.5, 0, 0});
  ExpectSegment(segments[1], {12, -4, 2}, {1, 0, 0});
  ExpectSegment(segments[2], {14, -4, 2}, {0.001, 0, 0});

  std::vector<std::string> messages;
  // Records of other modules are left out, so only the messages of this one must match in text and
  // order.
  for (const auto &record : log.Records())
    if (record.moduleName == "VornDiffusionModelling")
    {
      EXPECT_EQ(record.level, vorn::Info);
      messages.push_back(record.message);
    }
  EXPECT_EQ(messages,
            (std::vector<std::string>{"PeakImage constructing polydata", "PeakImage finished constructing polydata"}));
}

TEST(PeakImage, CentresFollowTheImageRotationDirectionsDoNot)
{
  const double quarter = std::acos(0.0);
  auto image = PeakImageOf(ItkPeakImage({2, 2, 1}, {{{0, 0, 0}}, {{1, 0, 0}}, {{0, 0, 0}}, {{0, 1, 0}}}, {1, 1, 1}, quarter));
  image->ConstructPolydata();
  const auto segments = Segments(image->GetPolyData());
  ASSERT_EQ(segments.size(), 2u);
  // Index (1, 0) lies at origin + R (1, 0) = (10, -3); index (1, 1) at (9, -3).
  ExpectSegment(segments[0], {10, -3, 2}, {0.5, 0, 0});
  // The vector (0, 1, 0) still runs along world y. Had it been turned with the image, the segment
  // would run along x.
  ExpectSegment(segments[1], {9, -3, 2}, {0, 0.5, 0});
}

TEST(PeakImage, OrientationAndCustomColours)
{
  auto image = PeakImageOf(ItkPeakImage({4, 1, 1}, {{{0, -1, 0}}, {{1, 1, 0}}, {{1, 0, 0}}, {{-1, 0, 0}}}));
  image->ConstructPolydata();
  // The colour is the absolute unit vector times 255, truncated: (1, 1, 0) gives 0.7071 * 255 =
  // 180.3, so 180. The sign is lost, so (1, 0, 0) and (-1, 0, 0) are both red.
  const std::vector<Rgba> byOrientation = {{0, 255, 0, 255},   {0, 255, 0, 255},   {180, 180, 0, 255},
                                           {180, 180, 0, 255}, {255, 0, 0, 255},   {255, 0, 0, 255},
                                           {255, 0, 0, 255},   {255, 0, 0, 255}};
  EXPECT_EQ(Colours(image->GetPolyData()), byOrientation);

  image->SetCustomColor(255, 128.9f, 0);
  EXPECT_EQ(Colours(image->GetPolyData()), std::vector<Rgba>(8, Rgba{255, 128, 0, 255}));
  image->SetCustomColor(300, 256, 0.5f); // lowest 8 bits of the truncated values
  // 300 - 256 = 44, 256 wraps to 0, and 0.5 truncates to 0.
  EXPECT_EQ(Colours(image->GetPolyData()), std::vector<Rgba>(8, Rgba{44, 0, 0, 255}));
  image->ColorByOrientation();
  EXPECT_EQ(Colours(image->GetPolyData()), byOrientation);
}

TEST(PeakImage, SegmentsDoNotDependOnTheThreadCount)
{
  PeakTable peaks;
  // The second peak is zero for every fourth of the 60 voxels, which accounts for the 15 segments
  // subtracted from the expected count below.
  for (int v = 0; v < 5 * 4 * 3; ++v)
    peaks.push_back({{std::sin(v * 1.0), std::cos(v * 0.7), v % 3 == 0 ? 0.0 : 0.3},
                     v % 4 == 0 ? Vec{0, 0, 0} : Vec{0.1 * v, -0.5, 0.25}});
  const ItkPeaks::Pointer itkImage = ItkPeakImage({5, 4, 3}, peaks, {1.5, 2, 2.5});
  auto image = PeakImageOf(itkImage);

  // Expected with one thread: voxel order, z fastest, then y, then x.
  std::vector<Segment> expected;
  // Segments are compared by position, so these loops must run in the order the build emits them,
  // although the peak table itself has x fastest.
  for (long x = 0; x < 5; ++x)
    for (long y = 0; y < 4; ++y)
      for (long z = 0; z < 3; ++z)
        for (const Vec &v : peaks[x + 5 * (y + 4 * z)])
        {
          // This is the length limit of the build; a zero second peak drops out here.
          if (std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]) < 0.001)
            continue;
          ItkPeaks::PointType c;
          itkImage->TransformIndexToPhysicalPoint({{x, y, z, 0}}, c);
          Segment s;
          for (int i = 0; i < 3; ++i)
          {
            // 0.75 is half the smallest spacing, 1.5. The cast repeats the rounding the vector
            // went through when stored as a float voxel.
            s[i] = c[i] - 0.75 * static_cast<float>(v[i]);
            s[3 + i] = c[i] + 0.75 * static_cast<float>(v[i]);
          }
          expected.push_back(s);
        }
  ASSERT_EQ(expected.size(), 5u * 4 * 3 * 2 - 15);

  // The thread setting outlasts this test, so the old value is kept and put back after the loop.
  const int threads = omp_get_max_threads();
  for (int n : {1, 4})
  {
    omp_set_num_threads(n);
    // The same image is rebuilt in each pass, so a second build must replace the earlier lines,
    // not append to them.
    image->ConstructPolydata();
    const auto segments = Segments(image->GetPolyData());
    ASSERT_EQ(segments.size(), expected.size()) << n << " threads";
    for (std::size_t k = 0; k < segments.size(); ++k)
      for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(segments[k][i], expected[k][i], 1e-5) << n << " threads, segment " << k;
  }
  omp_set_num_threads(threads);
}

TEST(PeakImage, UnusableVoxelsAreRefusedAndTheEarlierLinesStay)
{
  // Four values per voxel: not a multiple of 3.
  auto itkImage = ItkPeaks::New();
  itkImage->SetRegions(ItkPeaks::RegionType(ItkPeaks::SizeType{{2, 1, 1, 4}}));
  itkImage->Allocate();
  itkImage->FillBuffer(1.0f);
  auto image = PeakImageOf(itkImage);
  try
  {
    image->ConstructPolydata();
    ADD_FAILURE() << "no exception";
  }
  catch (const vorn::Exception &e)
  {
    EXPECT_STREQ(e.GetDescription(), "Fourth dimension needs to be a multiple of 3");
  }
  // The refused build leaves no half-made poly data behind.
  EXPECT_EQ(image->GetPolyData(), nullptr);

  // A 4-D image of another pixel type: refused by the ITK view; the lines built before stay.
  auto peaks = PeakImageOf(ItkPeakImage({1, 1, 1}, {{{1, 0, 0}}}));
  peaks->ConstructPolydata();
  vtkPolyData *lines = peaks->GetPolyData();
  auto shorts = itk::Image<short, 4>::New();
  // Three values per voxel satisfy the multiple-of-3 rule, so the pixel type is what causes the
  // refusal.
  shorts->SetRegions(itk::Image<short, 4>::RegionType(itk::Image<short, 4>::SizeType{{1, 1, 1, 3}}));
  shorts->Allocate();
  shorts->FillBuffer(1);
  itk::SmartPointer<vorn::Image> target = peaks.GetPointer();
  // The cast fills the existing PeakImage, which now has short voxels but still holds the lines
  // built from the float ones.
  vorn::CastToVornImage(shorts.GetPointer(), target);
  EXPECT_THROW(peaks->ConstructPolydata(), itk::ExceptionObject);
  // Pointers are compared: the earlier poly data object itself must remain, not an empty
  // replacement.
  EXPECT_EQ(peaks->GetPolyData(), lines);
}

TEST(PeakImage, EmptyPeaksAndColouringBeforeAnyLines)
{
  auto image = PeakImageOf(ItkPeakImage({2, 1, 1}, {{{0, 0, 0}}, {{0, 0, 0}}}));
  // Nothing to colour yet: no effect, no modification.
  const auto before = image->GetMTime();
  image->ColorByOrientation();
  image->SetCustomColor(1, 2, 3);
  EXPECT_EQ(image->GetMTime(), before);
  EXPECT_EQ(image->GetPolyData(), nullptr);

  image->ConstructPolydata();
  vtkPolyData *lines = image->GetPolyData();
  // Lines that were built but are empty differ from lines never built: the first is a poly data
  // without cells, the second null.
  ASSERT_NE(lines, nullptr);
  EXPECT_EQ(lines->GetNumberOfPoints(), 0);
  EXPECT_EQ(lines->GetNumberOfCells(), 0);
  EXPECT_EQ(lines->GetPointData()->GetArray("FIBER_COLORS"), nullptr);
  image->SetCustomColor(1, 2, 3);
  // With poly data present, colouring adds the array even for zero points, whereas the build left
  // it out.
  ASSERT_NE(lines->GetPointData()->GetArray("FIBER_COLORS"), nullptr);
  EXPECT_EQ(lines->GetPointData()->GetArray("FIBER_COLORS")->GetNumberOfTuples(), 0);
}

TEST(PeakImage, ItkPeakImageIsACopy)
{
  auto image = PeakImageOf(ItkPeakImage({2, 1, 1}, {{{1, 0, 0}}, {{0, 0, 1}}}));
  image->ConstructPolydata();
  const auto lines = Segments(image->GetPolyData());

  ItkPeaks::Pointer copy = image->GetItkPeakImage();
  EXPECT_EQ(copy->GetLargestPossibleRegion().GetSize(), (ItkPeaks::SizeType{{2, 1, 1, 3}}));
  EXPECT_EQ(copy->GetSpacing()[0], 2.0);
  // The accessor reads the image's own buffer, so a different address shows that the voxels were
  // copied.
  EXPECT_NE(copy->GetBufferPointer(), vorn::ImageReadAccessor(image).GetData());
  EXPECT_EQ(copy->GetPixel({{1, 0, 0, 2}}), 1.0f);
  // In a shared buffer this would turn both peaks into (7, 7, 7) and change the segments rebuilt
  // below.
  copy->FillBuffer(7.0f);

  image->ConstructPolydata();
  EXPECT_EQ(Segments(image->GetPolyData()), lines);
  EXPECT_EQ(image->GetItkPeakImage()->GetPixel({{1, 0, 0, 2}}), 1.0f);
}

TEST(PeakImage, UnusableLinesAreSkipped)
{
  vorn::testing::CapturingLogBackend log;
  auto image = PeakImageOf(ItkPeakImage({3, 1, 1}, {{{1, 0, 0}}, {{0, 0, 1}}, {{0, 1, 0}}}));
  image->ConstructPolydata();
  // Replace the cells: one of three points, one reaching past the points, then the last segment.
  auto lines = vtkSmartPointer<vtkCellArray>::New();
  // Three segments have points 0 to 5, so index 6 lies just past the end.
  const vtkIdType three[3] = {0, 1, 2}, outside[2] = {0, 6}, two[2] = {4, 5};
  lines->InsertNextCell(3, three);
  lines->InsertNextCell(2, outside);
  lines->InsertNextCell(2, two);
  // Only the cells change; the six points stay, so the colour array still has six entries.
  image->GetPolyData()->SetLines(lines);
  // Dropping the messages of the build makes the count below cover the colouring alone.
  log.Clear();
  image->ColorByOrientation();

  // Points 0 to 3 belong to no usable cell and stay fully transparent black. Points 4 and 5 form
  // the segment along y and turn green.
  const std::vector<Rgba> expected = {{0, 0, 0, 0},     {0, 0, 0, 0},     {0, 0, 0, 0},
                                      {0, 0, 0, 0},     {0, 255, 0, 255}, {0, 255, 0, 255}};
  EXPECT_EQ(Colours(image->GetPolyData()), expected);
  // Two of the three cells are unusable, yet exactly one message is expected.
  ASSERT_EQ(log.Records().size(), 1u);
  EXPECT_EQ(log.Records()[0].message, "Peak with point number!=2 detected!");
}
