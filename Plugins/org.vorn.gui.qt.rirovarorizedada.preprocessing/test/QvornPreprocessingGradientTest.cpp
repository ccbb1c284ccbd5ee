// Header and gradient operations.
#include "vornPreprocessingPluginTest.h"

#include "vornColorProperty.h"
#include "vornDiffusionPropertyHelper.h"
#include "vornIOUtil.h"
#include "vornPointSet.h"
#include "vornTestTemporaryDirectory.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTableWidget>

#include <cmath>

namespace
{
  namespace data = vorn::PreprocessingTestData;
  using Helper = vorn::DiffusionPropertyHelper;
  using PreprocessingGradients = vorn::PreprocessingPluginTest;

  // Copies the image's gradient container into plain arrays that can be compared by index. A null
  // container gives an empty list, because the loop condition tests the pointer before it calls
  // Size().
  std::vector<data::Vector> Working(const vorn::Image *image)
  {
    std::vector<data::Vector> result;
    const auto *c = Helper::GetGradientContainer(image);
    for (unsigned int i = 0; c != nullptr && i < c->Size(); ++i)
      result.push_back({{c->ElementAt(i)[0], c->ElementAt(i)[1], c->ElementAt(i)[2]}});
    return result;
  }

  // Compares the image's directions with the expected ones, component by component and in order.
  // The sign counts: g and -g describe the same axis but do not match here. The default tolerance
  // suits values computed in memory; callers whose values went through the form's text or a file
  // pass a wider one.
  void ExpectDirections(const std::vector<data::Vector> &expected,
                        const vorn::Image *image,
                        const std::string &what,
                        double tolerance = 1e-9)
  {
    const auto actual = Working(image);
    // Stops before the loop indexes past the shorter list. The assertion leaves only this helper,
    // so the calling test goes on.
    ASSERT_EQ(expected.size(), actual.size()) << what;
    for (std::size_t i = 0; i < expected.size(); ++i)
      for (unsigned int k = 0; k < 3; ++k)
        EXPECT_NEAR(expected[i][k], actual[i][k], tolerance) << what << " direction " << i << " component " << k;
  }
} // namespace

TEST_F(PreprocessingGradients, DirectionEditors)
{
  // One direction for each branch of the half-sphere rule. (0, -1, 0) and (-0.0, 1, 0) have x = 0
  // and stay, so a negative zero must not count as negative. (-0.5, 0.5, 0.7) has x < 0 and is
  // negated as a whole, and (0.3, -0.4, 0.2) stays.
  const std::vector<data::Vector> input{{{0, -1, 0}}, {{-0.0, 1, 0}}, {{-0.5, 0.5, 0.7}}, {{0.3, -0.4, 0.2}}};
  auto node = Pick(data::Dwi({}, input), "dwi");
  Click("m_MirrorGradientToHalfSphereButton");
  auto *half = ChildImage(node, "dwi_halfsphere");
  ASSERT_NE(nullptr, half);
  ExpectDirections({{{0, -1, 0}}, {{0, 1, 0}}, {{0.5, -0.5, -0.7}}, {{0.3, -0.4, 0.2}}}, half, "half sphere");

  // With all three boxes checked each component changes sign. The expected values are built from
  // the input, so the flip must start from the chosen image and not from the half-sphere result.
  for (const char *box : {"m_FlipGradBoxX", "m_FlipGradBoxY", "m_FlipGradBoxZ"})
    Control<QCheckBox>(box)->setChecked(true);
  Click("m_FlipGradientsButton");
  std::vector<data::Vector> negated;
  for (const auto &g : input)
    negated.push_back({{-g[0], -g[1], -g[2]}});
  ExpectDirections(negated, ChildImage(node, "dwi_GradientFlip"), "flip");

  struct SwapCase
  {
    const char *text;
    bool accepted;
    data::Vector first; // the new first direction of (0.3, -0.4, 0.2) placed first
  };
  auto *edit = Control<QLineEdit>("m_SwapGradientsEdit");
  // The words give the new order of the components: "z y x" turns (0.3, -0.4, 0.2) into (0.2,
  // -0.4, 0.3). Repeated spaces and a fourth word are accepted, while capitals, commas, a missing
  // axis and a repeated axis are refused.
  const std::vector<SwapCase> cases{{"y x z", true, {{-0.4, 0.3, 0.2}}},
                                    {"z y x", true, {{0.2, -0.4, 0.3}}},
                                    {"x  y z", true, {{0.3, -0.4, 0.2}}},
                                    {"x y z w", true, {{0.3, -0.4, 0.2}}},
                                    {"X Y Z", false, {}},
                                    {"x,y,z", false, {}},
                                    {"x y", false, {}},
                                    {"x x y", false, {}}};
  // The second volume has a zero direction, which must still be zero after any reordering.
  auto swapNode = Pick(data::Dwi({}, {{{0.3, -0.4, 0.2}}, {{0, 0, 0}}}), "s");
  for (const SwapCase &c : cases)
  {
    // Emptied on each pass, so that the dialogs checked below belong to this text alone.
    harness.Dialogs().calls.clear();
    const unsigned int before = NodeCount();
    edit->setText(c.text);
    Click("m_SwapGradientsButton");
    if (c.accepted)
    {
      ASSERT_EQ(before + 1, NodeCount()) << c.text;
      // The accepted cases all add a child of the same name to the same parent. The newest one is
      // therefore read as the last child instead of being looked up by name.
      auto names = ChildNames(swapNode);
      EXPECT_EQ("s_GradientDimSwapped", names.back()) << c.text;
      auto children = harness.GetDataStorage()->GetDerivations(swapNode, nullptr, true);
      auto *result = dynamic_cast<vorn::Image *>(children->ElementAt(children->Size() - 1)->GetData());
      ExpectDirections({c.first, {{0, 0, 0}}}, result, c.text);
      EXPECT_TRUE(harness.Dialogs().calls.isEmpty()) << c.text;
    }
    else
    {
      // A refused text must leave the storage as it was and raise exactly one warning.
      EXPECT_EQ(before, NodeCount()) << c.text;
      EXPECT_EQ((std::vector<std::string>{
                  "Warning|Warning|String should contain x, y and z in arbitrary order separated by a space."}),
                Dialogs())
        << c.text;
    }
  }
}

