// The in-place fiber filters of vorn::FiberBundle: by length, by curvature
// and by direction. Kept fibers keep their order and points; when the fiber
// count changes every fiber gets weight 1.

#include "vornFiberBundle.h"

#include "vornFiberPolyDataAccess.h"
#include "vornLog.h"

#include <boost/timer/progress_display.hpp>

#include <cmath>

using namespace vorn::fibers;

namespace
{
  /** Runs cut(points, result) for every fiber in order, with a bar advanced
   *  once per fiber; cut appends to result what it keeps of the fiber. */
  template <typename TCut>
  FiberBuilder CutFibers(vorn::FiberBundle *bundle, TCut cut)
  {
    vtkPolyData *polyData = bundle->GetFiberPolyData();
    const unsigned int count = bundle->GetNumFibers();
    boost::timer::progress_display progress(count);
    FiberBuilder result;
    for (unsigned int i = 0; i < count; ++i)
    {
      ++progress;
      const Polyline fiber = ReadFiber(polyData, i);
      if (!fiber.empty())
        cut(fiber, result);
    }
    return result;
  }

  /** Keeps the result unless it is empty; false (bundle unchanged) then. */
  bool InstallUnlessEmpty(vorn::FiberBundle *bundle, const FiberBuilder &result)
  {
    if (result.NumberOfFibers() == 0)
      return false;
    bundle->SetFiberPolyData(result.PolyData(), true);
    return true;
  }

  /** Copies the fibers for which keep(points) holds; false (bundle unchanged) when none is kept. */
  template <typename TKeep>
  bool KeepFibers(vorn::FiberBundle *bundle, TKeep keep)
  {
    return InstallUnlessEmpty(bundle, CutFibers(bundle, [&](const Polyline &fiber, FiberBuilder &result) {
                                if (keep(fiber))
                                  result.Append(fiber);
                              }));
  }

  /** The radius of the circle through three points, in single precision as
   *  the curvature threshold measures it: infinite for collinear points, no
   *  number for coinciding ones. */
  float Circumradius(const Vec3 &p1, const Vec3 &p2, const Vec3 &p3)
  {
    auto length = [](const Vec3 &d) {
      const float x = static_cast<float>(d[0]), y = static_cast<float>(d[1]), z = static_cast<float>(d[2]);
      return std::sqrt(x * x + y * y + z * z);
    };
    const float a = length(Difference(p2.data(), p1.data()));
    const float b = length(Difference(p3.data(), p2.data()));
    const float c = length(Difference(p1.data(), p3.data()));
    return a * b * c / std::sqrt((a + b + c) * (a + b - c) * (b + c - a) * (a - b + c));
  }
} // namespace

bool vorn::FiberBundle::RemoveShortFibers(float lengthInMM)
{
  VORN_INFO << "Removing short fibers";
  if (lengthInMM <= 0 || lengthInMM < m_MinFiberLength)
  {
    VORN_INFO << "No fibers shorter than " << lengthInMM << " mm found!";
    return true;
  }
  if (lengthInMM > m_MaxFiberLength)
  {
    VORN_WARN << "Process aborted. No fibers would be left!";
    return false;
  }
  return KeepFibers(this, [&](const Polyline &fiber) { return FiberLength(fiber) >= lengthInMM; });
}

bool vorn::FiberBundle::RemoveLongFibers(float lengthInMM)
{
  if (lengthInMM <= 0 || lengthInMM > m_MaxFiberLength)
    return true;
  if (lengthInMM < m_MinFiberLength)
    return false;
  VORN_INFO << "Removing long fibers";
  return KeepFibers(this, [&](const Polyline &fiber) { return FiberLength(fiber) <= lengthInMM; });
}

bool vorn::FiberBundle::ApplyCurvatureThreshold(float minRadius, bool deleteFibers)
{
  if (minRadius < 0)
    return true;
  VORN_INFO << "Applying curvature threshold";
  const FiberBuilder result = CutFibers(this, [&](const Polyline &p, FiberBuilder &pieces) {
    const std::size_t n = p.size();
    Polyline piece;
    for (std::size_t j = 0; j + 2 < n;)
    {
      piece.push_back(p[j]);
      if (Circumradius(p[j], p[j + 1], p[j + 2]) < minRadius)
      {
        if (deleteFibers)
          return; // the whole fiber goes, with the piece collected so far
        pieces.Append(piece);
        piece.clear();
        j += 3; // the two points after the cut go as well
        continue;
      }
      if (j + 3 == n)
      {
        piece.push_back(p[j + 1]);
        piece.push_back(p[j + 2]);
        pieces.Append(piece);
      }
      ++j;
    }
  });
  return InstallUnlessEmpty(this, result);
}

void vorn::FiberBundle::RemoveDir(vnl_vector_fixed<double, 3> dir, double threshold)
{
  const Vec3 direction = Normalized({dir[0], dir[1], dir[2]});
  const FiberBuilder result = CutFibers(this, [&](const Polyline &p, FiberBuilder &kept) {
    for (std::size_t j = 0; j + 1 < p.size(); ++j)
    {
      const Vec3 segment = Difference(p[j + 1].data(), p[j].data());
      if (Norm(segment) > 0.001 && std::abs(Dot(Normalized(segment), direction)) > threshold)
        return;
    }
    kept.Append(p);
  });
  this->SetFiberPolyData(result.PolyData(), true);
}
