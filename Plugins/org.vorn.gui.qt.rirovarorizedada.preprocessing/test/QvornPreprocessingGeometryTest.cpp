// Crop, resample and flip, on DWIs and on scalar images of every pixel type.
#include "vornPreprocessingPluginTest.h"

#include "vornDiffusionPropertyHelper.h"
#include "vornImageCast.h"
#include "vornTestCapturingLogBackend.h"
#include "vornViewFixtures.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QSpinBox>

#include <itkDiffusionTensor3DReconstructionImageFilter.h>
#include <itkImage.h>

#include <cmath>

namespace
{
  namespace data = vorn::PreprocessingTestData;
  using Helper = vorn::DiffusionPropertyHelper;
  using FloatImage = itk::Image<float, 3>;
  using PreprocessingGeometry = vorn::PreprocessingPluginTest;
  using vorn::GetImageOf;

  // Converts an image to float pixels, so that one set of comparisons serves every scalar pixel
  // type.
  FloatImage::Pointer Floats(const vorn::Image *image)
  {
    FloatImage::Pointer result;
    vorn::CastToItkImage(image, result);
    return result;
  }

  /** Volume v of a DWI as floats. */
  FloatImage::Pointer Volume(vorn::Image *dwi, unsigned int v)
  {
    auto itkDwi = Helper::GetItkVectorImage(dwi);
    auto volume = FloatImage::New();
    // Takes over spacing, origin and direction, without which the lookups between index and world
    // position in the tests would run on a default grid.
    volume->CopyInformation(itkDwi);
    volume->SetRegions(itkDwi->GetLargestPossibleRegion());
    volume->Allocate();
    // The iterator has to know its index, because the same index addresses the voxel written in
    // the scalar volume.
    itk::ImageRegionConstIteratorWithIndex<itk::VectorImage<short, 3>> it(itkDwi, itkDwi->GetLargestPossibleRegion());
    for (; !it.IsAtEnd(); ++it)
      volume->SetPixel(it.GetIndex(), it.Get()[v]);
    return volume;
  }

  // Copies a point into a standard array, which EXPECT_EQ can compare and print element by
  // element.
  std::array<double, 3> Array(const itk::Point<double, 3> &p) { return {{p[0], p[1], p[2]}}; }
} // namespace