TEST_F(PreprocessingGradients, RoundsBValuesAndRescalesDirections)
{
  // A volume's b-value is the reference b-value times the squared length of its direction. With h
  // * h = 0.5 and a reference of 1000, the second volume has b = 500.
  const double h = std::sqrt(0.5);
  auto node = Pick(data::Dwi({}, {{{0, 0, 0}}, {{h, 0, 0}}, {{0, 1, 0}}}, 1000), "dwi");
  // The b-values 0, 500 and 1000 are already multiples of 100, so rounding keeps them and only the
  // reference and the lengths change.
  Control<QSpinBox>("m_B_ValueMap_Rounder_SpinBox")->setValue(100);
  Click("m_CreateLengthCorrectedDwi");
  auto *rounded = ChildImage(node, "dwi_rounded");
  ASSERT_NE(nullptr, rounded);
  // The result counts from 500 instead of the input's 1000, so the directions have to be rescaled
  // to keep their b-values.
  EXPECT_FLOAT_EQ(500, Helper::GetReferenceBValue(rounded));
  const auto directions = Working(rounded);
  ASSERT_EQ(3u, directions.size());
  // Squared and multiplied by the new reference of 500, these lengths give 0, 500 and 1000 again.
  const double lengths[3] = {0, 1, std::sqrt(2.0)};
  for (unsigned int i = 0; i < 3; ++i)
    EXPECT_NEAR(lengths[i], std::sqrt(directions[i][0] * directions[i][0] + directions[i][1] * directions[i][1] +
                                      directions[i][2] * directions[i][2]),
                1e-9);
  // Collects the keys in the map's own order, so the comparison also expects the shells in
  // ascending order.
  std::vector<unsigned int> bValues;
  for (const auto &shell : Helper::GetBValueMap(rounded))
    bValues.push_back(shell.first);
  EXPECT_EQ((std::vector<unsigned int>{0, 500, 1000}), bValues);
  // The correction touches the header only: the whole vector of values at this voxel must equal
  // the input's.
  EXPECT_EQ(Helper::GetItkVectorImage(rounded)->GetPixel({{1, 2, 0}}),
            Helper::GetItkVectorImage(vorn::GetImageOf(node))->GetPixel({{1, 2, 0}}));

  // A zero reference b-value is refused by the filter: a message, nothing added.
  auto zero = Pick(data::Dwi({}, {{{0, 0, 0}}, {{1, 0, 0}}}, 0), "zero");
  // Counted after the new input was picked, so that a difference can only come from the click.
  const unsigned int before = NodeCount();
  Click("m_CreateLengthCorrectedDwi");
  EXPECT_EQ(before, NodeCount());
  ASSERT_EQ(1, harness.Dialogs().calls.size());
  EXPECT_EQ("Round b-values failed:", harness.Dialogs().calls[0].title);
  EXPECT_TRUE(harness.Dialogs().calls[0].text.contains("Wrong initialization"));
}

