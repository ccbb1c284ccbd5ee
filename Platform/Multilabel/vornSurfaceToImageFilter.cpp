/*
 * Turns time step 0 of a surface into an unsigned char mask on the grid of a reference image.
 * Update checks both inputs, moves the surface into the voxel index space of that grid, rasterises
 * it there with a stencil and hands the 0/1 voxels to a new image with the reference's placement.
 */
#include "vornSurfaceToImageFilter.h"

#include <vtkImageData.h>
#include <vtkImageStencilToImage.h>
#include <vtkMatrix4x4.h>
#include <vtkNew.h>
#include <vtkPolyData.h>
#include <vtkPolyDataToImageStencil.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

#include <itkImage.h>

#include <cstring>

vorn::SurfaceToImageFilter::SurfaceToImageFilter() = default;

vorn::SurfaceToImageFilter::~SurfaceToImageFilter() = default;

void vorn::SurfaceToImageFilter::Update()
{
  // Cleared before the checks, so a throw after an earlier good run cannot leave the old mask
  // behind.
  m_Output = nullptr;
  vtkPolyData *polyData = m_Input ? m_Input->GetVtkPolyData(0) : nullptr;
  if (!polyData)
    itkExceptionMacro(<< "No surface to convert into an image.");
  if (!m_Image || !m_Image->IsInitialized() || m_Image->GetDimension() < 3 || m_Image->GetDimension(3) != 1)
    itkExceptionMacro(<< "The reference image must be an initialised 3-D image.");
  const BaseGeometry *surfaceGeometry = m_Input->GetGeometry(0);
  const BaseGeometry *imageGeometry = m_Image->GetGeometry(0);
  if (!surfaceGeometry || !imageGeometry)
    itkExceptionMacro(<< "The surface or the reference image has no geometry.");

  // Surface coordinates -> world -> continuous index of the reference grid,
  // where voxel centres lie on whole numbers whatever the image's direction.
  vtkNew<vtkMatrix4x4> worldToIndex;
  vtkMatrix4x4::Invert(imageGeometry->GetVtkMatrix(), worldToIndex);
  vtkNew<vtkTransform> transform;
  // With post-multiplication the matrix concatenated last is applied last: surface to world first,
  // then world to index.
  transform->PostMultiply();
  transform->SetMatrix(surfaceGeometry->GetVtkMatrix());
  transform->Concatenate(worldToIndex);
  vtkNew<vtkTransformPolyDataFilter> toIndex;
  toIndex->SetInputData(polyData);
  toIndex->SetTransform(transform);

  const unsigned int *dims = m_Image->GetDimensions();
  vtkNew<vtkPolyDataToImageStencil> stencil;
  stencil->SetInputConnection(toIndex->GetOutputPort());
  // Origin 0 and spacing 1 make the stencil's grid the index space itself. Extents are inclusive:
  // 40 voxels run from 0 to 39.
  stencil->SetOutputOrigin(0, 0, 0);
  stencil->SetOutputSpacing(1, 1, 1);
  stencil->SetOutputWholeExtent(0, int(dims[0]) - 1, 0, int(dims[1]) - 1, 0, int(dims[2]) - 1);
  vtkNew<vtkImageStencilToImage> mask;
  mask->SetInputConnection(stencil->GetOutputPort());
  mask->SetInsideValue(1);
  mask->SetOutsideValue(0);
  mask->SetOutputScalarTypeToUnsignedChar();
  mask->Update();

  Image::Pointer output = Image::New();
  const unsigned int extents[3] = {dims[0], dims[1], dims[2]};
  output->Initialize(MakePixelType<itk::Image<unsigned char, 3>>(1), 3, extents);
  // The mask was made in index space; this transform puts it back over the reference.
  output->GetGeometry(0)->SetIndexToWorldTransform(imageGeometry->GetIndexToWorldTransform());
  output->SetVolume(mask->GetOutput()->GetScalarPointer());
  m_Output = output;
}