// Crops a scalar image and a DWI on a plain and on an oblique grid and looks up kept voxels by
// world position in the source, which checks origin, direction and content together.
TEST_F(PreprocessingGeometry, CropKeepsEveryVoxelWhereItWas)
{
  Click("m_CropImageButton"); // nothing selected: nothing happens
  EXPECT_EQ(0u, NodeCount());
  EXPECT_TRUE(harness.Dialogs().calls.isEmpty());

  for (const bool oblique : {false, true})
  {
    data::Grid grid;
    grid.size = {{10, 10, 10}};
    // Spacings that differ per axis and an origin away from zero make a mixed-up axis or a
    // forgotten spacing show up as a moved voxel.
    grid.spacing = {{1.5, 2, 0.5}};
    grid.origin = {{3, -4, 5}};
    if (oblique)
      grid.direction = data::Rotation({{1, 2, 3}}, 0.7);
    const std::string name = oblique ? "oblique" : "plain";
    auto node = Pick(data::Scalars(grid), name);
    auto dwiNode = harness.AddNode(data::Dwi(grid, {{{0, 0, 0}}, {{1, 0, 0}}}), name + "dwi");
    // The values are pairs of lower and upper margin for x, y and z. Of 10 voxels per axis, x
    // keeps 10 - 1 - 2 = 7, y keeps 10 and z keeps 10 - 3 - 1 = 6.
    SetCrop({{1, 2, 0, 0, 3, 1}});
    for (const vorn::DataNode::Pointer &n : {node, dwiNode})
    {
      Choose(n);
      // Set again after the choice, so the margins hold whatever choosing another image did to the
      // boxes.
      SetCrop({{1, 2, 0, 0, 3, 1}});
      Click("m_CropImageButton");
      auto *cropped = ChildImage(n, n->GetName() + "_cropped");
      ASSERT_NE(nullptr, cropped) << n->GetName();
      EXPECT_EQ((std::array<unsigned int, 3>{{7, 10, 6}}),
                (std::array<unsigned int, 3>{{cropped->GetDimension(0), cropped->GetDimension(1), cropped->GetDimension(2)}}));
      FloatImage::Pointer in = n == node ? Floats(GetImageOf(n)) : Volume(GetImageOf(n), 1);
      FloatImage::Pointer out = n == node ? Floats(cropped) : Volume(cropped, 1);
      // The first and last voxel of the 7 x 10 x 6 result and one between them.
      for (const itk::Index<3> &index : {itk::Index<3>{{0, 0, 0}}, itk::Index<3>{{6, 9, 5}}, itk::Index<3>{{3, 4, 2}}})
      {
        itk::Point<double, 3> world;
        out->TransformIndexToPhysicalPoint(index, world);
        itk::Index<3> source;
        ASSERT_TRUE(in->TransformPhysicalPointToIndex(world, source));
        // The lower margins are the index offset. On the plain grid the origin moves from (3, -4,
        // 5) to (3 + 1 * 1.5, -4, 5 + 3 * 0.5) = (4.5, -4, 6.5), which is source index (1, 0, 3).
        EXPECT_EQ((itk::Index<3>{{index[0] + 1, index[1], index[2] + 3}}), source) << n->GetName();
        EXPECT_EQ(in->GetPixel(source), out->GetPixel(index)) << n->GetName();
      }
      // A cropped DWI needs its diffusion properties to remain a DWI, while a cropped scalar image
      // is expected to carry no properties at all.
      if (n == dwiNode)
        EXPECT_TRUE(Helper::IsDiffusionWeightedImage(cropped));
      else
        EXPECT_TRUE(cropped->GetPropertyList()->GetMap()->empty());
    }
  }

  // A crop that leaves nothing along an axis: a warning naming it, nothing added.
  SetCrop({{0, 0, 4, 6, 0, 0}});
  const unsigned int before = NodeCount();
  Click("m_CropImageButton");
  EXPECT_EQ(before, NodeCount());
  EXPECT_EQ((std::vector<std::string>{"Warning|Warning|Cropping 4 + 6 of 10 voxels along y leaves none."}), Dialogs());
}

