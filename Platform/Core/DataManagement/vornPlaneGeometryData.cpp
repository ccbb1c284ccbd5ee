#include "vornPlaneGeometryData.h"

#include "vornProportionalTimeGeometry.h"

vorn::PlaneGeometryData::PlaneGeometryData() = default;

vorn::PlaneGeometryData::~PlaneGeometryData() = default;

void vorn::PlaneGeometryData::SetPlaneGeometry(PlaneGeometry *geometry)
{
  // Also for the same plane: its copy in the time geometry is refreshed.
  m_PlaneGeometry = geometry;
  if (geometry != nullptr)
  {
    // The time geometry holds a copy; GetPlaneGeometry gives the plane itself.
    auto timeGeometry = ProportionalTimeGeometry::New();
    timeGeometry->Initialize(geometry, 1);
    this->SetTimeGeometry(timeGeometry);
  }
  this->Modified();
}
