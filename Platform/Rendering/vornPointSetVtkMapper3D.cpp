/*
 * Draws a point set as one poly data made of sphere glyphs. ShowPoints does the work for a whole
 * set or a filtered one: it collects the accepted points of the current time step, copies a sphere
 * to each and hands the result to the renderer's local storage.
 */
#include "vornPointSetVtkMapper3D.h"

#include "vornPointSet.h"

#include <vtkActor.h>
#include <vtkGlyph3D.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSphereSource.h>

vorn::PointSetVtkMapper3D::PointSetVtkMapper3D() = default;

vorn::PointSetVtkMapper3D::~PointSetVtkMapper3D() = default;

void vorn::PointSetVtkMapper3D::GenerateDataForRenderer(BaseRenderer *renderer)
{
  this->ShowPoints(renderer, {});
}

void vorn::PointSetVtkMapper3D::ShowPoints(BaseRenderer *renderer, const std::function<bool(const Point3D &)> &keep)
{
  LocalStorage *ls = this->GetLocalStorage(renderer);
  const auto *pointSet = dynamic_cast<const PointSet *>(this->GetDataObject());
  auto points = vtkSmartPointer<vtkPoints>::New();
  if (pointSet != nullptr)
    for (const auto &entry : pointSet->GetPoints(this->GetTimestep()))
      if (!keep || keep(entry.second))
        points->InsertNextPoint(entry.second[0], entry.second[1], entry.second[2]);
  // Only the actor is hidden here; the poly data keeps its former content until points are shown
  // again.
  if (points->GetNumberOfPoints() == 0)
  {
    ls->m_Actor->SetVisibility(false);
    ls->UpdateGenerateDataTime();
    return;
  }
  float diameter = 1.0f;
  this->GetDataNode()->GetFloatProperty("pointsize", diameter, renderer);
  auto centres = vtkSmartPointer<vtkPolyData>::New();
  centres->SetPoints(points);
  auto sphere = vtkSmartPointer<vtkSphereSource>::New();
  // A "pointsize" of 3 gives radius 1.5; zero or a negative value falls back to 0.5.
  sphere->SetRadius(diameter > 0 ? diameter / 2.0 : 0.5);
  sphere->SetThetaResolution(12);
  sphere->SetPhiResolution(12);
  auto glyphs = vtkSmartPointer<vtkGlyph3D>::New();
  glyphs->SetInputData(centres);
  glyphs->SetSourceConnection(sphere->GetOutputPort());
  glyphs->SetScaleModeToDataScalingOff();
  glyphs->Update();
  // Fills the existing object, since the actor's mapper was connected to it when the storage was
  // made.
  ls->m_PolyData->ShallowCopy(glyphs->GetOutput());
  this->ApplyColorAndOpacityProperties(renderer, ls->m_Actor);
  ls->m_Actor->SetVisibility(true);
  ls->UpdateGenerateDataTime();
}
