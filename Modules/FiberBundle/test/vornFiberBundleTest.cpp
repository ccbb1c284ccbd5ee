#include "vornFiberBundleTestHelpers.h"

#include "vornImageCast.h"

#include <gtest/gtest.h>
#include <itkImage.h>
#include <vtkCellData.h>
#include <vtkDoubleArray.h>
#include <vtkFloatArray.h>
#include <vtkPointData.h>
#include <vtkUnsignedCharArray.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <sstream>

using vorn::FiberBundle;
using vorn::testing::CapturingLogBackend;
using vorn::testing::CountRecords;
using vorn::testing::Fiber;
using vorn::testing::FibersOf;
using vorn::testing::MakeBundle;
using vorn::testing::MakePolyData;

namespace
{
  using Rgba = std::array<int, 4>;

  Rgba ColorOf(const FiberBundle *bundle, vtkIdType point)
  {
    Rgba rgba;
    for (int c = 0; c < 4; ++c)
      rgba[c] = bundle->GetFiberColors()->GetTypedComponent(point, c);
    return rgba;
  }

  std::vector<float> WeightsOf(const FiberBundle *bundle)
  {
    std::vector<float> weights;
    for (vtkIdType i = 0; i < bundle->GetFiberWeights()->GetNumberOfValues(); ++i)
      weights.push_back(bundle->GetFiberWeights()->GetValue(i));
    return weights;
  }

  vtkSmartPointer<vtkFloatArray> FloatArray(const std::vector<float> &values)
  {
    auto array = vtkSmartPointer<vtkFloatArray>::New();
    for (const float v : values)
      array->InsertNextValue(v);
    return array;
  }

  /** A straight fiber along x from 0 to length with points 1 mm apart (and the end). */
  Fiber Straight(double length, double y = 0)
  {
    Fiber fiber;
    for (double x = 0; x < length; x += 1)
      fiber.push_back({x, y, 0});
    fiber.push_back({length, y, 0});
    return fiber;
  }

