// Joining and subtracting bundles. The results are new bundles with
// orientation colours and no TrackVis header of their own; the inputs stay as
// they are.

#include "vornFiberBundle.h"

#include "vornFiberPolyDataAccess.h"
#include "vornLog.h"

#include <vtkFloatArray.h>

#include <array>

using namespace vorn::fibers;

namespace
{
  /** Appends every fiber of the bundle with its weight. */
  void AppendBundle(vorn::FiberBundle *bundle, FiberBuilder &fibers, vtkFloatArray *weights)
  {
    vtkPolyData *polyData = bundle->GetFiberPolyData();
    const vtkIdType cells = FiberCount(polyData);
    for (vtkIdType i = 0; i < cells; ++i)
    {
      const Polyline fiber = ReadFiber(polyData, i);
      if (fiber.empty())
        continue;
      fibers.Append(fiber);
      weights->InsertNextValue(bundle->GetFiberWeight(static_cast<unsigned int>(i)));
    }
  }

  vorn::FiberBundle::Pointer Join(const std::vector<vorn::FiberBundle *> &bundles)
  {
    FiberBuilder fibers;
    auto weights = vtkSmartPointer<vtkFloatArray>::New();
    weights->SetName("FIBER_WEIGHTS");
    vtkIdType total = 0;
    for (vorn::FiberBundle *bundle : bundles)
      total += bundle->GetNumFibers();
    weights->Allocate(total);
    for (vorn::FiberBundle *bundle : bundles)
      AppendBundle(bundle, fibers, weights);
    auto result = vorn::FiberBundle::New(fibers.PolyData());
    result->SetFiberWeights(weights);
    return result;
  }

  /** First and last point of a fiber in single precision, and its index. */
  struct EndPoints
  {
    std::array<float, 3> first;
    std::array<float, 3> last;
    unsigned int fiber;
  };

  std::vector<EndPoints> EndPointsOf(vorn::FiberBundle *bundle)
  {
    std::vector<EndPoints> records;
    vtkPolyData *polyData = bundle->GetFiberPolyData();
    for (unsigned int i = 0; i < bundle->GetNumFibers(); ++i)
    {
      const Polyline fiber = ReadFiber(polyData, i);
      if (fiber.empty())
        continue;
      EndPoints record;
      for (int c = 0; c < 3; ++c)
      {
        record.first[c] = static_cast<float>(fiber.front()[c]);
        record.last[c] = static_cast<float>(fiber.back()[c]);
      }
      record.fiber = i;
      records.push_back(record);
    }
    return records;
  }

  float SquaredDistance(const std::array<float, 3> &a, const std::array<float, 3> &b)
  {
    float sum = 0;
    for (int c = 0; c < 3; ++c)
      sum += (a[c] - b[c]) * (a[c] - b[c]);
    return sum;
  }

  /** Equal end points, either way round: mean squared distance strictly below 1e-6. */
  bool SameEnds(const EndPoints &a, const EndPoints &b)
  {
    const float forward = (SquaredDistance(a.first, b.first) + SquaredDistance(a.last, b.last)) / 2.0f;
    if (forward < 1e-6f)
      return true;
    const float reversed = (SquaredDistance(a.last, b.first) + SquaredDistance(a.first, b.last)) / 2.0f;
    return reversed < 1e-6f;
  }
} // namespace

vorn::FiberBundle::Pointer vorn::FiberBundle::AddBundle(FiberBundle *fib)
{
  if (!fib)
    return this->GetDeepCopy();
  VORN_INFO << "Adding fibers";
  return Join({this, fib});
}

vorn::FiberBundle::Pointer vorn::FiberBundle::AddBundles(std::vector<itk::SmartPointer<FiberBundle>> fibs)
{
  std::vector<FiberBundle *> bundles{this};
  for (const auto &bundle : fibs)
    if (bundle)
      bundles.push_back(bundle);
  return Join(bundles);
}

vorn::FiberBundle::Pointer vorn::FiberBundle::SubtractBundle(FiberBundle *fib)
{
  if (!fib)
    return this->GetDeepCopy();
  VORN_INFO << "Subtracting fibers";
  const std::vector<EndPoints> mine = EndPointsOf(this);
  const std::vector<EndPoints> theirs = EndPointsOf(fib);
  // One flag per fiber, so that the kept fibers come in this bundle's order
  // whatever the threads do.
  std::vector<char> keep(mine.size(), 0);
  const long count = static_cast<long>(mine.size());

#pragma omp parallel for schedule(static)
  for (long a = 0; a < count; ++a)
  {
    bool matched = false;
    for (const EndPoints &b : theirs)
      if (SameEnds(mine[a], b))
      {
        matched = true;
        break;
      }
    keep[a] = !matched;
  }

  FiberBuilder fibers;
  for (long a = 0; a < count; ++a)
    if (keep[a])
      fibers.Append(ReadFiber(m_FiberPolyData, mine[a].fiber));
  if (fibers.NumberOfFibers() == 0)
    return FiberBundle::New();
  return FiberBundle::New(fibers.PolyData());
}
