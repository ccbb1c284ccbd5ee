/*
 * Wires poly data, mapper and actor together once per local storage, so subclasses only refill the
 * poly data and adjust the actor.
 */
#include "vornPolyDataVtkMapper.h"

#include <vtkActor.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>

vorn::PolyDataVtkMapper::LocalStorage::LocalStorage()
  : m_Actor(vtkSmartPointer<vtkActor>::New()), m_PolyData(vtkSmartPointer<vtkPolyData>::New())
{
  auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
  mapper->SetInputData(m_PolyData);
  // Keeps scalars in the poly data from overriding the actor's colour.
  mapper->ScalarVisibilityOff();
  m_Actor->SetMapper(mapper);
}

vorn::PolyDataVtkMapper::LocalStorage::~LocalStorage() = default;

vorn::PolyDataVtkMapper::PolyDataVtkMapper() = default;

vorn::PolyDataVtkMapper::~PolyDataVtkMapper() = default;

vtkProp *vorn::PolyDataVtkMapper::GetVtkProp(BaseRenderer *renderer)
{
  return m_LSH.GetLocalStorage(renderer)->m_Actor;
}
