/*
 * Keeps one map from id to point per time step and lets the geometry's bounds follow step 0.
 * InsertPoint is the one method here that changes the maps; the readers treat a time step beyond
 * the end as an empty one.
 */
#include "vornPointSet.h"

#include "vornException.h"

#include <algorithm>
#include <limits>

vorn::PointSet::PointSet() : m_Points(1) {}

vorn::PointSet::~PointSet() = default;

void vorn::PointSet::InsertPoint(int id, const Point3D &point, unsigned int t)
{
  // Steps in between are created empty: t = 3 on a fresh set leaves four steps.
  if (m_Points.size() <= t)
    m_Points.resize(t + 1);
  m_Points[t][id] = point;
  if (t == 0)
  {
    // The box starts inverted so that the first point sets both ends, and it is rebuilt from all
    // points because replacing a point can also shrink it.
    double bounds[6] = {std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest(),
                        std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest(),
                        std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest()};
    for (const auto &entry : m_Points[0])
      for (unsigned int i = 0; i < 3; ++i)
      {
        bounds[2 * i] = std::min(bounds[2 * i], entry.second[i]);
        bounds[2 * i + 1] = std::max(bounds[2 * i + 1], entry.second[i]);
      }
    this->GetGeometry(0)->SetFloatBounds(bounds);
  }
  this->Modified();
}

int vorn::PointSet::GetSize(unsigned int t) const
{
  return t < m_Points.size() ? static_cast<int>(m_Points[t].size()) : 0;
}

bool vorn::PointSet::IndexExists(int id, unsigned int t) const
{
  return t < m_Points.size() && m_Points[t].count(id) > 0;
}

vorn::Point3D vorn::PointSet::GetPoint(int id, unsigned int t) const
{
  if (!this->IndexExists(id, t))
    vornThrow() << "PointSet: no point " << id << " at time step " << t << ".";
  return m_Points[t].at(id);
}

bool vorn::PointSet::GetPointIfExists(int id, Point3D *point, unsigned int t) const
{
  if (point == nullptr || !this->IndexExists(id, t))
    return false;
  *point = m_Points[t].at(id);
  return true;
}

const vorn::PointSet::PointsContainer &vorn::PointSet::GetPoints(unsigned int t) const
{
  // A shared empty map, so that the returned reference stays valid for a missing step.
  static const PointsContainer none;
  return t < m_Points.size() ? m_Points[t] : none;
}