TEST_F(PreprocessingGradients, ShowsEachShellAsAColouredPointSet)
{
  // With a reference of 1000, the two unit directions form the shell at 1000, the two of length
  // sqrt(2) the shell at 2000, and the zero direction goes to the origin node.
  std::vector<data::Vector> directions{{{0, 0, 0}}, {{1, 0, 0}}, {{0, 1, 0}}};
  const double r2 = std::sqrt(2.0);
  directions.push_back({{r2, 0, 0}});
  directions.push_back({{0, 0, r2}});
  // Size, spacing and origin differ on each axis, so that mixed-up axes show. The centre is origin
  // + spacing * (size - 1) / 2: 10 + 2 * 1.5 = 13, 20 + 1 * 4 = 24 and 30 + 3 * 2 = 36.
  data::Grid grid;
  grid.size = {{4, 9, 5}};
  grid.spacing = {{2, 1, 3}};
  grid.origin = {{10, 20, 30}};
  auto node = Pick(data::Dwi(grid, directions, 1000), "dwi");
  Click("m_ShowGradientsButton");
  EXPECT_EQ((std::vector<std::string>{"dwi_Shell_1000", "dwi_Shell_2000", "dwi_Origin"}), ChildNames(node));
  const std::vector<std::pair<std::string, std::array<float, 3>>> colours{
    {"dwi_Shell_1000", {{0, 0, 1}}}, {"dwi_Shell_2000", {{0, 1, 0}}}, {"dwi_Origin", {{1, 1, 1}}}};
  for (const auto &c : colours)
  {
    auto child = harness.GetDataStorage()->GetNamedDerivedNode(c.first, node, true);
    // Starts outside the valid colour range, so values that were never written cannot match an
    // expected colour.
    float rgb[3] = {-1, -1, -1};
    ASSERT_TRUE(child->GetColor(rgb)) << c.first;
    EXPECT_EQ(c.second, (std::array<float, 3>{{rgb[0], rgb[1], rgb[2]}})) << c.first;
    float size = 0;
    ASSERT_TRUE(child->GetFloatProperty("pointsize", size));
    // The point size is the extent of the axis with the most voxels, divided by 50: 9 / 50 = 0.18.
    EXPECT_FLOAT_EQ(9 / 50.0f, size);
  }
  // Centre (13, 24, 36); the largest axis is y with 9 voxels of 1 mm.
  auto *shell = dynamic_cast<vorn::PointSet *>(harness.GetDataStorage()->GetNamedNode("dwi_Shell_1000")->GetData());
  ASSERT_EQ(2, shell->GetSize());
  vorn::Point3D p;
  ASSERT_TRUE(shell->GetPointIfExists(1, &p));
  // Point 1 is the direction (0, 1, 0), drawn at half the extent of y from the centre: 24 + 9 / 2
  // = 28.5. The axis is chosen by its number of voxels, not its length: z has only 5 voxels but
  // spans 15 mm.
  EXPECT_NEAR(24 + 4.5, p[1], 1e-9);
  EXPECT_NEAR(13, p[0], 1e-9);
  auto *origin = dynamic_cast<vorn::PointSet *>(harness.GetDataStorage()->GetNamedNode("dwi_Origin")->GetData());
  ASSERT_EQ(1, origin->GetSize());

  // Only baselines: one node holding the grid centre.
  auto b0 = Pick(data::Dwi(grid, {{{0, 0, 0}}, {{0, 0, 0}}}, 1000), "b0");
  Click("m_ShowGradientsButton");
  EXPECT_EQ((std::vector<std::string>{"b0_Origin"}), ChildNames(b0));
  auto *centre = dynamic_cast<vorn::PointSet *>(harness.GetDataStorage()->GetNamedNode("b0_Origin")->GetData());
  ASSERT_EQ(1, centre->GetSize());
  ASSERT_TRUE(centre->GetPointIfExists(0, &p));
  // Compared exactly, which works because 13, 24 and 36 and the steps leading to them have exact
  // binary values.
  EXPECT_EQ((std::array<double, 3>{{13, 24, 36}}), (std::array<double, 3>{{p[0], p[1], p[2]}}));
}

