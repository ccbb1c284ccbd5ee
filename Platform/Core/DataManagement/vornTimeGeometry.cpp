/*
 * Works out the latest change over all time steps and provides the list operations for storing
 * geometries. ReplaceGeometries and SetGeometry store clones in the list they are given, so no
 * entry shares its object with the geometry passed in. Both reject null before touching the list.
 */
#include "vornTimeGeometry.h"

#include "vornException.h"

vorn::TimeGeometry::TimeGeometry() = default;

vorn::TimeGeometry::~TimeGeometry() = default;

itk::ModifiedTimeType vorn::TimeGeometry::GetMTime() const
{
  itk::ModifiedTimeType time = Superclass::GetMTime();
  // Geometries are handed out by pointer and can change without this object being told, so their
  // times are read on each call.
  for (unsigned int t = 0; t < this->CountTimeSteps(); ++t)
  {
    const BaseGeometry::Pointer geometry = this->GetGeometryForTimeStep(t);
    if (geometry)
      time = std::max(time, geometry->GetMTime());
  }
  return time;
}

void vorn::TimeGeometry::ReplaceGeometries(GeometryList &geometries, const BaseGeometry *geometry)
{
  if (geometry == nullptr)
    vornThrow() << "Cannot set a null geometry.";
  // Clone before replacing anything: the caller may pass one of the geometries
  // the list holds (data->SetGeometry(data->GetGeometry(0))).
  const BaseGeometry::Pointer source = geometry->Clone();
  // An empty list grows to one entry; otherwise the number of time steps stays the same.
  if (geometries.empty())
    geometries.resize(1);
  for (auto &stored : geometries)
    stored = source->Clone();
}

void vorn::TimeGeometry::SetGeometry(GeometryList &geometries, const BaseGeometry *geometry, unsigned int timeStep)
{
  if (geometry == nullptr)
    vornThrow() << "Cannot set a null geometry.";
  if (timeStep >= geometries.size())
    vornThrow() << "Time step " << timeStep << " out of range: the time geometry has " << geometries.size()
                << " time steps.";
  geometries[timeStep] = geometry->Clone();
}