  /** Three fibers of 3, 1 and 2 points. */
  std::vector<Fiber> MixedFibers()
  {
    return {{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {{5, 5, 5}}, {{0, 1, 0}, {0, 2, 0}}};
  }
} // namespace

TEST(FiberBundle, LengthStatisticsInClosedForm)
{
  auto bundle = MakeBundle({Straight(1), Straight(2, 1), Straight(3, 2), Straight(4, 3)});
  EXPECT_EQ(bundle->GetNumFibers(), 4u);
  EXPECT_FLOAT_EQ(bundle->GetMinFiberLength(), 1);
  EXPECT_FLOAT_EQ(bundle->GetMaxFiberLength(), 4);
  EXPECT_FLOAT_EQ(bundle->GetMeanFiberLength(), 2.5f);
  EXPECT_FLOAT_EQ(bundle->GetMedianFiberLength(), 3) << "upper of the two middle lengths";
  EXPECT_FLOAT_EQ(bundle->GetLengthStDev(), std::sqrt(5.0f / 3.0f));

  std::ostringstream text;
  bundle->Print(text);
  EXPECT_NE(text.str().find("Median fiber length: 3\n"), std::string::npos) << text.str();
  EXPECT_NE(text.str().find("STDEV fiber length: 1.29099\n"), std::string::npos) << text.str();

  auto one = MakeBundle({{{0, 0, 0}, {3, 4, 0}}});
  EXPECT_FLOAT_EQ(one->GetMinFiberLength(), 5);
  EXPECT_FLOAT_EQ(one->GetMaxFiberLength(), 5);
  EXPECT_FLOAT_EQ(one->GetMeanFiberLength(), 5);
  EXPECT_FLOAT_EQ(one->GetMedianFiberLength(), 5);
  EXPECT_EQ(one->GetLengthStDev(), 0);

  auto withPoint = MakeBundle({Straight(2), {{7, 7, 7}}});
  EXPECT_EQ(withPoint->GetNumFibers(), 2u) << "a one-point fiber still counts";
  EXPECT_EQ(withPoint->GetMinFiberLength(), 0);
}

TEST(FiberBundle, EmptyBundles)
{
  for (const bool fromNull : {true, false})
  {
    SCOPED_TRACE(fromNull ? "null" : "empty poly data");
    auto bundle = fromNull ? FiberBundle::New() : FiberBundle::New(MakePolyData({}));
    EXPECT_EQ(bundle->GetNumFibers(), 0u);
    EXPECT_EQ(bundle->GetFiberWeights()->GetNumberOfValues(), 0);
    EXPECT_EQ(bundle->GetFiberColors()->GetNumberOfTuples(), 0);
    EXPECT_EQ(bundle->GetMeanFiberLength(), 0);
    EXPECT_EQ(bundle->GetMaxFiberLength(), 0);
    EXPECT_EQ(bundle->GetUpdateTime3D().GetMTime(), 0u);
    EXPECT_EQ(bundle->GetUpdateTime2D().GetMTime(), 0u);
    EXPECT_FALSE(bundle->IsRAS());
    const auto &bounds = bundle->GetGeometry()->GetBounds();
    for (int i = 0; i < 6; ++i)
      EXPECT_EQ(bounds[i], i % 2);
    EXPECT_STREQ(bundle->GetNameOfClass(), "FiberBundle");
    EXPECT_EQ(bundle->GetClassHierarchy().front(), "FiberBundle");
  }
  // A bundle without fibers has not derived its header yet.
  auto bundle = FiberBundle::New();
  std::ostringstream text;
  bundle->Print(text);
  EXPECT_NE(text.str().find("Size: [0 0 0]"), std::string::npos);
  EXPECT_NE(text.str().find("\nFiber weight statistics\n"), std::string::npos);
  EXPECT_EQ(text.str().find("Min: "), std::string::npos) << "no values, no quantiles";
}

TEST(FiberBundle, OrientationColors)
{
  auto bundle = MakeBundle({Straight(3), {{0, 0, 1}, {1, 1, 1}, {2, 2, 1}}, {{0, 0, 5}, {0, 0, 7}}});
  const std::vector<std::pair<vtkIdType, Rgba>> expected = {
    {0, {255, 0, 0, 255}},   {3, {255, 0, 0, 255}},   {4, {180, 180, 0, 255}},
    {5, {180, 180, 0, 255}}, {6, {180, 180, 0, 255}}, {7, {0, 0, 255, 255}},
    {8, {0, 0, 255, 255}}};
  for (const auto &[point, rgba] : expected)
    EXPECT_EQ(ColorOf(bundle, point), rgba) << "point " << point;
  EXPECT_EQ(bundle->GetFiberColors()->GetNumberOfTuples(), 9);
  EXPECT_STREQ(bundle->GetFiberColors()->GetName(), "FIBER_COLORS");
  EXPECT_GT(bundle->GetUpdateTime3D().GetMTime(), 0u);
}

TEST(FiberBundle, OrderPointCountsAndWeightsSurviveConstructionAndDeepCopy)
{
  const std::vector<Fiber> fibers = MixedFibers();
  auto bundle = MakeBundle(fibers);
  ASSERT_EQ(bundle->GetNumFibers(), 3u);
  EXPECT_EQ(FibersOf(bundle), fibers);
  EXPECT_EQ(bundle->GetNumberOfPoints(), 6);
  EXPECT_EQ(WeightsOf(bundle), (std::vector<float>{1, 1, 1}));
  bundle->SetFiberWeights(FloatArray({1, 2, 3}));
  bundle->setIsRAS(true);
  bundle->SetFiberColors(10, 20, 30, 40);
  const auto header = bundle->GetTrackVisHeader();

  auto copy = bundle->GetDeepCopy();
  EXPECT_EQ(FibersOf(copy), fibers);
  EXPECT_EQ(WeightsOf(copy), (std::vector<float>{1, 2, 3}));
  EXPECT_EQ(ColorOf(copy, 5), (Rgba{10, 20, 30, 40}));
  const auto copiedHeader = copy->GetTrackVisHeader();
  EXPECT_EQ(std::memcmp(&header, &copiedHeader, sizeof(header)), 0);
  EXPECT_FALSE(copy->IsRAS());
  EXPECT_NE(copy->GetFiberPolyData(), bundle->GetFiberPolyData());
  EXPECT_TRUE(copy->Equals(bundle, 0));
}

TEST(FiberBundle, CleaningKeepsFiberOrderAndDropsWhatIsNoFiber)
{
  // Points stored out of fiber order, one unused, an empty line, a line naming
  // a point that does not exist, and a weight per cell.
  auto points = vtkSmartPointer<vtkPoints>::New();
  for (int i = 0; i < 5; ++i)
    points->InsertNextPoint(i, 0, 0);
  auto lines = vtkSmartPointer<vtkCellArray>::New();
  const vtkIdType first[] = {3, 1};
  const vtkIdType bad[] = {0, 9};
  const vtkIdType single[] = {2};
  lines->InsertNextCell(2, first);
  lines->InsertNextCell(0);
  lines->InsertNextCell(2, bad);
  lines->InsertNextCell(1, single);
  auto polyData = vtkSmartPointer<vtkPolyData>::New();
  polyData->SetPoints(points);
  polyData->SetLines(lines);
  auto cellWeights = FloatArray({7, 8, 9, 10});
  cellWeights->SetName("per cell");
  polyData->GetCellData()->AddArray(cellWeights);
  auto shortArray = FloatArray({1});
  shortArray->SetName("too short");
  polyData->GetPointData()->AddArray(shortArray);

  CapturingLogBackend log;
  auto bundle = FiberBundle::New(polyData);
  EXPECT_EQ(FibersOf(bundle), (std::vector<Fiber>{{{3, 0, 0}, {1, 0, 0}}, {{2, 0, 0}}}));
  EXPECT_EQ(bundle->GetFiberPolyData()->GetNumberOfPoints(), 3) << "points numbered by first use";
  auto *carried = vtkFloatArray::SafeDownCast(bundle->GetFiberPolyData()->GetCellData()->GetArray("per cell"));
  ASSERT_NE(carried, nullptr);
  EXPECT_EQ(carried->GetNumberOfValues(), 2);
  EXPECT_EQ(carried->GetValue(0), 7);
  EXPECT_EQ(carried->GetValue(1), 10);
  EXPECT_EQ(bundle->GetFiberPolyData()->GetPointData()->GetArray("too short"), nullptr);
  EXPECT_EQ(CountRecords(log, vorn::Warn), 2u);
  EXPECT_EQ(polyData->GetNumberOfCells(), 4) << "the caller's poly data stays as it was";
}

TEST(FiberBundle, FibersAlreadyInCleanFormGiveTheSameBundleAndStayTheCallers)
{
  // The same fibers twice: points in fiber order (taken over whole), and with
  // an unused point at the end (rebuilt point by point).
  auto clean = MakePolyData(MixedFibers());
  auto withSpare = MakePolyData(MixedFibers());
  withSpare->GetPoints()->InsertNextPoint(9, 9, 9);
  auto inDouble = MakePolyData(MixedFibers());
  auto doublePoints = vtkSmartPointer<vtkPoints>::New();
  doublePoints->SetDataTypeToDouble();
  doublePoints->DeepCopy(inDouble->GetPoints());
  inDouble->SetPoints(doublePoints);

  auto reference = FiberBundle::New(withSpare);
  for (vtkPolyData *input : {clean.GetPointer(), inDouble.GetPointer()})
  {
    auto bundle = FiberBundle::New(input);
    vtkPolyData *fibers = bundle->GetFiberPolyData();
    EXPECT_EQ(FibersOf(bundle), FibersOf(reference));
    EXPECT_EQ(fibers->GetNumberOfPoints(), 6);
    EXPECT_EQ(fibers->GetPoints()->GetDataType(), input->GetPoints()->GetDataType());
    EXPECT_EQ(fibers->GetLines()->GetNumberOfConnectivityIds(), 6);
    for (vtkIdType k = 0; k < 6; ++k)
      EXPECT_EQ(ColorOf(bundle, k), ColorOf(reference, k)) << "point " << k;
    EXPECT_EQ(bundle->GetFiberColors()->GetNumberOfTuples(), 6);
    EXPECT_EQ(bundle->GetMeanFiberLength(), reference->GetMeanFiberLength());

    // A copy, not the caller's arrays: changing the input leaves the bundle.
    EXPECT_NE(fibers->GetPoints()->GetData(), input->GetPoints()->GetData());
    EXPECT_NE(fibers->GetLines(), input->GetLines());
    input->GetPoints()->SetPoint(0, 100, 100, 100);
    EXPECT_EQ(FibersOf(bundle), FibersOf(reference));
  }
}

TEST(FiberBundle, HandedOverFibersAreTakenUncopiedOnlyWhenNoOneElseHoldsThem)
{
  auto reference = FiberBundle::New(MakePolyData(MixedFibers()));

  // Clean and held by no one else: the bundle keeps that very poly data.
  vtkSmartPointer<vtkPolyData> handed = MakePolyData(MixedFibers());
  vtkPolyData *const handedAddress = handed.GetPointer();
  auto adopted = FiberBundle::New(std::move(handed));
  EXPECT_EQ(adopted->GetFiberPolyData().GetPointer(), handedAddress);

  // Still held elsewhere, or not in the cleaned form: a cleaned copy as always.
  vtkSmartPointer<vtkPolyData> kept = MakePolyData(MixedFibers());
  vtkSmartPointer<vtkPolyData> alsoKept = kept;
  auto shared = FiberBundle::New(std::move(alsoKept));
  EXPECT_NE(shared->GetFiberPolyData().GetPointer(), kept.GetPointer());
  EXPECT_NE(shared->GetFiberPolyData()->GetPoints()->GetData(), kept->GetPoints()->GetData());
  vtkSmartPointer<vtkPolyData> withSpare = MakePolyData(MixedFibers());
  withSpare->GetPoints()->InsertNextPoint(9, 9, 9);
  auto cleaned = FiberBundle::New(std::move(withSpare));
  EXPECT_EQ(cleaned->GetFiberPolyData()->GetNumberOfPoints(), 6);

  for (FiberBundle *bundle : {adopted.GetPointer(), shared.GetPointer(), cleaned.GetPointer()})
  {
    EXPECT_EQ(FibersOf(bundle), FibersOf(reference));
    for (vtkIdType k = 0; k < 6; ++k)
      EXPECT_EQ(ColorOf(bundle, k), ColorOf(reference, k)) << "point " << k;
    EXPECT_EQ(bundle->GetNumFibers(), reference->GetNumFibers());
    EXPECT_EQ(bundle->GetFiberWeights()->GetNumberOfValues(), reference->GetNumFibers());
    EXPECT_EQ(bundle->GetMeanFiberLength(), reference->GetMeanFiberLength());
    EXPECT_EQ(bundle->GetMedianFiberLength(), reference->GetMedianFiberLength());
    EXPECT_EQ(bundle->GetGeometry()->GetBounds(), reference->GetGeometry()->GetBounds());
  }
}

TEST(FiberBundle, GeometryBoundsAreThePolyDatasBoundsForManyPoints)
{
  // Enough points to be shared out among threads, extremes anywhere.
  std::mt19937 random(11);
  std::uniform_real_distribution<double> coordinate(-80.0, 95.0);
  std::vector<vorn::testing::Fiber> fibers(500);
  for (auto &fiber : fibers)
    for (int k = 0; k < 40; ++k)
      fiber.push_back({coordinate(random), coordinate(random) * 0.5, coordinate(random) + 7.25});
  auto polyData = MakePolyData(fibers);
  double expected[6];
  polyData->GetBounds(expected);
  auto bundle = FiberBundle::New(polyData);
  for (int k = 0; k < 6; ++k)
    EXPECT_EQ(bundle->GetGeometry()->GetBounds()[k], expected[k]) << k;

  // A coordinate that is not a number leaves the bounds to the poly data's own
  // computation, whose result is then made usable as before.
  fibers[3][5][1] = std::numeric_limits<double>::quiet_NaN();
  auto withNaN = MakePolyData(fibers);
  double vtkBounds[6];
  withNaN->GetBounds(vtkBounds);
  auto nanBundle = FiberBundle::New(withNaN);
  for (int axis = 0; axis < 3; ++axis)
  {
    const bool usable = std::isfinite(vtkBounds[2 * axis]) && std::isfinite(vtkBounds[2 * axis + 1]) &&
                        vtkBounds[2 * axis] <= vtkBounds[2 * axis + 1];
    EXPECT_EQ(nanBundle->GetGeometry()->GetBounds()[2 * axis], usable ? vtkBounds[2 * axis] : 0.0) << axis;
    EXPECT_EQ(nanBundle->GetGeometry()->GetBounds()[2 * axis + 1], usable ? vtkBounds[2 * axis + 1] : 0.0) << axis;
  }
}

TEST(FiberBundle, PolyDataByIdsCarriesTheWeightsOfTheFibersWritten)
{
  auto bundle = MakeBundle(MixedFibers());
  bundle->SetFiberWeights(FloatArray({1, 2, 3}));
  auto weights = vtkSmartPointer<vtkFloatArray>::New();

  auto repeated = FiberBundle::New(bundle->GeneratePolyDataByIds({2, 0, 2}, weights));
  const auto fibers = MixedFibers();
  EXPECT_EQ(FibersOf(repeated), (std::vector<Fiber>{fibers[2], fibers[0], fibers[2]}));
  EXPECT_EQ(std::vector<float>(weights->GetPointer(0), weights->GetPointer(0) + weights->GetNumberOfValues()),
            (std::vector<float>{3, 1, 3}));

  CapturingLogBackend log;
  auto stopped = FiberBundle::New(bundle->GeneratePolyDataByIds({0, 3, 1}, weights));
  EXPECT_EQ(CountRecords(log, vorn::Info, "FiberID can not be negative or >NumFibers!!! check id Extraction!3"), 1u);
  EXPECT_EQ(FibersOf(stopped), (std::vector<Fiber>{fibers[0]}));
  ASSERT_EQ(weights->GetNumberOfValues(), 1) << "one weight per fiber written";
  stopped->SetFiberWeights(weights);
  EXPECT_EQ(WeightsOf(stopped), (std::vector<float>{1}));
}

TEST(FiberBundle, WeightArraysOfAnotherSizeAreRefused)
{
  auto bundle = MakeBundle(MixedFibers());
  bundle->SetFiberWeights(FloatArray({4, 5, 6}));
  CapturingLogBackend log;
  bundle->SetFiberWeights(FloatArray({1, 2, 3, 4}));
  EXPECT_EQ(CountRecords(log, vorn::Info, "Weights array not equal to number of fibers! 4 vs 3"), 1u);
  EXPECT_EQ(WeightsOf(bundle), (std::vector<float>{4, 5, 6}));

  // Same fiber count after new points: the weights stay; another count: all 1.
  bundle->SetFiberPolyData(MakePolyData({Straight(1), Straight(2), Straight(3)}), true);
  EXPECT_EQ(WeightsOf(bundle), (std::vector<float>{4, 5, 6}));
  bundle->SetFiberPolyData(MakePolyData({Straight(1)}), true);
  EXPECT_EQ(WeightsOf(bundle), (std::vector<float>{1}));
}

TEST(FiberBundle, ColorArraysAreCopiedWithinTheirBounds)
{
  auto bundle = MakeBundle(MixedFibers());
  auto rgb = vtkSmartPointer<vtkUnsignedCharArray>::New();
  rgb->SetNumberOfComponents(3);
  for (int k = 0; k < 6; ++k)
    rgb->InsertNextTuple3(k, 2 * k, 3 * k);
  bundle->SetFiberColors(rgb);
  EXPECT_EQ(ColorOf(bundle, 5), (Rgba{5, 10, 15, 0})) << "RGB gives alpha 0";

  auto five = vtkSmartPointer<vtkUnsignedCharArray>::New();
  five->SetNumberOfComponents(5);
  for (int k = 0; k < 6; ++k)
  {
    const unsigned char tuple[5] = {1, 2, 3, 4, 99};
    five->InsertNextTypedTuple(tuple);
  }
  bundle->SetFiberColors(five);
  EXPECT_EQ(ColorOf(bundle, 5), (Rgba{1, 2, 3, 4}));
  EXPECT_EQ(bundle->GetFiberColors()->GetNumberOfComponents(), 4);

  auto shortArray = vtkSmartPointer<vtkUnsignedCharArray>::New();
  shortArray->SetNumberOfComponents(4);
  shortArray->InsertNextTuple4(9, 9, 9, 9);
  CapturingLogBackend log;
  bundle->SetFiberColors(shortArray);
  EXPECT_EQ(CountRecords(log, vorn::Info, "fewer tuples than the bundle has points! 1 vs 6"), 1u);
  EXPECT_EQ(ColorOf(bundle, 0), (Rgba{1, 2, 3, 4})) << "colours unchanged";
}

TEST(FiberBundle, ComputedColorBytesAreClampedNotWrapped)
{
  auto bundle = MakeBundle({Straight(3)});
  bundle->SetFiberColors(300, -5, std::nanf(""), 254.9f);
  EXPECT_EQ(ColorOf(bundle, 0), (Rgba{255, 0, 0, 254}));

  auto opacities = vtkSmartPointer<vtkDoubleArray>::New();
  for (const double v : {1.2, -0.1, std::nan(""), 0.5})
    opacities->InsertNextValue(v);
  bundle->SetFiberOpacity(opacities);
  EXPECT_EQ(ColorOf(bundle, 0)[3], 255);
  EXPECT_EQ(ColorOf(bundle, 1)[3], 0);
  EXPECT_EQ(ColorOf(bundle, 2)[3], 0);
  EXPECT_EQ(ColorOf(bundle, 3)[3], 127);
  bundle->ResetFiberOpacity();
  EXPECT_EQ(ColorOf(bundle, 1)[3], 255);

  // The header's voxel count of a huge extent stays within int16.
  auto huge = MakeBundle({{{0, 0, 0}, {100000, -1, 2}}});
  const auto header = huge->GetTrackVisHeader();
  EXPECT_EQ(header.dim[0], 32767);
  EXPECT_EQ(header.dim[1], 1);
  EXPECT_EQ(header.dim[2], 2);
}

TEST(FiberBundle, OutOfRangeRequestsAreRefusedAndChangeNothing)
{
  auto bundle = MakeBundle(MixedFibers());
  bundle->SetFiberWeights(FloatArray({1, 2, 3}));
  bundle->SetFiberColors(1, 2, 3, 4);
  auto shortOpacities = vtkSmartPointer<vtkDoubleArray>::New();
  shortOpacities->InsertNextValue(0.5);
  double red[3] = {1, 0, 0};

  const std::vector<std::pair<const char *, std::function<void()>>> requests = {
    {"weight of fiber 3", [&] { bundle->SetFiberWeight(3, 9); }},
    {"opacity array too short", [&] { bundle->SetFiberOpacity(shortOpacities); }},
    {"no opacity array", [&] { bundle->SetFiberOpacity(nullptr); }},
    {"point of fiber 3", [&] { bundle->ColorSinglePoint(3, 0, red); }},
    {"point of fiber -1", [&] { bundle->ColorSinglePoint(-1, 0, red); }},
    {"point 1 of a one-point fiber", [&] { bundle->ColorSinglePoint(1, 1, red); }},
    {"scalar map without image",
     [&] { bundle->ColorFibersByScalarMap(nullptr, false, true, vorn::LookupTable::JET, 0, true); }},
    {"no colour array", [&] { bundle->SetFiberColors(nullptr); }},
  };
  for (const auto &[name, request] : requests)
  {
    SCOPED_TRACE(name);
    CapturingLogBackend log;
    const auto stamp = bundle->GetUpdateTime3D().GetMTime();
    request();
    EXPECT_EQ(CountRecords(log, vorn::Info), 1u);
    EXPECT_EQ(WeightsOf(bundle), (std::vector<float>{1, 2, 3}));
    for (vtkIdType k = 0; k < 6; ++k)
      EXPECT_EQ(ColorOf(bundle, k), (Rgba{1, 2, 3, 4}));
    EXPECT_EQ(bundle->GetUpdateTime3D().GetMTime(), stamp);
  }
  EXPECT_EQ(bundle->GetFiberWeight(7), 0) << "no weight to read";

  bundle->ColorSinglePoint(2, 1, red);
  EXPECT_EQ(ColorOf(bundle, 5), (Rgba{255, 0, 0, 255}));
}

TEST(FiberBundle, LengthColoringWaitsForUpToDateLengths)
{
  auto bundle = MakeBundle({Straight(1), Straight(2)});
  bundle->ColorFibersByLength(true, true, vorn::LookupTable::GRAYSCALE);
  EXPECT_EQ(WeightsOf(bundle), (std::vector<float>{1, 2}));
  EXPECT_EQ(ColorOf(bundle, 0), (Rgba{0, 0, 0, 127}));
  EXPECT_EQ(ColorOf(bundle, 4), (Rgba{255, 255, 255, 255}));

  // New points without a geometry update: three fibers, two stored lengths.
  bundle->SetFiberPolyData(MakePolyData({Straight(1), Straight(2), Straight(3)}), false);
  const auto colors = bundle->GetFiberColors();
  const auto stamp = bundle->GetUpdateTime3D().GetMTime();
  CapturingLogBackend log;
  bundle->ColorFibersByLength(false, true, vorn::LookupTable::JET);
  EXPECT_EQ(CountRecords(log, vorn::Info, "2 lengths vs 3 fibers"), 1u);
  EXPECT_EQ(bundle->GetFiberColors(), colors);
  EXPECT_EQ(bundle->GetUpdateTime3D().GetMTime(), stamp);

  auto point = MakeBundle({{{1, 1, 1}}});
  const auto pointColors = point->GetFiberColors();
  point->ColorFibersByLength(false, false, vorn::LookupTable::JET);
  EXPECT_EQ(point->GetFiberColors(), pointColors) << "longest fiber of length 0: nothing changes";
}

TEST(FiberBundle, CurvatureOfStraightAndCorneredFibers)
{
  Fiber corner;
  for (int i = 0; i <= 5; ++i)
    corner.push_back({double(i), 0, 0});
  for (int i = 1; i <= 5; ++i)
    corner.push_back({5, double(i), 0});
  auto bundle = MakeBundle({Straight(6, 3), corner});
  bundle->ColorFibersByCurvature(true, true, vorn::LookupTable::GRAYSCALE);
  EXPECT_NEAR(bundle->GetFiberWeight(0), 0, 1e-4) << "no deviation along a straight fiber";
  EXPECT_GT(bundle->GetFiberWeight(1), 1);
  // Alpha is 255 c / max c; the fiber ends have c = 1, the corner c = 0.75.
  EXPECT_EQ(ColorOf(bundle, 0)[3], 255);
  EXPECT_EQ(ColorOf(bundle, 7 + 5)[3], 191);
  EXPECT_EQ(bundle->GetFiberColors()->GetNumberOfTuples(), 18);
}

TEST(FiberBundle, WeightAndSingleFiberColorings)
{
  auto bundle = MakeBundle(MixedFibers());
  bundle->ColorFibersByFiberWeights(true, vorn::LookupTable::JET);
  for (vtkIdType k = 0; k < 6; ++k)
    EXPECT_EQ(ColorOf(bundle, k)[3], 255) << "equal weights: range [0, 1], full opacity";

  bundle->SetFiberWeights(FloatArray({0, 1, 2}));
  bundle->ColorFibersByFiberWeights(true, vorn::LookupTable::GRAYSCALE);
  EXPECT_EQ(ColorOf(bundle, 0), (Rgba{0, 0, 0, 0}));
  EXPECT_EQ(ColorOf(bundle, 3), (Rgba{128, 128, 128, 127})) << "table entry 128 of 256";
  EXPECT_EQ(ColorOf(bundle, 5), (Rgba{255, 255, 255, 255}));

  bundle->SetSingleFiberColor(255, 0, 0, 2, 255);
  EXPECT_EQ(ColorOf(bundle, 0), (Rgba{255, 255, 255, 255}));
  EXPECT_EQ(ColorOf(bundle, 3), (Rgba{255, 255, 255, 255}));
  EXPECT_EQ(ColorOf(bundle, 4), (Rgba{255, 0, 0, 255}));
  bundle->SetSingleFiberColor(0, 255, 0, 2, 100);
  EXPECT_EQ(ColorOf(bundle, 5), (Rgba{0, 0, 255, 100})) << "the second argument is blue";
  EXPECT_EQ(ColorOf(bundle, 1), (Rgba{255, 255, 255, 100}));
}

TEST(FiberBundle, ScalarMapSamplesIntegerImagesAsInt)
{
  // Two voxels along x with values 0 and 1, spacing 1, origin 0.
  auto makeImage = [](auto zero) {
    using Pixel = decltype(zero);
    auto image = itk::Image<Pixel, 3>::New();
    itk::ImageRegion<3> region;
    region.SetSize({{2, 1, 1}});
    image->SetRegions(region);
    image->Allocate();
    image->FillBuffer(Pixel(0));
    image->SetPixel({{1, 0, 0}}, Pixel(1));
    vorn::Image::Pointer result;
    vorn::CastToVornImage(image.GetPointer(), result);
    return result;
  };
  // One fiber: a point halfway between the voxels and one outside the image.
  const std::vector<Fiber> fibers = {{{0.5, 0, 0}, {0.5, 0, 0.25}}, {{9, 9, 9}, {10, 9, 9}}};
  struct Case
  {
    const char *name;
    vorn::Image::Pointer image;
    vorn::LookupTable::LookupTableType type;
    float expectedWeight; // mean sample of fiber 0
  };
  const Case cases[] = {
    {"unsigned short: int samples truncate", makeImage(static_cast<unsigned short>(0)), vorn::LookupTable::JET, 0},
    {"double: float samples", makeImage(0.0), vorn::LookupTable::JET, 0.5f},
    {"labels: nearest voxel, halves up", makeImage(0.0), vorn::LookupTable::MULTILABEL, 1},
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.name);
    auto bundle = MakeBundle(fibers);
    bundle->ColorFibersByScalarMap(c.image, false, true, c.type, 1, true);
    EXPECT_FLOAT_EQ(bundle->GetFiberWeight(0), c.expectedWeight);
    EXPECT_EQ(bundle->GetFiberWeight(1), 0) << "outside the image: 0";
    EXPECT_EQ(bundle->GetFiberColors()->GetNumberOfTuples(), 4);
  }
}