TEST_F(PreprocessingGradients, HeaderRotationAverageAndAlignment)
{
  // An oblique grid with a different spacing and origin on each axis, so that a swapped or dropped
  // header value changes the result.
  data::Grid grid;
  grid.spacing = {{1.5, 2, 2.5}};
  grid.origin = {{-3, 4.125, 9}};
  grid.direction = data::Rotation({{1, 1, 0}}, 0.3);
  auto node = Pick(data::Dwi(grid, {{{0, 0, 0}}, {{1, 0, 0}}, {{0, 0.6, 0.8}}}), "dwi");
  auto *input = vorn::GetImageOf(node);

  // Unchanged form: the same header as shown.
  Click("m_ModifyHeader");
  auto *same = ChildImage(node, "dwi_newheader");
  ASSERT_NE(nullptr, same);
  for (unsigned int i = 0; i < 3; ++i)
  {
    // The form shows the header rounded to a fixed number of decimals, so the applied values only
    // match to about that precision.
    EXPECT_NEAR(input->GetGeometry()->GetSpacing()[i], same->GetGeometry()->GetSpacing()[i], 1e-4);
    EXPECT_NEAR(input->GetGeometry()->GetOrigin()[i], same->GetGeometry()->GetOrigin()[i], 1e-4);
    // Column j of the index-to-world matrix is the direction of axis j times its spacing. Dividing
    // by the spacing leaves the plain direction matrix.
    for (unsigned int j = 0; j < 3; ++j)
      EXPECT_NEAR(grid.direction(i, j),
                  same->GetGeometry()->GetIndexToWorldTransform()->GetMatrix()(i, j) / grid.spacing[j],
                  1e-5);
  }
  // The tables show 6 significant digits: the applied matrix is the shown one.
  ExpectDirections(Working(input), same, "unchanged header", 1e-6);

  // A new measurement frame turns the working directions.
  auto *frame = Control<QTableWidget>("m_MeasurementFrameTable");
  // These four cells make the upper left block that of a quarter turn about z; the third row and
  // column stay as the form shows them.
  frame->item(0, 0)->setText("0");
  frame->item(0, 1)->setText("-1");
  frame->item(1, 0)->setText("1");
  frame->item(1, 1)->setText("0");
  Click("m_ModifyHeader");
  auto children = harness.GetDataStorage()->GetDerivations(node, nullptr, true);
  // Index 0 is the result of the first click, which is still in the storage, so the turned image
  // is the second child.
  auto *turned = dynamic_cast<vorn::Image *>(children->ElementAt(1)->GetData());
  const auto before = Working(input), after = Working(turned);
  for (std::size_t i = 0; i < before.size(); ++i)
  {
    // Squared lengths before and after. A turn has to keep them, because the b-value of each
    // volume depends on them.
    double a = 0, b = 0;
    for (unsigned int k = 0; k < 3; ++k)
    {
      a += before[i][k] * before[i][k];
      b += after[i][k] * after[i][k];
    }
    EXPECT_NEAR(a, b, 1e-6);
  }
  // Equal lengths would also be found if nothing had turned, so volume 1 must have moved by a
  // clear amount in x and y.
  EXPECT_GT(std::abs(before[1][0] - after[1][0]) + std::abs(before[1][1] - after[1][1]), 0.1);

  // A voxel size of 0 cannot exist.
  harness.Dialogs().calls.clear();
  const unsigned int count = NodeCount();
  // The box itself takes 0, so the refusal comes only with the click: one warning that names the
  // axis, and no new node.
  Control<QDoubleSpinBox>("m_HeaderSpacingY")->setValue(0);
  Click("m_ModifyHeader");
  EXPECT_EQ(count, NodeCount());
  EXPECT_EQ((std::vector<std::string>{"Warning|Warning|The voxel size along y must be greater than 0."}), Dialogs());


  // Repetitions: volumes 1 and 2 share a direction and are averaged.
  auto repeated = Pick(data::Dwi({}, {{{0, 0, 0}}, {{1, 0, 0}}, {{1, 0, 0.0001}}, {{0, 1, 0}}}), "rep");
  // Directions 1 and 2 differ by 0.0001 in z, close enough to count as repetitions of one
  // direction.
  Click("m_ButtonAverageGradients");
  auto *averaged = ChildImage(repeated, "rep_averaged");
  ASSERT_NE(nullptr, averaged);
  // Four volumes become three: the baseline, the average of the two repetitions, and (0, 1, 0).
  EXPECT_EQ(3u, Helper::GetGradientContainer(averaged)->Size());
  // The test data hold 1000 * v + 111 at voxel (1, 1, 1) of volume v. Volumes 1 and 2 hold 1111
  // and 2111 there, and their mean is 1611.
  EXPECT_EQ(1500 + 111, Helper::GetItkVectorImage(averaged)->GetPixel({{1, 1, 1}})[1]);

  // Align: the input itself moves to the reference's origin.
  data::Grid other;
  other.origin = {{7, 8, 9}};
  // The reference lends only its geometry, so a scalar image will do.
  auto reference = harness.AddNode(data::Scalars(other), "reference");
  Choose(repeated);
  Choose(reference, "m_AlignImageBox");
  // Counted after the reference was added. Alignment changes the chosen image in place, so the
  // number must stay the same.
  const unsigned int nodes = NodeCount();
  Click("m_AlignImageButton");
  EXPECT_EQ(nodes, NodeCount());
  const auto origin = vorn::GetImageOf(repeated)->GetGeometry()->GetOrigin();
  EXPECT_EQ((std::array<double, 3>{{7, 8, 9}}), (std::array<double, 3>{{origin[0], origin[1], origin[2]}}));
}

