/*
 * Describes time steps of unequal length by a list of geometries, a parallel list of end times and
 * one separate start for the first step. A step starts where its predecessor ends, so no gaps can
 * arise. Appending demands rising end times, and the binary search in TimePointToTimeStep depends
 * on that order.
 */
#include "vornArbitraryTimeGeometry.h"

#include "vornException.h"

#include <algorithm>

vorn::ArbitraryTimeGeometry::ArbitraryTimeGeometry() = default;

vorn::ArbitraryTimeGeometry::ArbitraryTimeGeometry(const ArbitraryTimeGeometry &other)
  : TimeGeometry(), m_MinimumTimePoint(other.m_MinimumTimePoint), m_MaximumTimePoints(other.m_MaximumTimePoints)
{
  // Cloned, so that changing a geometry of the copy leaves the source's alone.
  for (const auto &geometry : other.m_Geometries)
    m_Geometries.push_back(geometry->Clone());
}

vorn::ArbitraryTimeGeometry::~ArbitraryTimeGeometry() = default;

void vorn::ArbitraryTimeGeometry::ClearAllGeometries()
{
  // m_MinimumTimePoint keeps its value; the next append finds no steps and sets it anew.
  m_Geometries.clear();
  m_MaximumTimePoints.clear();
  this->Modified();
}

void vorn::ArbitraryTimeGeometry::AppendNewTimeStep(const BaseGeometry *geometry,
                                                    TimePointType minimumTimePoint,
                                                    TimePointType maximumTimePoint)
{
  if (geometry == nullptr)
    vornThrow() << "Cannot append a time step with a null geometry.";
  const TimePointType start = m_Geometries.empty() ? minimumTimePoint : m_MaximumTimePoints.back();
  // Written as a negation so that a NaN end time is refused too.
  if (!(maximumTimePoint > start))
    vornThrow() << "Cannot append a time step ending at " << maximumTimePoint << ": it starts at " << start << '.';
  if (m_Geometries.empty())
    m_MinimumTimePoint = minimumTimePoint;
  m_Geometries.push_back(geometry->Clone());
  m_MaximumTimePoints.push_back(maximumTimePoint);
  this->Modified();
}

vorn::ArbitraryTimeGeometry::TimePointType vorn::ArbitraryTimeGeometry::GetMinimumTimePoint(unsigned int timeStep) const
{
  if (timeStep == 0 || m_MaximumTimePoints.empty())
    return m_MinimumTimePoint;
  // With the end times 2, 5 and 9, step 1 starts at 2 and step 2 at 5. Steps past the last are
  // limited to 3 and give 9, the end of the whole span.
  return m_MaximumTimePoints[std::min<std::size_t>(timeStep, m_MaximumTimePoints.size()) - 1];
}

vorn::ArbitraryTimeGeometry::TimePointType vorn::ArbitraryTimeGeometry::GetMaximumTimePoint(unsigned int timeStep) const
{
  if (m_MaximumTimePoints.empty())
    return m_MinimumTimePoint;
  return m_MaximumTimePoints[std::min<std::size_t>(timeStep, m_MaximumTimePoints.size() - 1)];
}

unsigned int vorn::ArbitraryTimeGeometry::TimePointToTimeStep(TimePointType timePoint) const
{
  // Finds the first end time greater than the point, so an end time belongs to the following step:
  // with ends 2 and 5, point 2 gives step 1. Points before the start give step 0, and points from
  // 5 on are held at the last step.
  const auto it = std::upper_bound(m_MaximumTimePoints.begin(), m_MaximumTimePoints.end(), timePoint);
  const auto step = static_cast<unsigned int>(it - m_MaximumTimePoints.begin());
  // Without steps, subtracting 1 from an unsigned count of 0 would wrap round, hence the separate
  // case.
  return m_Geometries.empty() ? 0 : std::min(step, this->CountTimeSteps() - 1);
}

vorn::BaseGeometry::Pointer vorn::ArbitraryTimeGeometry::GetGeometryForTimeStep(unsigned int timeStep) const
{
  return timeStep < m_Geometries.size() ? m_Geometries[timeStep] : nullptr;
}

void vorn::ArbitraryTimeGeometry::ReplaceTimeStepGeometries(const BaseGeometry *geometry)
{
  // With no steps there is no end time to go with the geometry, so one is supplied 1.0 after the
  // start: a minimum of 3 gives an end of 4.
  if (m_Geometries.empty() && geometry != nullptr)
    m_MaximumTimePoints.assign(1, m_MinimumTimePoint + 1.0);
  ReplaceGeometries(m_Geometries, geometry);
  this->Modified();
}

void vorn::ArbitraryTimeGeometry::SetTimeStepGeometry(const BaseGeometry *geometry, unsigned int timeStep)
{
  SetGeometry(m_Geometries, geometry, timeStep);
  this->Modified();
}
