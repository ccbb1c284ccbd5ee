/*
 * Thins the input points with an internal vtkMaskPoints filter and sets glyphs on those that are
 * left. The mask's settings live only in that filter, and the accessors here forward to it.
 * RequestData runs the filter by hand inside this one's own execution and gives its output to the
 * glyph code; with masking off the superclass does all the work.
 */
#include "vtkMaskedGlyph3D.h"

#include <vtkDataSet.h>
#include <vtkInformation.h>
#include <vtkInformationVector.h>
#include <vtkMaskPoints.h>
#include <vtkObjectFactory.h>
#include <vtkPolyData.h>

#include <algorithm>

vtkStandardNewMacro(vtkMaskedGlyph3D);

vtkMaskedGlyph3D::vtkMaskedGlyph3D() : MaskPoints(vtkMaskPoints::New()), UseMaskPoints(1)
{
  this->MaskPoints->SetMaximumNumberOfPoints(5000);
  this->MaskPoints->RandomModeOn();
  // Random mode draws exactly the maximum number of points, at random.
  this->MaskPoints->SetRandomModeType(1);
  this->MaskPoints->GenerateVerticesOff();
}

vtkMaskedGlyph3D::~vtkMaskedGlyph3D()
{
  // Gives back the reference that New returned in the constructor.
  this->MaskPoints->Delete();
}

void vtkMaskedGlyph3D::SetRandomMode(int mode)
{
  if (this->MaskPoints->GetRandomMode() == mode)
    return;
  this->MaskPoints->SetRandomMode(mode);
  // The inner filter is no part of the outer pipeline, so its own change would not make this
  // filter run again.
  this->Modified();
}

int vtkMaskedGlyph3D::GetRandomMode()
{
  return this->MaskPoints->GetRandomMode();
}

void vtkMaskedGlyph3D::SetMaximumNumberOfPoints(vtkIdType maximumNumberOfPoints)
{
  if (this->MaskPoints->GetMaximumNumberOfPoints() == maximumNumberOfPoints)
    return;
  this->MaskPoints->SetMaximumNumberOfPoints(maximumNumberOfPoints);
  this->Modified();
}

vtkIdType vtkMaskedGlyph3D::GetMaximumNumberOfPoints()
{
  return this->MaskPoints->GetMaximumNumberOfPoints();
}

int vtkMaskedGlyph3D::RequestData(vtkInformation *request,
                                  vtkInformationVector **inputVector,
                                  vtkInformationVector *outputVector)
{
  if (!this->UseMaskPoints)
    return this->Superclass::RequestData(request, inputVector, outputVector);

  vtkDataSet *input = vtkDataSet::GetData(inputVector[0], 0);
  vtkPolyData *output = vtkPolyData::GetData(outputVector, 0);
  if (input == nullptr || output == nullptr)
    return 0;
  // Every point is a candidate: the on-ratio lets MaximumNumberOfPoints decide.
  const vtkIdType points = input->GetNumberOfPoints();
  const vtkIdType maximum = std::max<vtkIdType>(1, this->MaskPoints->GetMaximumNumberOfPoints());
  // 12000 points and a maximum of 5000 give a ratio of 2; 300 points give 0, which is raised to 1.
  // The maximum was raised to at least 1 above, so the division never meets a zero.
  this->MaskPoints->SetOnRatio(std::max<vtkIdType>(1, points / maximum));
  this->MaskPoints->SetInputData(input);
  this->MaskPoints->Update();
  vtkPolyData *masked = this->MaskPoints->GetOutput();
  // The second input port holds the glyph shapes, which are passed on unmasked.
  const bool ok = this->Execute(masked, inputVector[1], output);
  // Lets go of the input, so that the inner filter does not keep its data alive between runs.
  this->MaskPoints->SetInputData(nullptr);
  return ok ? 1 : 0;
}

void vtkMaskedGlyph3D::PrintSelf(ostream &os, vtkIndent indent)
{
  this->Superclass::PrintSelf(os, indent);
  os << indent << "UseMaskPoints: " << (this->UseMaskPoints ? "On" : "Off") << endl;
  os << indent << "MaximumNumberOfPoints: " << this->MaskPoints->GetMaximumNumberOfPoints() << endl;
  os << indent << "RandomMode: " << this->MaskPoints->GetRandomMode() << endl;
}