TEST(FiberBundle, EqualsComparesPointsWithinTolerance)
{
  auto bundle = MakeBundle(MixedFibers());
  EXPECT_TRUE(bundle->Equals(bundle->GetDeepCopy(), 0));
  EXPECT_TRUE(FiberBundle::New()->Equals(FiberBundle::New(), 0));

  auto moved = MixedFibers();
  moved[2][1][2] = 0.5;
  auto other = MakeBundle(moved);
  EXPECT_TRUE(bundle->Equals(other, 0.5)) << "a difference equal to eps counts as equal";
  CapturingLogBackend log;
  EXPECT_FALSE(bundle->Equals(other, 0.4));
  EXPECT_EQ(CountRecords(log, vorn::Info, "Unequal points in fiber 2 at position 1!"), 1u);
  EXPECT_EQ(CountRecords(log, vorn::Info, "p1: 0, 2, 0"), 1u);
  EXPECT_EQ(CountRecords(log, vorn::Info, "p2: 0, 2, 0.5"), 1u);

  log.Clear();
  EXPECT_FALSE(bundle->Equals(nullptr, 1));
  EXPECT_FALSE(bundle->Equals(MakeBundle({Straight(1)}), 1));
  EXPECT_FALSE(bundle->Equals(MakeBundle({Straight(1), Straight(2), Straight(3)}), 1));
  EXPECT_EQ(CountRecords(log, vorn::Info, "Reference bundle is nullptr!"), 1u);
  EXPECT_EQ(CountRecords(log, vorn::Info, "Unequal number of fibers!"), 1u);
  EXPECT_EQ(CountRecords(log, vorn::Info, "3 vs. 1"), 1u);
  EXPECT_EQ(CountRecords(log, vorn::Info, "Unequal number of points in fiber 0!"), 1u);
  EXPECT_EQ(CountRecords(log, vorn::Info, "2 vs. 3"), 1u);
}