// Checks size, spacing and origin for each of the three resample types, then a grid without voxels
// and the combo boxes without a selection.
TEST_F(PreprocessingGeometry, ResampleGrids)
{
  struct Case
  {
    const char *what;
    data::Size size;
    double spacing;
    int type;
    std::array<double, 3> values;
    std::array<int, 3> sizes;
    data::Size expectedSize;
    std::array<double, 3> expectedSpacing;
    // Half the change in spacing, (new - old) / 2, which keeps the outer corner of the first voxel
    // in place. The loop compares it along x.
    double originShift; // along every axis
  };
  // Factor 2 turns 64 voxels of 2 into 128 of 1, a shift of (1 - 2) / 2 = -0.5. Spacing 3 fits 33
  // whole voxels into a length of 100, and the spacing stays 3 instead of being stretched to fill
  // the rest. Size 50 gives 100 / 50 = 2 as spacing.
  const std::vector<Case> cases{
    {"factor 2", {{64, 64, 64}}, 2, 0, {{2, 2, 2}}, {}, {{128, 128, 128}}, {{1, 1, 1}}, -0.5},
    {"spacing 3", {{100, 2, 2}}, 1, 1, {{3, 1, 1}}, {}, {{33, 2, 2}}, {{3, 1, 1}}, 1},
    {"size 50", {{100, 2, 2}}, 1, 2, {}, {{50, 2, 2}}, {{50, 2, 2}}, {{2, 1, 1}}, 0.5}};
  for (const Case &c : cases)
  {
    data::Grid grid;
    grid.size = c.size;
    grid.spacing = {{c.spacing, c.spacing, c.spacing}};
    auto node = Pick(data::Scalars(grid), c.what);
    auto *type = Control<QComboBox>("m_ResampleTypeBox");
    // The type comes before the values, because switching it can fill the boxes with the image's
    // own spacing or size.
    type->setCurrentIndex(c.type);
    const char *doubles[3] = {"m_ResampleDoubleX", "m_ResampleDoubleY", "m_ResampleDoubleZ"};
    const char *ints[3] = {"m_ResampleIntX", "m_ResampleIntY", "m_ResampleIntZ"};
    for (unsigned int i = 0; i < 3; ++i)
    {
      if (c.type < 2)
        Control<QDoubleSpinBox>(doubles[i])->setValue(c.values[i]);
      else
        Control<QSpinBox>(ints[i])->setValue(c.sizes[i]);
    }
    Control<QComboBox>("m_InterpolatorBox")->setCurrentIndex(1);
    Click("m_ResampleImageButton");
    auto *result = ChildImage(node, std::string(c.what) + "_resampled_Linear");
    ASSERT_NE(nullptr, result) << c.what;
    const auto spacing = result->GetGeometry()->GetSpacing();
    const auto origin = result->GetGeometry()->GetOrigin();
    for (unsigned int i = 0; i < 3; ++i)
    {
      EXPECT_EQ(c.expectedSize[i], result->GetDimension(i)) << c.what << " axis " << i;
      EXPECT_NEAR(c.expectedSpacing[i], spacing[i], 1e-12) << c.what << " axis " << i;
    }
    EXPECT_NEAR(c.originShift, origin[0], 1e-12) << c.what;
  }

  // A factor whose size truncates to 0: a warning, nothing added.
  auto node = Pick(data::Scalars({}), "small");
  Control<QComboBox>("m_ResampleTypeBox")->setCurrentIndex(0);
  Control<QDoubleSpinBox>("m_ResampleDoubleZ")->setValue(0.1);
  const unsigned int before = NodeCount();
  Click("m_ResampleImageButton");
  EXPECT_EQ(before, NodeCount());
  EXPECT_EQ((std::vector<std::string>{"Warning|Warning|The resampled image would have no voxel along z."}), Dialogs());

  // No resample type: a warning record; no interpolator: nearest neighbour.
  vorn::testing::CapturingLogBackend log;
  Control<QDoubleSpinBox>("m_ResampleDoubleZ")->setValue(2);
  // Index -1 clears the selection of a combo box and stands for a type that is none of factor,
  // spacing and size.
  Control<QComboBox>("m_ResampleTypeBox")->setCurrentIndex(-1);
  Click("m_ResampleImageButton");
  EXPECT_EQ(before, NodeCount());
  // Other records may be logged as well, so one match of message, function and level is enough.
  bool warned = false;
  for (const auto &record : log.Records())
    warned = warned || (record.message == "Unknown resampling parameters!" && record.functionName == "TemplatedResampleImage" &&
                        record.level == vorn::Warn);
  EXPECT_TRUE(warned);
  Control<QComboBox>("m_ResampleTypeBox")->setCurrentIndex(0);
  // With a valid type again, a missing interpolator does not stop the resampling: it falls back to
  // nearest neighbour, as the result's name shows.
  Control<QComboBox>("m_InterpolatorBox")->setCurrentIndex(-1);
  Click("m_ResampleImageButton");
  EXPECT_NE(nullptr, ChildImage(node, "small_resampled_NearestNeighbour"));
}

