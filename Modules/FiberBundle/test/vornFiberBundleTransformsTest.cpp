/*
 * Checks the moves of a fiber bundle against results obtained another way: ITK's Euler transform
 * for the rotation matrix, closed formulas for the points. Tests that need a known centre take
 * their bundle from Cross, apply a move, and compare points, colours and weights with what was
 * there before. Colours separate two groups: RotateAroundAxis and MirrorFibers keep them, while
 * translating, scaling and transforming replace them with orientation colours. A null transform,
 * an axis out of range and an empty bundle must leave the fibers as they were.
 */
#include "vornFiberBundleOperationsTestHelpers.h"

#include <itkEuler3DTransform.h>
#include <itkScalableAffineTransform.h>

using namespace vorn::testing;
using vorn::FiberBundle;

namespace
{
  // Off the origin and different on each axis, so a move about the origin or with swapped axes
  // gives other points.
  const Point Centre{10, 20, 30};

  Point At(double dx, double dy, double dz) { return {Centre[0] + dx, Centre[1] + dy, Centre[2] + dz}; }

  /** Three fibers along the axes through the centre, so that the bounding box is centred on it. */
  FiberBundle::Pointer Cross()
  {
    auto bundle = MakeBundle({{At(0, 1, 0), At(0, -1, 0)}, {At(1, 0, 0), At(-1, 0, 0)}, {At(0, 0, 1), At(0, 0, -1)}});
    // The weights differ from each other, so a reordering would show, and are exact as floats, so
    // they can be compared with ==.
    SetWeights(bundle, {0.5f, 2, 3});
    return bundle;
  }
} // namespace

// The rotation turns about x, then y, then z (fixed axes), as ITK's Euler
// transform in ZYX order does.
TEST(FiberBundleTransforms, RotationMatrixMatchesEulerZYX)
{
  auto bundle = FiberBundle::New();
  itk::Matrix<double, 3, 3> identity;
  identity.SetIdentity();
  const double angles[][3] = {{90, 90, 0}, {30, -45, 60}, {0, 0, 0}, {-120, 10, 200}};
  for (const auto &a : angles)
  {
    auto euler = itk::Euler3DTransform<double>::New();
    // Must be set before the rotation: ITK otherwise multiplies the axis rotations in its ZXY
    // order.
    euler->SetComputeZYX(true);
    // TransformMatrix takes degrees, ITK radians.
    const double k = 3.141592653589793 / 180;
    euler->SetRotation(a[0] * k, a[1] * k, a[2] * k);
    const auto m = bundle->TransformMatrix(identity, a[0], a[1], a[2]);
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(m[r][c], euler->GetMatrix()[r][c], 1e-12) << a[0] << " " << a[1] << " " << a[2];
  }
  // With the identity above, both orders of the product agree. With m = diag(2, 1, 1) and 90
  // degrees about z, R * m has 2 at [1][0], whereas m * R would have 1.
  itk::Matrix<double, 3, 3> m;
  m.SetIdentity();
  m[0][0] = 2;
  const auto product = bundle->TransformMatrix(m, 0, 0, 90);
  EXPECT_NEAR(product[1][0], 2, 1e-12) << "R * m, m on the right";
}

TEST(FiberBundleTransforms, RotateAroundAxisTurnsAboutTheCentreAndKeepsColorsAndWeights)
{
  auto bundle = Cross();
  bundle->SetFiberColors(10, 20, 30, 40);
  // About x first, the offset (0, 1, 0) goes to (0, 0, 1), then about y to (1, 0, 0). The offset
  // (1, 0, 0) stays put about x and ends at (0, 0, -1).
  bundle->RotateAroundAxis(90, 90, 0);
  const auto fibers = FibersOf(bundle);
  ExpectFibersNear({fibers[0], fibers[1]}, {{At(1, 0, 0), At(-1, 0, 0)}, {At(0, 0, -1), At(0, 0, 1)}}, 1e-5);
  for (const auto &rgba : ColorsOf(bundle))
    EXPECT_EQ(rgba, (std::array<int, 4>{10, 20, 30, 40}));
  EXPECT_EQ(WeightsOf(bundle), (std::vector<float>{0.5f, 2, 3}));
}

