#include "vornPointSet.h"

#include "vornException.h"
#include "vornProportionalTimeGeometry.h"

#include <algorithm>

vorn::PointSet::PointSet() : m_Points(1) {}

vorn::PointSet::~PointSet() = default;

void vorn::PointSet::InsertPoint(PointIdentifier id, const Point3D &point, unsigned int timeStep)
{
  ProportionalTimeGeometry::EnsureTimeSteps(this, timeStep + 1);
  if (m_Points.size() <= timeStep)
    m_Points.resize(timeStep + 1);
  m_Points[timeStep][id] = point;
  this->UpdateBounds(timeStep);
  this->Modified();
}

bool vorn::PointSet::GetPointIfExists(PointIdentifier id, Point3D *point, unsigned int timeStep) const
{
  if (timeStep >= m_Points.size())
    return false;
  const auto found = m_Points[timeStep].find(id);
  if (found == m_Points[timeStep].end())
    return false;
  if (point != nullptr)
    *point = found->second;
  return true;
}

bool vorn::PointSet::IndexExists(PointIdentifier id, unsigned int timeStep) const
{
  return this->GetPointIfExists(id, nullptr, timeStep);
}

vorn::Point3D vorn::PointSet::GetPoint(PointIdentifier id, unsigned int timeStep) const
{
  Point3D point;
  if (!this->GetPointIfExists(id, &point, timeStep))
    vornThrow() << "PointSet: no point " << id << " at time step " << timeStep << ".";
  return point;
}

int vorn::PointSet::GetSize(unsigned int timeStep) const
{
  return timeStep < m_Points.size() ? static_cast<int>(m_Points[timeStep].size()) : 0;
}

const vorn::PointSet::PointsContainer &vorn::PointSet::GetPoints(unsigned int timeStep) const
{
  static const PointsContainer none;
  return timeStep < m_Points.size() ? m_Points[timeStep] : none;
}

bool vorn::PointSet::IsInitialized() const
{
  return std::any_of(m_Points.begin(), m_Points.end(), [](const PointsContainer &p) { return !p.empty(); });
}

void vorn::PointSet::UpdateBounds(unsigned int timeStep)
{
  const PointsContainer &points = m_Points[timeStep];
  if (points.empty())
    return;
  double bounds[6] = {1e300, -1e300, 1e300, -1e300, 1e300, -1e300};
  for (const auto &entry : points)
    for (unsigned int k = 0; k < 3; ++k)
    {
      bounds[2 * k] = std::min(bounds[2 * k], double(entry.second[k]));
      bounds[2 * k + 1] = std::max(bounds[2 * k + 1], double(entry.second[k]));
    }
  this->GetGeometry(timeStep)->SetFloatBounds(bounds);
}