// Scalar images and DWIs are resampled by different filters. Both must produce the same grid and,
// inside the image, the same values.
TEST_F(PreprocessingGeometry, ScalarAndDwiResamplingAgreeOnAFlippedGrid)
{
  data::Grid grid;
  grid.size = {{6, 5, 4}};
  grid.spacing = {{2, 1, 1.5}};
  grid.origin = {{20, -3, 1}};
  // Index x runs towards negative world x, index y along world z and index z along world y. The
  // determinant stays +1, so this is a rotation and not a mirroring.
  grid.direction(0, 0) = -1; // x runs backwards
  grid.direction(1, 1) = 0;
  grid.direction(1, 2) = 1;
  grid.direction(2, 2) = 0;
  grid.direction(2, 1) = 1; // y and z exchanged
  // The value is linear in the index, so linear interpolation reproduces it exactly between voxel
  // centres. Its maximum, 35 + 12 + 33 + 5 = 85, fits the DWI's short pixels.
  auto value = [](unsigned x, unsigned y, unsigned z) { return float(7 * x + 3 * y + 11 * z + 5); };
  auto scalar = Pick(data::Scalars(grid, value), "scalar");
  auto dwi = harness.AddNode(
    data::Dwi(grid, {{{0, 0, 0}}, {{1, 0, 0}}}, 1000, [&](unsigned x, unsigned y, unsigned z, unsigned)
              { return short(value(x, y, z)); }),
    "dwi");
  Control<QComboBox>("m_InterpolatorBox")->setCurrentIndex(1);
  for (const char *name : {"m_ResampleDoubleX", "m_ResampleDoubleY", "m_ResampleDoubleZ"})
    Control<QDoubleSpinBox>(name)->setValue(2);
  Click("m_ResampleImageButton");
  // The interpolator and the factors are not set again, so both clicks have to run with the same
  // settings for the comparisons below to hold.
  Choose(dwi);
  Click("m_ResampleImageButton");
  auto *s = ChildImage(scalar, "scalar_resampled_Linear");
  auto *d = ChildImage(dwi, "dwi_resampled_Linear");
  ASSERT_NE(nullptr, s);
  ASSERT_NE(nullptr, d);
  bool visible = false;
  EXPECT_TRUE(harness.GetDataStorage()->GetNamedNode("dwi_resampled_Linear")->GetBoolProperty("visible", visible));
  EXPECT_TRUE(visible);
  FloatImage::Pointer fs = Floats(s), fd = Volume(d, 0);
  for (unsigned int i = 0; i < 3; ++i)
  {
    EXPECT_NEAR(fs->GetOrigin()[i], fd->GetOrigin()[i], 1e-9) << i;
    EXPECT_EQ(fs->GetLargestPossibleRegion().GetSize()[i], fd->GetLargestPossibleRegion().GetSize()[i]);
  }
  // The outer corner of the first voxel stays: O' = O + D (S' - S) / 2.
  EXPECT_NEAR(20 + 0.5, fs->GetOrigin()[0], 1e-9);
  // Factor 2 halves the spacing (2, 1, 1.5), so (S' - S) / 2 is (-0.5, -0.25, -0.375) along the
  // index axes. The direction matrix turns this into (+0.5, -0.375, -0.25) in world space, with
  // the y and z parts exchanged.
  EXPECT_NEAR(-3 - 0.375, fs->GetOrigin()[1], 1e-9);
  EXPECT_NEAR(1 - 0.25, fs->GetOrigin()[2], 1e-9);
  // Interior voxels sample the same world points.
  for (const itk::Index<3> &index : {itk::Index<3>{{3, 3, 3}}, itk::Index<3>{{7, 5, 4}}})
  {
    // The DWI stores whole numbers, so an interpolated value loses its fraction and may differ
    // from the float result by up to one.
    EXPECT_NEAR(fs->GetPixel(index), fd->GetPixel(index), 1.0) << index;
    itk::Point<double, 3> world;
    fs->TransformIndexToPhysicalPoint(index, world);
    itk::ContinuousIndex<double, 3> source;
    Floats(GetImageOf(scalar))->TransformPhysicalPointToContinuousIndex(world, source);
    // Output index 3 lies at source index (3 + 0.5) / 2 - 0.5 = 1.25 along each axis, so (3, 3, 3)
    // should give 21 * 1.25 + 5 = 31.25. Index 0 would lie at -0.25, before the first voxel
    // centre, where the formula need not hold.
    EXPECT_NEAR(7 * source[0] + 3 * source[1] + 11 * source[2] + 5, fs->GetPixel(index), 1e-3) << index;
  }
}

