/*
 * Mirrors a tractogram between RAS and LPS with a VTK transform: the point (10, -20, 30) becomes
 * (-10, 20, 30).
 */
#include "vornFiberBundleRasFlip.h"

#include <vtkPolyData.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

vtkSmartPointer<vtkPolyData> vorn::FlipRasXY(vtkPolyData *polyData)
{
  auto flip = vtkSmartPointer<vtkTransform>::New();
  flip->Scale(-1, -1, 1);
  auto filter = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
  filter->SetInputData(polyData);
  filter->SetTransform(flip);
  filter->Update();
  // The returned smart pointer takes its own reference, so the output outlives the local filter.
  return filter->GetOutput();
}
