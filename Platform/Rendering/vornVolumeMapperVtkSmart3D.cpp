/*
 * Draws one time step of an image as a volume whose grey and opacity rise together across the
 * level window. The constructor wires voxels, transfer functions, mapper and volume once;
 * GenerateDataForRenderer then refills these same objects, so nothing is reconnected later. Since
 * every renderer gets the same volume, the latest call decides what all of them show.
 */
#include "vornVolumeMapperVtkSmart3D.h"

#include "vornBoolProperty.h"
#include "vornLevelWindowProperty.h"

#include <vtkColorTransferFunction.h>
#include <vtkImageData.h>
#include <vtkMatrix4x4.h>
#include <vtkPiecewiseFunction.h>
#include <vtkPointData.h>
#include <vtkSmartVolumeMapper.h>
#include <vtkVolume.h>
#include <vtkVolumeProperty.h>

vorn::VolumeMapperVtkSmart3D::VolumeMapperVtkSmart3D()
  : m_Volume(vtkSmartPointer<vtkVolume>::New()),
    m_SmartVolumeMapper(vtkSmartPointer<vtkSmartVolumeMapper>::New()),
    m_Voxels(vtkSmartPointer<vtkImageData>::New()),
    m_Colors(vtkSmartPointer<vtkColorTransferFunction>::New()),
    m_Opacities(vtkSmartPointer<vtkPiecewiseFunction>::New())
{
  m_SmartVolumeMapper->SetInputData(m_Voxels);
  m_Volume->SetMapper(m_SmartVolumeMapper);
  m_Volume->GetProperty()->SetColor(m_Colors);
  m_Volume->GetProperty()->SetScalarOpacity(m_Opacities);
  m_Volume->GetProperty()->SetInterpolationTypeToLinear();
  // Hidden until GenerateDataForRenderer has filled in voxels and ramps.
  m_Volume->VisibilityOff();
}

vorn::VolumeMapperVtkSmart3D::~VolumeMapperVtkSmart3D() = default;

const vorn::Image *vorn::VolumeMapperVtkSmart3D::GetInput() const
{
  return dynamic_cast<const Image *>(this->GetDataObject());
}

vtkProp *vorn::VolumeMapperVtkSmart3D::GetVtkProp(BaseRenderer *)
{
  return m_Volume;
}

void vorn::VolumeMapperVtkSmart3D::GenerateDataForRenderer(BaseRenderer *renderer)
{
  DataNode *node = this->GetDataNode();
  auto *image = const_cast<Image *>(this->GetInput());
  bool volumeRendering = false;
  if (node != nullptr)
    node->GetBoolProperty("volumerendering", volumeRendering, renderer);
  if (!volumeRendering || image == nullptr || !image->IsInitialized())
  {
    m_Volume->VisibilityOff();
    return;
  }
  vtkImageData *volume = image->GetVtkImageData(static_cast<int>(this->GetTimestep()), 0);
  const BaseGeometry *geometry = image->GetGeometry(this->GetTimestep());
  if (volume == nullptr || geometry == nullptr || volume->GetPointData()->GetScalars() == nullptr)
  {
    m_Volume->VisibilityOff();
    return;
  }
  // The voxels in index space; the volume's matrix places them in the world.
  m_Voxels->ShallowCopy(volume);
  // The user matrix below carries the placement, so origin, spacing and direction left on the
  // voxels would be applied twice. ShallowCopy brings them in again on each call, hence the reset
  // after it.
  m_Voxels->SetOrigin(0.0, 0.0, 0.0);
  m_Voxels->SetSpacing(1.0, 1.0, 1.0);
  m_Voxels->SetDirectionMatrix(1, 0, 0, 0, 1, 0, 0, 0, 1);
  m_Volume->SetUserMatrix(geometry->GetVtkMatrix());

  LevelWindow levelWindow;
  if (auto *property = dynamic_cast<LevelWindowProperty *>(node->GetProperty("levelwindow", renderer)))
    levelWindow = property->GetLevelWindow();
  else
  {
    double range[2];
    volume->GetScalarRange(range);
    levelWindow.SetRangeMinMax(range[0], range[1]);
    levelWindow.SetWindowBounds(range[0], range[1]);
  }
  const double lower = levelWindow.GetLowerWindowBound();
  // Where both bounds are 100 the upper one becomes 100.000001: a second ramp point at the same
  // value would replace the first.
  const double upper = std::max(levelWindow.GetUpperWindowBound(), lower + 1e-6);
  // With bounds 0 and 200, a voxel of 50 gets grey 0.25 and opacity 0.25. Points of the previous
  // window are cleared first, or they would stay in the ramp.
  m_Colors->RemoveAllPoints();
  m_Colors->AddRGBPoint(lower, 0.0, 0.0, 0.0);
  m_Colors->AddRGBPoint(upper, 1.0, 1.0, 1.0);
  m_Opacities->RemoveAllPoints();
  m_Opacities->AddPoint(lower, 0.0);
  m_Opacities->AddPoint(upper, 1.0);
  m_Voxels->Modified();
  m_Volume->VisibilityOn();
}

void vorn::VolumeMapperVtkSmart3D::SetDefaultProperties(DataNode *node, BaseRenderer *renderer, bool overwrite)
{
  if (node == nullptr)
    return;
  Mapper::SetDefaultProperties(node, renderer, overwrite);
  node->AddProperty("volumerendering", BoolProperty::New(false), renderer, overwrite);
}
