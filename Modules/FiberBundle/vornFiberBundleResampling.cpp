// Resampling and compression of vorn::FiberBundle: every fiber gets a new
// series of points, the fiber count stays. The parallel loops read each fiber
// and write its result into the fiber's own slot; the fibers are assembled in
// input order afterwards, so the result does not depend on the thread count.

#include "vornFiberBundle.h"
#include "vornFiberCompression.h"

#include "vornException.h"
#include "vornFiberPolyDataAccess.h"
#include "vornLog.h"
#include "vornNumericTypes.h"

#include <vtkFloatArray.h>
#include <vtkKochanekSpline.h>
#include <vtkParametricFunctionSource.h>
#include <vtkParametricSpline.h>

#include <cmath>
#include <functional>
#include <queue>
#include <tuple>

using namespace vorn::fibers;

namespace
{
  /** Passes after which ResampleToNumPoints stops stepping and places the
   *  points of any fiber still off the count by arc length. */
  constexpr unsigned int MaxResamplingPasses = 50;

  /** The linear step rule: points `step` apart in a straight line, each on
   *  the polyline, starting at the first vertex; the last vertex is added when
   *  it lies more than 0.0001 mm beyond the last step point. With
   *  `copyBelowStep` (resampling to a point count) a step of 0 copies the
   *  vertices. Returns the number of segments on which no step point could be
   *  placed. */
  unsigned int StepRule(const Polyline &v, double step, bool copyBelowStep, Polyline &out)
  {
    out.clear();
    unsigned int failures = 0;
    const std::size_t n = v.size();
    if (n == 0)
      return failures;
    out.push_back(v[0]);
    Vec3 last = v[0];
    std::size_t j = 1;
    while (j < n)
    {
      const double d = Distance(v[j], last);
      if (d >= step && (!copyBelowStep || step > 0))
      {
        Vec3 next;
        if (d - step <= vorn::eps)
        {
          for (int c = 0; c < 3; ++c)
            next[c] = last[c] + step * (v[j][c] - last[c]) / d;
          ++j;
        }
        else
        {
          // The point of the segment v[j-1] -> v[j] at distance step from last.
          const Vec3 l = Difference(v[j].data(), v[j - 1].data());
          const Vec3 q = Difference(v[j - 1].data(), last.data());
          const double a = Dot(l, l);
          const double b = 2 * Dot(l, q);
          const double c = Dot(q, q) - step * step;
          const double root = std::sqrt(b * b - 4 * a * c);
          double t = (-b + root) / (2 * a);
          if (!(t > 0))
            t = (-b - root) / (2 * a);
          if (!(t > 0))
          {
            // No intersection (not for finite points and a positive step):
            // go on with the next vertex rather than trying this one forever.
            ++failures;
            ++j;
            continue;
          }
          for (int k = 0; k < 3; ++k)
            next[k] = v[j - 1][k] + t * l[k];
        }
        out.push_back(next);
        last = next;
      }
      else
      {
        const bool end = j == n - 1 && d > 0.0001;
        if (end || (copyBelowStep && step <= 0.0000001))
          out.push_back(v[j]);
        ++j;
      }
    }
    return failures;
  }

  /** Exactly `count` points along the polyline at equal arc-length steps; a
   *  polyline of zero length gives copies of its first point. */
  Polyline ByArcLength(const Polyline &v, unsigned int count)
  {
    Polyline out;
    if (v.empty())
      return out;
    std::vector<double> at(v.size(), 0);
    for (std::size_t j = 1; j < v.size(); ++j)
      at[j] = at[j - 1] + Distance(v[j], v[j - 1]);
    const double total = at.back();
    if (!(total > 0))
      return Polyline(count, v[0]);
    std::size_t segment = 1;
    for (unsigned int k = 0; k < count; ++k)
    {
      if (k == count - 1)
      {
        out.push_back(v.back());
        break;
      }
      const double s = total * k / (count - 1);
      while (segment < v.size() - 1 && at[segment] < s)
        ++segment;
      const double length = at[segment] - at[segment - 1];
      const double t = length > 0 ? (s - at[segment - 1]) / length : 0;
      Vec3 p;
      for (int c = 0; c < 3; ++c)
        p[c] = v[segment - 1][c] + t * (v[segment][c] - v[segment - 1][c]);
      out.push_back(p);
    }
    return out;
  }

  vtkSmartPointer<vtkFloatArray> WeightArray(vtkIdType count)
  {
    auto weights = vtkSmartPointer<vtkFloatArray>::New();
    weights->SetName("FIBER_WEIGHTS");
    weights->SetNumberOfValues(count);
    return weights;
  }

  void LogStepFailures(unsigned int failures)
  {
    for (unsigned int k = 0; k < failures; ++k)
      VORN_INFO << "ERROR1 - linear resampling";
  }