TEST(FiberBundle, PrintSelfDescribesWeightsAndReferenceGeometry)
{
  std::vector<Fiber> fibers;
  std::vector<float> weights;
  for (int i = 0; i < 100; ++i)
  {
    fibers.push_back({{0, double(i), 0}, {1, double(i), 0}});
    weights.push_back(float(100 - i)); // stored unsorted
  }
  auto bundle = MakeBundle(fibers);
  bundle->SetFiberWeights(FloatArray(weights));
  std::ostringstream text;
  bundle->Print(text);
  const std::string printed = text.str();
  for (const char *line : {"Number of fibers: 100\n", "Number of points: 200\n", "Extent y: 99mm\n",
                           "\nReference geometry:\n", "Size: [1 99 0]\n", "Voxel size: [1 1 1]\n",
                           "Origin: [0 0 0]\n", "[[-1.000000e+00, 0.000000e+00, 0.000000e+00, 0.000000e+00]\n",
                           " [0.000000e+00, 0.000000e+00, 0.000000e+00, 1.000000e+00]]\n",
                           "\nFiber weight statistics\n", "Min: 1\n", "1% quantile: 2\n", "5% quantile: 6\n",
                           "Median: 51\n", "99% quantile: 100\n", "Max: 100\n", "Data: FiberBundle\n"})
    EXPECT_NE(printed.find(line), std::string::npos) << line << " in\n" << printed;
}