// TransformFibers with zero angles is a translation; it and the other moves
// end with orientation colours whatever colouring came before, and keep the weights.
TEST(FiberBundleTransforms, MovesInClosedForm)
{
  struct Case
  {
    const char *name;
    std::function<void(FiberBundle *)> apply;
    std::function<Point(const Point &)> expected;
  };
  const std::vector<Case> cases{
    {"translate", [](FiberBundle *b) { b->TranslateFibers(1, -2, 3); },
     [](const Point &p) { return Point{p[0] + 1, p[1] - 2, p[2] + 3}; }},
    {"transform without angles", [](FiberBundle *b) { b->TransformFibers(0, 0, 0, 1, -2, 3); },
     [](const Point &p) { return Point{p[0] + 1, p[1] - 2, p[2] + 3}; }},
    {"transform", [](FiberBundle *b) { b->TransformFibers(0, 0, 90, 0, 0, 1); },
     [](const Point &p) {
       // A quarter turn about z maps the offset (dx, dy) to (-dy, dx), and the shift follows: (11,
       // 20, 30) becomes (10, 21, 31).
       return Point{Centre[0] - (p[1] - Centre[1]), Centre[1] + (p[0] - Centre[0]), p[2] + 1};
     }},
    {"scale about the centre", [](FiberBundle *b) { b->ScaleFibers(2, 3, 0.5, true); },
     [](const Point &p) {
       return Point{Centre[0] + 2 * (p[0] - Centre[0]), Centre[1] + 3 * (p[1] - Centre[1]),
                    Centre[2] + 0.5 * (p[2] - Centre[2])};
     }},
    {"scale about the origin", [](FiberBundle *b) { b->ScaleFibers(2, 2, 2, false); },
     [](const Point &p) { return Point{2 * p[0], 2 * p[1], 2 * p[2]}; }},
    {"affine", [](FiberBundle *b) {
       auto t = itk::ScalableAffineTransform<double, 3>::New();
       itk::ScalableAffineTransform<double, 3>::OutputVectorType shift;
       shift[0] = 5;
       shift[1] = 0;
       shift[2] = -1;
       t->Translate(shift);
       b->TransformFibers(t);
     },
     [](const Point &p) { return Point{p[0] + 5, p[1], p[2] - 1}; }},
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.name);
    auto bundle = Cross();
    const auto before = FibersOf(bundle);
    // A uniform colour, so that the orientation colours found afterwards must come from the move.
    bundle->SetFiberColors(1, 2, 3);
    c.apply(bundle);
    std::vector<Fiber> expected = before;
    for (Fiber &f : expected)
      for (Point &p : f)
        p = c.expected(p);
    ExpectFibersNear(FibersOf(bundle), expected, 1e-4);
    EXPECT_EQ(ColorsOf(bundle), OrientationColorsOf(bundle));
    EXPECT_EQ(WeightsOf(bundle), (std::vector<float>{0.5f, 2, 3}));
  }
}

TEST(FiberBundleTransforms, MirrorNegatesOneAxisAboutTheOrigin)
{
  auto bundle = MakeBundle({{{3, 4, 5}, {3, 6, 5}}, {{-1, 2, 7}}});
  bundle->SetFiberColors(9, 8, 7);
  const auto original = FibersOf(bundle);
  // Axis 1 is y. Negating a float is exact, so the points are compared without a tolerance and a
  // second mirroring restores them.
  bundle->MirrorFibers(1);
  EXPECT_EQ(FibersOf(bundle)[0][0], (Point{3, -4, 5}));
  EXPECT_EQ(ColorsOf(bundle)[0], (std::array<int, 4>{9, 8, 7, 255}));
  bundle->MirrorFibers(1);
  EXPECT_EQ(FibersOf(bundle), original);

  CapturingLogBackend log;
  // Valid axes are 0 to 2; another value is ignored without a log record.
  bundle->MirrorFibers(3);
  EXPECT_EQ(FibersOf(bundle), original);
  EXPECT_TRUE(log.Records().empty());
}

TEST(FiberBundleTransforms, RefusalsAndEmptyBundles)
{
  auto bundle = Cross();
  const auto before = FibersOf(bundle);
  CapturingLogBackend log;
  // The null pointer is typed to select the overload that takes an ITK transform.
  bundle->TransformFibers(itk::ScalableAffineTransform<double, 3>::Pointer());
  EXPECT_EQ(FibersOf(bundle), before);
  EXPECT_EQ(CountRecords(log, vorn::Info, "No transform"), 1u);

  auto empty = FiberBundle::New();
  empty->RotateAroundAxis(10, 20, 30);
  empty->ScaleFibers(2, 2, 2);
  EXPECT_EQ(empty->GetNumFibers(), 0u);
}