// Flips an oblique image, first with no axis and then along x and z, and checks that the voxels
// move while origin, spacing and direction stay.
TEST_F(PreprocessingGeometry, FlipMirrorsOnTheSameGrid)
{
  data::Grid grid;
  grid.size = {{4, 3, 2}};
  grid.spacing = {{1, 2, 3}};
  grid.origin = {{5, 6, 7}};
  grid.direction = data::Rotation({{0, 1, 1}}, 0.4);
  auto node = Pick(data::Scalars(grid), "s");
  Click("m_FlipAxis"); // no axis: an unchanged copy
  auto *copy = ChildImage(node, "s_flipped");
  ASSERT_NE(nullptr, copy);
  EXPECT_EQ(Floats(GetImageOf(node))->GetPixel({{1, 2, 1}}), Floats(copy)->GetPixel({{1, 2, 1}}));

  Control<QCheckBox>("m_FlipX")->setChecked(true);
  Control<QCheckBox>("m_FlipZ")->setChecked(true);
  Click("m_FlipAxis");
  // Both flips are children of the same node, so the second one is taken by its position and not
  // by its name.
  auto children = harness.GetDataStorage()->GetDerivations(node, nullptr, true);
  auto *flipped = GetImageOf(children->ElementAt(1));
  FloatImage::Pointer in = Floats(GetImageOf(node)), out = Floats(flipped);
  // With 4 voxels along x and 2 along z, index 0 takes its value from 4 - 1 - 0 = 3 and 2 - 1 - 0
  // = 1. The y axis is not flagged and keeps index 1.
  EXPECT_EQ(in->GetPixel({{3, 1, 1}}), out->GetPixel({{0, 1, 0}}));
  // Flip puts the input's origin back after the filter has run; otherwise the mirrored voxels
  // could end up at another place in the world.
  EXPECT_EQ(Array(in->GetOrigin()), Array(out->GetOrigin()));
  for (unsigned int i = 0; i < 3; ++i)
  {
    EXPECT_DOUBLE_EQ(in->GetSpacing()[i], out->GetSpacing()[i]);
    for (unsigned int j = 0; j < 3; ++j)
      EXPECT_NEAR(in->GetDirection()(i, j), out->GetDirection()(i, j), 1e-12);
  }
  EXPECT_TRUE(flipped->GetPropertyList()->GetMap()->empty());
}

// Runs crop, flip and resample on every scalar pixel type, then offers a 4-D image and a vector
// image, which have to be refused without a result.
TEST_F(PreprocessingGeometry, EveryScalarPixelTypeAndTheRefusedImages)
{
  for (const auto type : vorn::ViewFixtures::ScalarTypes())
  {
    auto image = vorn::ViewFixtures::Scalars({{4, 4, 4}}, type);
    const std::string name = image->GetPixelType(0).GetPixelTypeAsString();
    auto node = Pick(image, name);
    SetCrop({{1, 1, 0, 0, 0, 0}});
    Click("m_CropImageButton");
    Click("m_FlipAxis");
    Click("m_ResampleImageButton");
    // One child for each of the three operations. A pixel type missing from the dispatch would
    // lower this count or raise a dialog, which is checked after the loop.
    EXPECT_EQ(3u, ChildNames(node).size()) << name;
    auto *cropped = ChildImage(node, name + "_cropped");
    ASSERT_NE(nullptr, cropped) << name;
    EXPECT_EQ(image->GetPixelType(0), cropped->GetPixelType(0)) << name;
    // One voxel less on either side of x leaves 4 - 1 - 1 = 2.
    EXPECT_EQ(2u, cropped->GetDimension(0)) << name;
  }
  EXPECT_TRUE(harness.Dialogs().calls.isEmpty());

  // A 3-D+t scalar image reaches the dispatch, which names its dimension.
  auto series = itk::Image<short, 4>::New();
  series->SetRegions(itk::Size<4>{{3, 3, 3, 2}});
  series->Allocate();
  series->FillBuffer(1);
  vorn::Image::Pointer image;
  vorn::CastToVornImage(series.GetPointer(), image);
  Pick(image, "series");
  SetCrop({{0, 0, 0, 0, 0, 0}});
  // The form is expected to disable the geometry buttons for a series and for a vector image, so
  // the dialogs here come from the operations' own checks and not from the enabling.
  Click("m_CropImageButton");
  ASSERT_EQ(1, harness.Dialogs().calls.size());
  EXPECT_EQ("Crop Image failed:", harness.Dialogs().calls[0].title);
  EXPECT_TRUE(harness.Dialogs().calls[0].text.contains("Dimension 4 is not in (3)"))
    << harness.Dialogs().calls[0].text.toStdString();

  // A vector image is refused with a warning.
  harness.Dialogs().calls.clear();
  auto rgb = itk::Image<itk::Vector<float, 3>, 3>::New();
  rgb->SetRegions(itk::Size<3>{{2, 2, 2}});
  rgb->Allocate();
  vorn::Image::Pointer vectors;
  vorn::CastToVornImage(rgb.GetPointer(), vectors);
  Pick(vectors, "rgb");
  const unsigned int before = NodeCount();
  Click("m_FlipAxis");
  EXPECT_EQ(before, NodeCount());
  EXPECT_EQ((std::vector<std::string>{"Warning|Warning|Operation not supported in multi-component images"}), Dialogs());
}

