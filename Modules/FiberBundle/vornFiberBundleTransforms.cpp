// The geometry transforms of vorn::FiberBundle: every point moves, fibers and
// points keep their order, and the bundle re-derives its geometry.

#include "vornFiberBundle.h"

#include "vornFiberPolyDataAccess.h"
#include "vornLog.h"

#include <vtkUnsignedCharArray.h>

#include <boost/timer/progress_display.hpp>

#include <cmath>
#include <optional>

using namespace vorn::fibers;

namespace
{
  double Radians(double degrees) { return degrees * 3.141592653589793 / 180; }

  /** R = Rz(z) * Ry(y) * Rx(x), angles in degrees. */
  itk::Matrix<double, 3, 3> Rotation(double x, double y, double z)
  {
    const double a = Radians(x), b = Radians(y), g = Radians(z);
    itk::Matrix<double, 3, 3> rx, ry, rz;
    // Each matrix starts as identity because just the four entries of its rotation plane are set
    // below.
    rx.SetIdentity();
    ry.SetIdentity();
    rz.SetIdentity();
    rx[1][1] = std::cos(a);
    rx[1][2] = -std::sin(a);
    rx[2][1] = std::sin(a);
    rx[2][2] = std::cos(a);
    ry[0][0] = std::cos(b);
    ry[0][2] = std::sin(b);
    ry[2][0] = -std::sin(b);
    ry[2][2] = std::cos(b);
    rz[0][0] = std::cos(g);
    rz[0][1] = -std::sin(g);
    rz[1][0] = std::sin(g);
    rz[1][1] = std::cos(g);
    // With column vectors the x rotation acts first and the z rotation last, and the order
    // matters: for x = 90 and z = 90 the point (0, 1, 0) goes to (0, 0, 1), while the reverse
    // order would give (-1, 0, 0).
    return rz * ry * rx;
  }

  Vec3 Apply(const itk::Matrix<double, 3, 3> &m, const Vec3 &v)
  {
    Vec3 r{0, 0, 0};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        r[i] += m[i][j] * v[j];
    return r;
  }

  // Returns a copy, so callers can read the centre once before moving points and use the same
  // value for all of them.
  Vec3 CenterOf(vorn::FiberBundle *bundle)
  {
    const vorn::Point3D c = bundle->GetGeometry(0)->GetCenter();
    return {c[0], c[1], c[2]};
  }

  /** Replaces every point p by move(p), fiber by fiber, and re-derives the
   *  bundle; with progress, a bar advanced once per fiber. */
  template <typename TMove>
  void MovePoints(vorn::FiberBundle *bundle, TMove move, bool progress = false)
  {
    vtkPolyData *polyData = bundle->GetFiberPolyData();
    const unsigned int count = bundle->GetNumFibers();
    // Constructing the bar already prints its scale, so it is created on request only.
    std::optional<boost::timer::progress_display> bar;
    if (progress)
      bar.emplace(count);
    // Moved fibers are collected here and handed over after the loop, so every read sees the old
    // points.
    FiberBuilder result;
    for (unsigned int i = 0; i < count; ++i)
    {
      if (bar)
        ++*bar;
      Polyline fiber = ReadFiber(polyData, i);
      for (Vec3 &p : fiber)
        p = move(p);
      result.Append(fiber);
    }
    bundle->SetFiberPolyData(result.PolyData(), true);
  }
} // namespace

itk::Matrix<double, 3, 3> vorn::FiberBundle::TransformMatrix(itk::Matrix<double, 3, 3> m,
                                                             double rx,
                                                             double ry,
                                                             double rz)
{
  // Multiplied from the left: the rotation is applied after `m`.
  return Rotation(rx, ry, rz) * m;
}

void vorn::FiberBundle::TransformFibers(double rx, double ry, double rz, double tx, double ty, double tz)
{
  const auto rotation = Rotation(rx, ry, rz);
  const Vec3 c = CenterOf(this);
  // Rotates about the bundle's centre, then translates. With centre (10, 0, 0), rz = 90 and tx =
  // 5, the point (11, 0, 0) has offset (1, 0, 0), which turns to (0, 1, 0) and ends at (15, 1, 0).
  MovePoints(this, [&](const Vec3 &p) {
    const Vec3 r = Apply(rotation, {p[0] - c[0], p[1] - c[1], p[2] - c[2]});
    return Vec3{r[0] + c[0] + tx, r[1] + c[1] + ty, r[2] + c[2] + tz};
  });
}

void vorn::FiberBundle::TransformFibers(itk::ScalableAffineTransform<double, 3>::Pointer transform)
{
  if (transform.IsNull())
  {
    VORN_INFO << "No transform given. Fibers unchanged.";
    return;
  }
  MovePoints(this, [&](const Vec3 &p) {
    itk::Point<double, 3> point;
    // Coordinates are rounded to single precision before the transform, which itself runs in
    // double.
    for (int c = 0; c < 3; ++c)
      point[c] = static_cast<float>(p[c]);
    const auto moved = transform->TransformPoint(point);
    return Vec3{moved[0], moved[1], moved[2]};
  });
}

void vorn::FiberBundle::RotateAroundAxis(double x, double y, double z)
{
  const auto rotation = Rotation(x, y, z);
  const Vec3 c = CenterOf(this);
  // The smart pointer keeps the colour array alive while MovePoints replaces the poly data; the
  // same colours are set again afterwards.
  vtkSmartPointer<vtkUnsignedCharArray> colors = m_FiberColors;
  MovePoints(this, [&](const Vec3 &p) {
    const Vec3 r = Apply(rotation, {p[0] - c[0], p[1] - c[1], p[2] - c[2]});
    return Vec3{r[0] + c[0], r[1] + c[1], r[2] + c[2]};
  });
  this->SetFiberColors(colors);
}

void vorn::FiberBundle::ScaleFibers(double x, double y, double z, bool subtractCenter)
{
  VORN_INFO << "Scaling fibers";
  // The centre is the fixed point of the scaling. With x = 2 and centre 10, a coordinate of 12
  // goes to 14; without the centre it scales about the origin and goes to 24.
  const Vec3 c = subtractCenter ? CenterOf(this) : Vec3{0, 0, 0};
  MovePoints(
    this,
    [&](const Vec3 &p) {
      return Vec3{c[0] + x * (p[0] - c[0]), c[1] + y * (p[1] - c[1]), c[2] + z * (p[2] - c[2])};
    },
    true);
}

void vorn::FiberBundle::TranslateFibers(double x, double y, double z)
{
  MovePoints(this, [&](const Vec3 &p) { return Vec3{p[0] + x, p[1] + y, p[2] + z}; });
}

void vorn::FiberBundle::MirrorFibers(unsigned int axis)
{
  // An axis above 2 would index past the three coordinates; such a call leaves the bundle
  // unchanged.
  if (axis > 2)
    return;
  VORN_INFO << "Mirroring fibers";
  vtkSmartPointer<vtkUnsignedCharArray> colors = m_FiberColors;
  MovePoints(
    this,
    [&](Vec3 p) {
      // Mirrors at the coordinate plane through the origin, not at the bundle's centre: a bundle
      // from 10 to 30 along the axis ends up from -30 to -10.
      p[axis] = -p[axis];
      return p;
    },
    true);
  // Has to follow MovePoints, so that the colours saved above are the ones that stay.
  this->SetFiberColors(colors);
}
