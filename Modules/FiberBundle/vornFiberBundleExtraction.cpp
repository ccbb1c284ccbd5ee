// Extraction of fibers by planar figures and composites of them.

#include "vornFiberBundle.h"

#include "vornDataNode.h"
#include "vornDataStorage.h"
#include "vornLog.h"
#include "vornPlanarCircle.h"
#include "vornPlanarFigureComposite.h"
#include "vornPlanarPolygon.h"

#include <boost/timer/progress_display.hpp>
#include <vtkCellArray.h>
#include <vtkFloatArray.h>
#include <vtkPlane.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolygon.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <limits>

namespace
{
  using SegmentTest = std::function<bool(const double *, const double *)>;

  /** The fibers with a segment that passes the test, ascending; a fiber
   *  stops at its first hit. */
  std::vector<unsigned int> FibersWithHit(vtkPolyData *polyData, unsigned int numFibers, const SegmentTest &hits)
  {
    std::vector<unsigned int> selected;
    boost::timer::progress_display progress(numFibers);
    vtkCellArray *lines = polyData ? polyData->GetLines() : nullptr;
    for (unsigned int i = 0; i < numFibers; ++i)
    {
      ++progress;
      if (!lines || i >= lines->GetNumberOfCells())
        continue;
      vtkIdType count = 0;
      const vtkIdType *ids = nullptr;
      lines->GetCellAtId(i, count, ids);
      double a[3], b[3];
      for (vtkIdType j = 0; j + 1 < count; ++j)
      {
        polyData->GetPoint(ids[j], a);
        polyData->GetPoint(ids[j + 1], b);
        if (hits(a, b))
        {
          selected.push_back(i);
          break;
        }
      }
    }
    return selected;
  }

  /** A quarter of the distance of two points: distances compared at this
   *  scale overflow neither in a difference nor in a square, however far
   *  the points lie (a circle of radius 1e200 holds what it holds). */
  double QuarterDistance(const double *a, const double *b)
  {
    return std::hypot(0.25 * a[0] - 0.25 * b[0], 0.25 * a[1] - 0.25 * b[1], 0.25 * a[2] - 0.25 * b[2]);
  }
} // namespace