  /** The fibers of the slots, in slot order. */
  FiberBuilder Assemble(const std::vector<Polyline> &slots)
  {
    FiberBuilder result;
    for (const Polyline &fiber : slots)
      if (!fiber.empty())
        result.Append(fiber);
    return result;
  }
} // namespace

void vorn::FiberBundle::ResampleLinear(double pointDistance)
{
  if (!(pointDistance > 0))
  {
    VORN_INFO << "Point distance must be greater than 0 (got " << pointDistance << "). Fibers unchanged.";
    return;
  }
  VORN_INFO << "Resampling fibers (linear)";
  const long cells = static_cast<long>(FiberCount(m_FiberPolyData));
  std::vector<Polyline> slots(cells);
  unsigned int failures = 0;
  ForEachFiberInParallel(m_FiberPolyData, cells, [&](long i, const Polyline &vertices) {
    const unsigned int failed = StepRule(vertices, pointDistance, false, slots[i]);
    if (failed)
    {
#pragma omp atomic
      failures += failed;
    }
  });
  LogStepFailures(failures);

  FiberBuilder result = Assemble(slots);
  if (result.NumberOfFibers() > 0)
    this->SetFiberPolyData(result.PolyData(), true);
}

void vorn::FiberBundle::ResampleToNumPoints(unsigned int targetPoints)
{
  if (targetPoints < 2)
    vornThrow() << "Minimum two points required for resampling!";
  VORN_INFO << "Resampling fibers (number of points " << targetPoints << ")";

  for (unsigned int pass = 0;; ++pass)
  {
    VORN_INFO << "Start";
    const bool lastPass = pass == MaxResamplingPasses;
    vtkPolyData *polyData = m_FiberPolyData;
    const vtkIdType cells = FiberCount(polyData);
    FiberBuilder result;
    auto weights = WeightArray(cells);
    bool offCount = false;
    unsigned int placed = 0;
    unsigned int failures = 0;
    Polyline out;
    for (vtkIdType i = 0; i < cells; ++i)
    {
      const Polyline vertices = ReadFiber(polyData, i);
      if (vertices.empty())
        continue;
      const float weight = this->GetFiberWeight(static_cast<unsigned int>(i));
      const float length = FiberLength(vertices);
      if (vertices.size() != targetPoints && !(length > 0))
        out.assign(targetPoints, vertices[0]); // no extent to spread the points over
      else if (lastPass && vertices.size() != targetPoints)
      {
        out = ByArcLength(vertices, targetPoints);
        ++placed;
      }
      else
      {
        const float step = vertices.size() == targetPoints ? 0.0f : length / static_cast<float>(targetPoints - 1);
        failures += StepRule(vertices, step, true, out);
      }
      weights->SetValue(result.NumberOfFibers(), weight);
      result.Append(out);
      offCount = offCount || out.size() != targetPoints;
    }
    LogStepFailures(failures);
    if (placed > 0)
      VORN_WARN << placed << " fibers did not reach " << targetPoints << " points after " << MaxResamplingPasses
                << " passes; their points were placed at equal arc-length steps.";
    if (result.NumberOfFibers() > 0)
    {
      weights->SetNumberOfValues(result.NumberOfFibers());
      this->SetFiberWeights(weights);
      this->SetFiberPolyData(result.PolyData(), true);
    }
    if (!offCount || lastPass)
      return;
  }
}

void vorn::FiberBundle::ResampleSpline(float pointDistance)
{
  this->ResampleSpline(pointDistance, 0, 0, 0);
}

void vorn::FiberBundle::ResampleSpline(float pointDistance, double tension, double continuity, double bias)
{
  if (!(pointDistance > 0))
    return;
  VORN_INFO << "Smoothing fibers";
  const long count = static_cast<long>(m_NumFibers);
  std::vector<Polyline> slots(count);
  ForEachFiberInParallel(m_FiberPolyData, count, [&](long i, const Polyline &vertices) {
    const float length = FiberLength(vertices);
    if (vertices.size() < 2 || !(length > 0))
    {
      // A spline needs two distinct points to run through.
      slots[i] = vertices;
      return;
    }
    auto points = vtkSmartPointer<vtkPoints>::New();
    for (const Vec3 &p : vertices)
      points->InsertNextPoint(p.data());
    const int samples = static_cast<int>(std::ceil(length / pointDistance));

    vtkSmartPointer<vtkKochanekSpline> splines[3];
    for (auto &spline : splines)
    {
      spline = vtkSmartPointer<vtkKochanekSpline>::New();
      spline->SetDefaultBias(bias);
      spline->SetDefaultTension(tension);
      spline->SetDefaultContinuity(continuity);
    }
    auto parametric = vtkSmartPointer<vtkParametricSpline>::New();
    parametric->SetXSpline(splines[0]);
    parametric->SetYSpline(splines[1]);
    parametric->SetZSpline(splines[2]);
    parametric->SetPoints(points);
    auto source = vtkSmartPointer<vtkParametricFunctionSource>::New();
    source->SetParametricFunction(parametric);
    source->SetUResolution(samples);
    source->SetVResolution(samples);
    source->SetWResolution(samples);
    source->Update();

    vtkPoints *sampled = source->GetOutput()->GetPoints();
    Polyline out;
    const vtkIdType sampledCount = sampled ? sampled->GetNumberOfPoints() : 0;
    for (vtkIdType k = 0; k < sampledCount; ++k)
    {
      Vec3 p;
      sampled->GetPoint(k, p.data());
      out.push_back(p);
    }
    slots[i] = std::move(out);
  });
  this->SetFiberPolyData(Assemble(slots).PolyData(), true);
}