// "Clear rotation of gradients" and the header edit, on one scan as a NIfTI
// (FSL bvecs along the voxel axes) and as a NRRD (world gradients under a
// measurement frame) would bring it: one rule for both, at once, and kept by
// the next InitializeImage and by a save in either format (before, clearing
// only flipped the flag, so that a save took FSL bvecs as world directions,
// and the header edit turned the gradients of NIfTI DWIs with a new direction
// matrix but not those of NRRD DWIs).
TEST_F(PreprocessingGradients, ClearRotationAndHeaderFollowOneRuleForEveryFormat)
{
  data::Grid grid;
  grid.spacing = {{1.5, 2, 2.5}};
  // The grid has to be oblique: with an identity matrix, directions along the voxel axes and in
  // the world would be equal, and the test could not tell the two apart.
  grid.direction = data::Rotation({{1, 1, 0}}, 0.4);
  // A baseline and three unit vectors, the last with all components in use: 0.48² + 0.6² + 0.64² =
  // 1.
  const std::vector<data::Vector> world{{{0, 0, 0}}, {{1, 0, 0}}, {{0, 0.6, 0.8}}, {{0.48, -0.6, 0.64}}};
  // The NRRD frame: the stored directions are F^-1 w.
  const data::Matrix frame = data::Rotation({{0.2, -1, 0.5}}, 0.7);
  // Matrix times vector. The result is accumulated, so it has to start at zero.
  const auto times = [](const data::Matrix &m, const data::Vector &v) {
    data::Vector r{};
    for (unsigned int i = 0; i < 3; ++i)
      for (unsigned int j = 0; j < 3; ++j)
        r[i] += m(i, j) * v[j];
    return r;
  };
  // Serves as the inverse below, which holds only because each matrix passed in is a rotation.
  const auto transposed = [](const data::Matrix &m) { return data::Matrix(m.GetTranspose()); };

  const auto nifti = [&] { return data::Dwi(grid, world); };
  // Describes the same scan as the NIfTI maker, but with directions stored relative to the
  // measurement frame. The flag, the frame and the stored directions must all be set before
  // InitializeImage, which derives the working directions from them.
  const auto nrrd = [&] {
    auto dwi = data::Dwi(grid, world);
    auto stored = Helper::GradientDirectionsContainerType::New();
    for (unsigned int v = 0; v < world.size(); ++v)
    {
      const auto g = times(transposed(frame), world[v]);
      stored->InsertElement(v, Helper::GradientDirectionType(g[0], g[1], g[2]));
    }
    Helper::MeasurementFrameType mf;
    for (unsigned int i = 0; i < 3; ++i)
      for (unsigned int j = 0; j < 3; ++j)
        mf(i, j) = frame(j, i); // row k: the k-th frame vector
    Helper::SetApplyMatrixToGradients(dwi, false);
    Helper::SetMeasurementFrame(dwi, mf);
    Helper::SetOriginalGradientContainer(dwi, stored.GetPointer());
    Helper::InitializeImage(dwi);
    return dwi;
  };

  const data::Matrix turnedGrid = data::Rotation({{0, 1, 1}}, -0.5);
  std::vector<data::Vector> cleared, carried;
  // D is the grid's direction matrix and N the new one. Clearing the rotation leaves D^-1 w, the
  // components along the voxel axes. A new matrix gives N D^-1 w: into the voxel axes first, then
  // out again with the new grid.
  for (const auto &w : world)
  {
    cleared.push_back(times(transposed(grid.direction), w));
    carried.push_back(times(turnedGrid, times(transposed(grid.direction), w)));
  }

  vorn::testing::TemporaryDirectory folder;
  // The directions as they stand, after InitializeImage and through a file of each format.
  const auto expectKept = [&](vorn::Image *result, const std::vector<data::Vector> &expected, const std::string &what) {
    ExpectDirections(expected, result, what, 1e-6);
    Helper::InitializeImage(result);
    ExpectDirections(expected, result, what + ", initialised again", 1e-6);
    for (const std::string name : {"saved.nrrd", "saved.nii.gz"})
    {
      const std::string path = folder.File(name);
      // The NRRD writer follows from the path, while the NIfTI save names its DWI type explicitly.
      if (name == "saved.nrrd")
        vorn::IOUtil::Save(result, path, false);
      else
        vorn::IOUtil::Save(result, "DWI_NIFTI", path, true, false);
      auto loaded = vorn::IOUtil::Load<vorn::Image>(path, nullptr);
      // Leaves only the lambda: the remaining file is skipped, but the test goes on with its next
      // step.
      ASSERT_TRUE(loaded) << path;
      ExpectDirections(expected, loaded, what + ", saved as " + name, 1e-5);
    }
  };

  // Both makers run through the same steps against the same expected lists, which is what makes it
  // one rule for both formats.
  for (const auto &[format, make] : std::vector<std::pair<std::string, std::function<vorn::Image::Pointer()>>>{
         {"NIfTI", nifti}, {"NRRD", nrrd}})
  {
    SCOPED_TRACE(format);
    auto node = Pick(make(), "dwi");
    // Both formats must start from the same world directions, otherwise the comparisons below
    // would mean nothing.
    ExpectDirections(world, vorn::GetImageOf(node), "as read", 1e-9);

    Click("m_ClearRotationButton");
    auto *clear = ChildImage(node, "dwi_OriginalGradients");
    ASSERT_NE(nullptr, clear);
    // Starts as true, so that the check below passes only if the property was really read as
    // false.
    bool apply = true;
    ASSERT_TRUE(clear->GetPropertyList()->GetBoolProperty(Helper::APPLY_MATRIX_TO_GRADIENTS, apply));
    EXPECT_FALSE(apply);
    expectKept(clear, cleared, "cleared rotation");

    // A new direction matrix, the frame as shown: the gradients turn with the grid.
    auto *table = Control<QTableWidget>("m_DirectionMatrixTable");
    // 17 significant digits bring a double back exactly from its text. The 6 digits that
    // QString::number gives by default would be too coarse for the 1e-6 comparison.
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        table->item(i, j)->setText(QString::number(turnedGrid(i, j), 'g', 17));
    // The input is still the image as read, not the cleared one, so the expected directions start
    // from the world directions.
    Click("m_ModifyHeader");
    auto *header = ChildImage(node, "dwi_newheader");
    ASSERT_NE(nullptr, header);
    expectKept(header, carried, "new direction matrix");
    // The next round adds a node of the same name.
    harness.GetDataStorage()->Remove(node);
  }

  // A matrix that is no rotation would shear the grid and stretch the gradients (their b-values).
  auto node = Pick(nifti(), "sheared");
  harness.Dialogs().calls.clear();
  const unsigned int count = NodeCount();
  // One cell is enough: the rows of a rotation have length 1, and changing the size of a single
  // entry breaks that.
  Control<QTableWidget>("m_DirectionMatrixTable")->item(0, 1)->setText("0.5");
  Click("m_ModifyHeader");
  EXPECT_EQ(count, NodeCount());
  ASSERT_EQ(1u, Dialogs().size());
  EXPECT_NE(std::string::npos, Dialogs()[0].find("must be a rotation")) << Dialogs()[0];
}