TEST(FiberBundle, HeaderIsDerivedOnceFromTheGeometry)
{
  auto bundle = MakeBundle({{{0, 0, 0}, {10, 20, 30}}});
  const auto header = bundle->GetTrackVisHeader();
  EXPECT_STREQ(header.id_string, "TRACK");
  // The bundle's grid: identity index-to-world (LPS), so voxel-to-RAS diag(-1, -1, 1).
  EXPECT_STREQ(header.voxel_order, "LPS");
  EXPECT_EQ(header.vox_to_ras[0][0], -1.0f);
  EXPECT_EQ(header.vox_to_ras[1][1], -1.0f);
  EXPECT_EQ(header.vox_to_ras[2][2], 1.0f);
  EXPECT_EQ(header.version, 2);
  EXPECT_EQ(header.hdr_size, 1000);
  EXPECT_EQ(header.dim[2], 30);
  const float orientation[6] = {1, 0, 0, 0, 1, 0};
  EXPECT_EQ(std::memcmp(header.image_orientation_patient, orientation, sizeof(orientation)), 0);

  bundle->SetFiberPolyData(MakePolyData({{{100, 0, 0}, {200, 5, 5}}}), true);
  const auto after = bundle->GetTrackVisHeader();
  EXPECT_EQ(std::memcmp(&header, &after, sizeof(header)), 0) << "never re-derived";
  EXPECT_EQ(bundle->GetGeometry()->GetBounds()[1], 200) << "while the geometry follows the points";
}
