/*
 * Holds one geometry per time step. Initialize fills the steps with independent clones, while
 * InitializeShared keeps the caller's object as the single step.
 */
#include "vornProportionalTimeGeometry.h"

#include "vornException.h"

vorn::ProportionalTimeGeometry::ProportionalTimeGeometry() = default;

// The geometries are cloned, so changing a step of the copy leaves the source as it was.
vorn::ProportionalTimeGeometry::ProportionalTimeGeometry(const ProportionalTimeGeometry &other) : TimeGeometry()
{
  for (const auto &geometry : other.m_Geometries)
    m_Geometries.push_back(geometry->Clone());
}

vorn::ProportionalTimeGeometry::~ProportionalTimeGeometry() = default;

void vorn::ProportionalTimeGeometry::Initialize(const BaseGeometry *geometry, unsigned long timeSteps)
{
  if (geometry == nullptr)
    vornThrow() << "Cannot initialise a time geometry from a null geometry.";
  if (timeSteps == 0)
    vornThrow() << "Cannot initialise a time geometry with zero time steps.";
  // The clones are made aside and swapped in last: if cloning throws, the old steps remain, and a
  // geometry that this object itself holds stays alive while it is being copied.
  std::vector<BaseGeometry::Pointer> geometries;
  geometries.reserve(timeSteps);
  for (unsigned long t = 0; t < timeSteps; ++t)
    geometries.push_back(geometry->Clone());
  m_Geometries.swap(geometries);
  this->Modified();
}

void vorn::ProportionalTimeGeometry::InitializeShared(BaseGeometry *geometry)
{
  if (geometry == nullptr)
    vornThrow() << "Cannot initialise a time geometry from a null geometry.";
  // Later changes to the caller's geometry show up in this step, as no copy is taken.
  m_Geometries.assign(1, BaseGeometry::Pointer(geometry));
  this->Modified();
}

vorn::BaseGeometry::Pointer vorn::ProportionalTimeGeometry::GetGeometryForTimeStep(unsigned int timeStep) const
{
  // A step past the end gives a null pointer, not an exception.
  return timeStep < m_Geometries.size() ? m_Geometries[timeStep] : nullptr;
}

void vorn::ProportionalTimeGeometry::ReplaceTimeStepGeometries(const BaseGeometry *geometry)
{
  ReplaceGeometries(m_Geometries, geometry);
  this->Modified();
}

void vorn::ProportionalTimeGeometry::SetTimeStepGeometry(const BaseGeometry *geometry, unsigned int timeStep)
{
  SetGeometry(m_Geometries, geometry, timeStep);
  this->Modified();
}

void vorn::ProportionalTimeGeometry::PrintSelf(std::ostream &os, itk::Indent indent) const
{
  os << indent << "Time steps: " << m_Geometries.size() << std::endl;
}
