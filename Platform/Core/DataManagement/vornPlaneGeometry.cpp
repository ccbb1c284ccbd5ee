#include "vornPlaneGeometry.h"

vorn::Vector3D vorn::PlaneGeometry::GetNormal() const
{
  const VnlVector column = this->GetMatrixColumn(2);
  Vector3D normal;
  for (unsigned int i = 0; i < 3; ++i)
    normal[i] = column[i];
  return normal;
}
