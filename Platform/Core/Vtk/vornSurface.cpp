/*
 * Keeps an optional poly data per time step and copies the bounds of each non-empty one into that
 * step's geometry, when it is set and again on request.
 */
#include "vornSurface.h"

#include "vornProportionalTimeGeometry.h"

#include <vtkPolyData.h>

#include <algorithm>

vorn::Surface::Surface() : m_PolyDatas(1) {}

vorn::Surface::~Surface() = default;

void vorn::Surface::SetVtkPolyData(vtkPolyData *polyData, unsigned int timeStep)
{
  ProportionalTimeGeometry::EnsureTimeSteps(this, timeStep + 1);
  // Only grows: setting step 3 on a fresh surface gives four entries, with 0 to 2 null.
  if (m_PolyDatas.size() <= timeStep)
    m_PolyDatas.resize(timeStep + 1);
  m_PolyDatas[timeStep] = polyData;
  // Without points there are no valid bounds to copy, so the geometry keeps its earlier ones.
  if (polyData && polyData->GetNumberOfPoints() > 0)
  {
    double bounds[6];
    polyData->GetBounds(bounds);
    this->GetGeometry(timeStep)->SetFloatBounds(bounds);
  }
  this->Modified();
}

void vorn::Surface::CalculateBoundingBox()
{
  for (std::size_t t = 0; t < m_PolyDatas.size(); ++t)
  {
    vtkPolyData *polyData = m_PolyDatas[t];
    if (polyData == nullptr || polyData->GetNumberOfPoints() == 0)
      continue;
    polyData->ComputeBounds();
    double bounds[6];
    polyData->GetBounds(bounds);
    this->GetGeometry(static_cast<unsigned int>(t))->SetFloatBounds(bounds);
  }
  this->Modified();
}

vtkPolyData *vorn::Surface::GetVtkPolyData(unsigned int timeStep) const
{
  // A step past the end gives null, like a step without poly data.
  return timeStep < m_PolyDatas.size() ? m_PolyDatas[timeStep].Get() : nullptr;
}

bool vorn::Surface::IsInitialized() const
{
  return std::any_of(m_PolyDatas.begin(), m_PolyDatas.end(), [](const auto &p) { return p != nullptr; });
}