std::size_t vorn::CompressionRemovals(const std::vector<std::array<double, 3>> &vertices,
                                     float error,
                                     std::vector<char> &removedMark)
{
  const std::size_t n = vertices.size();
  removedMark.assign(n, 0);
  if (n < 3)
    return 0;
  // Greedy removal: the interior vertex nearest to the line through its two
  // kept neighbours goes first (the lowest index among equal distances), as
  // long as that distance is below the error. Removing a vertex changes only
  // its neighbours' distances, so the distances wait in a heap and only those
  // two are computed anew; this picks the same vertices as rescanning every
  // vertex after each removal, in O(n log n) in place of O(n^2).
  std::vector<std::size_t> prevKept(n), nextKept(n);
  for (std::size_t k = 0; k < n; ++k)
  {
    prevKept[k] = k == 0 ? 0 : k - 1;
    nextKept[k] = k + 1;
  }
  std::vector<unsigned int> version(n, 0);
  using Entry = std::tuple<double, std::size_t, unsigned int>;
  std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> heap;
  const auto consider = [&](std::size_t k) {
    if (k == 0 || k + 1 >= n)
      return;
    ++version[k];
    const std::size_t prev = prevKept[k];
    const std::size_t next = nextKept[k];
    const double a = Distance(vertices[k], vertices[prev]);
    const double b = Distance(vertices[k], vertices[next]);
    const double c = Distance(vertices[prev], vertices[next]);
    const double h = (a + b + c) / 2;
    // Distance of vertex k from the line through its kept neighbours
    // (Heron: twice the area over the base); coinciding neighbours give no number.
    const double deviation = std::sqrt(std::abs((h - a) * h * (h - b) * (h - c))) * (2 / c);
    if (deviation < static_cast<double>(error))
      heap.emplace(deviation, k, version[k]);
  };
  for (std::size_t k = 1; k + 1 < n; ++k)
    consider(k);
  std::size_t fiberRemoved = 0;
  while (!heap.empty())
  {
    const auto [deviation, k, entryVersion] = heap.top();
    heap.pop();
    (void)deviation;
    if (removedMark[k] || entryVersion != version[k])
      continue;
    removedMark[k] = 1;
    ++fiberRemoved;
    const std::size_t prev = prevKept[k];
    const std::size_t next = nextKept[k];
    nextKept[prev] = next;
    prevKept[next] = prev;
    consider(prev);
    consider(next);
  }
  return fiberRemoved;
}

void vorn::FiberBundle::Compress(float error)
{
  VORN_INFO << "Compressing fibers with max. error " << error << "mm";
  const long cells = static_cast<long>(FiberCount(m_FiberPolyData));
  std::vector<Polyline> slots(cells);
  long removed = 0;
  ForEachFiberInParallel(m_FiberPolyData, cells, [&](long i, const Polyline &vertices) {
    const std::size_t n = vertices.size();
    if (n == 0)
      return;
    std::vector<char> removedMark;
    const long fiberRemoved = static_cast<long>(CompressionRemovals(vertices, error, removedMark));
#pragma omp atomic
    removed += fiberRemoved;
    Polyline kept;
    for (std::size_t k = 0; k < n; ++k)
      if (!removedMark[k])
        kept.push_back(vertices[k]);
    slots[i] = std::move(kept);
  });

  FiberBuilder result;
  auto weights = WeightArray(cells);
  for (long i = 0; i < cells; ++i)
  {
    if (slots[i].empty())
      continue;
    weights->SetValue(result.NumberOfFibers(), this->GetFiberWeight(static_cast<unsigned int>(i)));
    result.Append(slots[i]);
  }
  if (result.NumberOfFibers() == 0)
    return;
  VORN_INFO << "Removed points: " << removed;
  weights->SetNumberOfValues(result.NumberOfFibers());
  this->SetFiberWeights(weights);
  this->SetFiberPolyData(result.PolyData(), true);
}
