#include "vornTimeGeometry.h"

vorn::TimeGeometry::TimeGeometry() = default;

vorn::TimeGeometry::~TimeGeometry() = default;

itk::ModifiedTimeType vorn::TimeGeometry::GetMTime() const
{
  itk::ModifiedTimeType time = Superclass::GetMTime();
  for (unsigned int t = 0; t < this->CountTimeSteps(); ++t)
  {
    const BaseGeometry::Pointer geometry = this->GetGeometryForTimeStep(t);
    if (geometry)
      time = std::max(time, geometry->GetMTime());
  }
  return time;
}
