/*
 * Keeps the geometries of a data object sliced by converting plain ones on their way in. Both
 * setters replace a geometry that is not a SlicedGeometry3D with one made by
 * SlicedGeometry3D::NewFrom, then hand over to the base class. GetSlicedGeometry relies on this
 * when it casts.
 */
#include "vornSlicedData.h"

#include "vornException.h"

vorn::SlicedData::SlicedData()
{
  // A fresh data object gets a fresh sliced geometry.
  Superclass::SetGeometry(SlicedGeometry3D::New());
}

vorn::SlicedData::SlicedData(const SlicedData &other) = default;

vorn::SlicedData::~SlicedData() = default;

vorn::SlicedGeometry3D *vorn::SlicedData::GetSlicedGeometry(unsigned int timeStep) const
{
  return dynamic_cast<SlicedGeometry3D *>(this->GetGeometry(timeStep));
}

void vorn::SlicedData::SetGeometry(BaseGeometry *geometry)
{
  if (geometry != nullptr && dynamic_cast<SlicedGeometry3D *>(geometry) == nullptr)
  {
    SlicedGeometry3D::Pointer sliced = SlicedGeometry3D::NewFrom(geometry);
    Superclass::SetGeometry(sliced);
    return;
  }
  Superclass::SetGeometry(geometry);
}

void vorn::SlicedData::SetTimeGeometry(TimeGeometry *timeGeometry)
{
  if (timeGeometry != nullptr)
  {
    // The conversion changes the time geometry passed in, so its other users see the sliced
    // geometries too. Steps that are null or already sliced stay as they are.
    for (unsigned int t = 0; t < timeGeometry->CountTimeSteps(); ++t)
    {
      const BaseGeometry::Pointer geometry = timeGeometry->GetGeometryForTimeStep(t);
      if (geometry && dynamic_cast<SlicedGeometry3D *>(geometry.GetPointer()) == nullptr)
        timeGeometry->SetTimeStepGeometry(SlicedGeometry3D::NewFrom(geometry), t);
    }
  }
  Superclass::SetTimeGeometry(timeGeometry);
}

void vorn::SlicedData::SetOrigin(const Point3D &origin)
{
  for (unsigned int t = 0; t < this->GetTimeSteps(); ++t)
    this->GetGeometry(t)->SetOrigin(origin);
  this->Modified();
}