// Simulates the signal of a known tensor, flips the DWI and fits a tensor to the result. The fit
// can match only if the stored directions were reflected along with the voxels.
TEST_F(PreprocessingGeometry, FlippedDwiFitsTheMirroredTensor)
{
  // One tensor D on an oblique grid; flipping axis 0 must give M D M, M = I - 2 d0 d0^T.
  const double D[3][3] = {{1.2e-3, 0.3e-3, -0.1e-3}, {0.3e-3, 0.8e-3, 0.2e-3}, {-0.1e-3, 0.2e-3, 0.5e-3}};
  data::Grid grid;
  grid.direction = data::Rotation({{1, -2, 0.5}}, 0.9);
  const auto directions = data::Shell(30);
  // A large signal keeps the rounding to short harmless: at a signal near 5000, an error of 0.5
  // changes the exponent by 1e-4 and the fitted value by about 1e-7, well below the tolerance of
  // 3e-6. The unweighted 20000 still fits a short.
  const double s0 = 20000, b = 1000;
  auto node = Pick(data::Dwi(grid, directions, b, [&](unsigned, unsigned, unsigned, unsigned v)
                             {
                               const auto &g = directions[v];
                               // The exponent of the signal s0 * exp(-b * g^T D g). For the zero
                               // direction it is 0, which leaves s0 itself. The voxel index is not
                               // used, so each volume is uniform and the fit depends on the
                               // directions alone.
                               double gDg = 0;
                               for (unsigned int i = 0; i < 3; ++i)
                                 for (unsigned int j = 0; j < 3; ++j)
                                   gDg += g[i] * D[i][j] * g[j];
                               return short(std::lround(s0 * std::exp(-b * gDg)));
                             }),
                   "dwi");
  Control<QCheckBox>("m_FlipX")->setChecked(true);
  Click("m_FlipAxis");
  auto *flipped = ChildImage(node, "dwi_flipped");
  ASSERT_NE(nullptr, flipped);

  auto fit = itk::DiffusionTensor3DReconstructionImageFilter<short, short, double>::New();
  // Directions and voxels both come from the flipped image, so the fit sees what a later user of
  // that image would see.
  fit->SetGradientImage(Helper::GetGradientContainer(flipped), Helper::GetItkVectorImage(flipped));
  fit->SetBValue(b);
  fit->Update();
  const auto tensor = fit->GetOutput()->GetPixel({{1, 1, 1}});
  double d0[3];
  // Column 0 of the direction matrix is the world direction of index axis 0, the axis that was
  // flipped.
  for (unsigned int i = 0; i < 3; ++i)
    d0[i] = grid.direction(i, 0);
  double M[3][3], expected[3][3];
  for (unsigned int i = 0; i < 3; ++i)
    for (unsigned int j = 0; j < 3; ++j)
      M[i][j] = (i == j ? 1.0 : 0.0) - 2 * d0[i] * d0[j];
  for (unsigned int i = 0; i < 3; ++i)
    for (unsigned int j = 0; j < 3; ++j)
    {
      expected[i][j] = 0;
      for (unsigned int k = 0; k < 3; ++k)
        for (unsigned int l = 0; l < 3; ++l)
          expected[i][j] += M[i][k] * D[k][l] * M[l][j];
    }
  for (unsigned int i = 0; i < 3; ++i)
    for (unsigned int j = 0; j < 3; ++j)
      EXPECT_NEAR(expected[i][j], tensor(i, j), 3e-6) << i << j;
  // Not the plain negation of x, which differs on this grid.
  EXPECT_GT(std::abs(expected[0][1] - (-D[0][1])) + std::abs(expected[0][2] - (-D[0][2])), 1e-4);
}