std::vector<unsigned int> vorn::FiberBundle::ExtractFiberIdSubset(DataNode *roi, DataStorage *storage)
{
  std::vector<unsigned int> result;
  if (!roi || !roi->GetData())
    return result;
  BaseData *data = roi->GetData();

  if (auto *composite = dynamic_cast<PlanarFigureComposite *>(data))
  {
    // The operands are nodes of a storage: without one there are none.
    if (!storage)
    {
      VORN_INFO << "Composite without data storage: it has no operands and selects no fiber.";
      return result;
    }
    const DataStorage::SetOfObjects::ConstPointer operands = storage->GetDerivations(roi, nullptr, true);
    if (!operands || operands->empty())
      return result;
    std::vector<std::vector<unsigned int>> lists;
    for (const DataNode::Pointer &operand : *operands)
      lists.push_back(this->ExtractFiberIdSubset(operand, storage));

    switch (composite->getOperationType())
    {
      case PlanarFigureComposite::AND:
        VORN_INFO << "AND";
        result = lists.front();
        for (std::size_t k = 1; k < lists.size(); ++k)
        {
          std::vector<unsigned int> both;
          std::set_intersection(
            result.begin(), result.end(), lists[k].begin(), lists[k].end(), std::back_inserter(both));
          result.swap(both);
        }
        break;
      case PlanarFigureComposite::OR:
        VORN_INFO << "OR";
        for (const auto &list : lists)
          result.insert(result.end(), list.begin(), list.end());
        std::sort(result.begin(), result.end());
        result.erase(std::unique(result.begin(), result.end()), result.end());
        break;
      case PlanarFigureComposite::NOT:
        VORN_INFO << "NOT";
        for (unsigned int i = 0; i < this->GetNumFibers(); ++i)
          result.push_back(i);
        for (const auto &list : lists)
        {
          std::vector<unsigned int> rest;
          std::set_difference(result.begin(), result.end(), list.begin(), list.end(), std::back_inserter(rest));
          result.swap(rest);
        }
        break;
      default:
        break;
    }
    return result;
  }

  if (auto *polygon = dynamic_cast<PlanarPolygon *>(data))
  {
    // Fewer than three corners span no plane.
    if (polygon->GetNumberOfControlPoints() < 3 || !polygon->GetPlaneGeometry())
      return result;
    std::vector<Point3D> corners;
    double largest = 0;
    for (unsigned int i = 0; i < polygon->GetNumberOfControlPoints(); ++i)
    {
      corners.push_back(polygon->GetWorldControlPoint(i));
      for (unsigned int k = 0; k < 3; ++k)
        largest = std::max(largest, std::fabs(corners.back()[k]));
    }
    // VTK's polygon squares its cross products, which overflow for corners
    // beyond about 1e77: a polygon that large is tested scaled down by a
    // power of two (exact), its segments and tolerance with it.
    int exponent = 0;
    if (largest > 1e50)
      std::frexp(largest, &exponent);
    const double scale = std::ldexp(1.0, -exponent);
    auto shape = vtkSmartPointer<vtkPolygon>::New();
    for (const Point3D &p : corners)
      shape->GetPointIds()->InsertNextId(shape->GetPoints()->InsertNextPoint(p[0] * scale, p[1] * scale, p[2] * scale));
    VORN_INFO << "Extracting with polygon";
    return FibersWithHit(this->GetFiberPolyData(), this->GetNumFibers(), [&](const double *a, const double *b) {
      double t = 0, x[3], pcoords[3];
      double p1[3] = {a[0] * scale, a[1] * scale, a[2] * scale}, p2[3] = {b[0] * scale, b[1] * scale, b[2] * scale};
      int subId = 0;
      return shape->IntersectWithLine(p1, p2, 0.001 * scale, t, x, pcoords, subId) != 0;
    });
  }

  if (auto *circle = dynamic_cast<PlanarCircle *>(data))
  {
    if (circle->GetNumberOfControlPoints() < 2 || !circle->GetPlaneGeometry())
      return result;
    // The length is computed scaled (a normal of 1e308 keeps its
    // direction); the normal's direction is the plane geometry's own.
    Vector3D normal = circle->GetPlaneGeometry()->GetNormal();
    if (std::hypot(normal[0], normal[1], normal[2]) >= std::numeric_limits<double>::epsilon())
    {
      const BaseGeometry::VnlVector unit = circle->GetPlaneGeometry()->GetNormalVnl();
      for (unsigned int i = 0; i < 3; ++i)
        normal[i] = unit[i];
    }
    const Point3D centre = circle->GetWorldControlPoint(0), rim = circle->GetWorldControlPoint(1);
    double n[3] = {normal[0], normal[1], normal[2]};
    double c[3] = {centre[0], centre[1], centre[2]}, r[3] = {rim[0], rim[1], rim[2]};
    const double radius = QuarterDistance(c, r);
    VORN_INFO << "Extracting with circle";
    return FibersWithHit(this->GetFiberPolyData(), this->GetNumFibers(), [&](const double *a, const double *b) {
      double t = 0, x[3];
      double p1[3] = {a[0], a[1], a[2]}, p2[3] = {b[0], b[1], b[2]};
      if (!vtkPlane::IntersectWithLine(p1, p2, n, c, t, x))
        return false;
      return QuarterDistance(x, c) <= radius;
    });
  }
  return result;
}

vorn::FiberBundle::Pointer vorn::FiberBundle::ExtractFiberSubset(DataNode *roi, DataStorage *storage)
{
  if (!roi)
    return nullptr;
  BaseData *data = roi->GetData();
  if (!dynamic_cast<PlanarFigure *>(data) && !dynamic_cast<PlanarFigureComposite *>(data))
    return nullptr;

  const std::vector<unsigned int> ids = this->ExtractFiberIdSubset(roi, storage);
  if (ids.empty())
    return FiberBundle::New();

  auto weights = vtkSmartPointer<vtkFloatArray>::New();
  auto subset = FiberBundle::New(this->GeneratePolyDataByIds(ids, weights));
  subset->SetFiberWeights(weights);
  subset->SetTrackVisHeader(this->GetTrackVisHeader());
  return subset;
}
