#include "vtkMaskedProgrammableGlyphFilter.h"

#include <vtkDataSet.h>
#include <vtkInformation.h>
#include <vtkInformationVector.h>
#include <vtkMaskPoints.h>
#include <vtkNew.h>
#include <vtkObjectFactory.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

vtkStandardNewMacro(vtkMaskedProgrammableGlyphFilter);

vtkMaskedProgrammableGlyphFilter::vtkMaskedProgrammableGlyphFilter() : MaskPoints(vtkMaskPoints::New())
{
  // The glyphed points are the mask's output, filled in place at each run.
  this->SetInputData(this->MaskPoints->GetOutput());
}

vtkMaskedProgrammableGlyphFilter::~vtkMaskedProgrammableGlyphFilter()
{
  this->MaskPoints->Delete();
}

void vtkMaskedProgrammableGlyphFilter::SetMaximumNumberOfPoints(int maximum)
{
  if (this->MaximumNumberOfPoints == maximum)
    return;
  this->MaximumNumberOfPoints = maximum;
  this->Modified();
}

void vtkMaskedProgrammableGlyphFilter::SetUseMaskPoints(int use)
{
  if (this->UseMaskPoints == use)
    return;
  this->UseMaskPoints = use;
  this->Modified();
}

void vtkMaskedProgrammableGlyphFilter::SetInput(vtkDataSet *input)
{
  this->MaskPoints->SetInputData(input);
  this->SetInputData(this->MaskPoints->GetOutput());
  this->Modified();
}

void vtkMaskedProgrammableGlyphFilter::SetRandomMode(int mode)
{
  this->MaskPoints->SetRandomMode(mode != 0);
}

int vtkMaskedProgrammableGlyphFilter::GetRandomMode()
{
  return this->MaskPoints->GetRandomMode();
}

int vtkMaskedProgrammableGlyphFilter::RequestData(vtkInformation *request, vtkInformationVector **inputVector,
                                                  vtkInformationVector *outputVector)
{
  auto *points = vtkDataSet::SafeDownCast(this->MaskPoints->GetInput());
  const vtkIdType n = points ? points->GetNumberOfPoints() : 0;
  if (n == 0 || (this->UseMaskPoints && this->MaximumNumberOfPoints <= 0))
    return 1; // nothing to glyph: the output stays empty

  vtkDataSet *glyphed = points;
  vtkSmartPointer<vtkPolyData> capped;
  if (this->UseMaskPoints)
  {
    this->MaskPoints->SetMaximumNumberOfPoints(this->MaximumNumberOfPoints);
    this->MaskPoints->SetOnRatio(n / this->MaximumNumberOfPoints);
    this->MaskPoints->Update();
    glyphed = this->MaskPoints->GetOutput();
    // VTK's mask keeps one point beyond its maximum when the points do not
    // run out first: the maximum is a promise, drop what exceeds it.
    const vtkIdType kept = glyphed->GetNumberOfPoints();
    if (kept > this->MaximumNumberOfPoints)
    {
      const vtkIdType maximum = this->MaximumNumberOfPoints;
      capped = vtkSmartPointer<vtkPolyData>::New();
      vtkNew<vtkPoints> cappedPoints;
      cappedPoints->SetDataTypeToDouble();
      cappedPoints->SetNumberOfPoints(maximum);
      capped->GetPointData()->CopyAllocate(glyphed->GetPointData(), maximum);
      for (vtkIdType id = 0; id < maximum; ++id)
      {
        cappedPoints->SetPoint(id, glyphed->GetPoint(id));
        capped->GetPointData()->CopyData(glyphed->GetPointData(), id, id);
      }
      capped->SetPoints(cappedPoints);
      glyphed = capped;
    }
  }

  // The base reads the points from input port 0: hand it the chosen set
  // without changing this filter's pipeline connections.
  vtkNew<vtkInformationVector> pointsVector;
  vtkNew<vtkInformation> pointsInfo;
  pointsInfo->Copy(inputVector[0]->GetInformationObject(0));
  pointsInfo->Set(vtkDataObject::DATA_OBJECT(), glyphed);
  pointsVector->Append(pointsInfo);
  vtkInformationVector *inputs[2] = {pointsVector, inputVector[1]};
  return this->Superclass::RequestData(request, inputs, outputVector);
}

void vtkMaskedProgrammableGlyphFilter::PrintSelf(ostream &os, vtkIndent indent)
{
  this->Superclass::PrintSelf(os, indent);
  os << indent << "MaximumNumberOfPoints: " << this->MaximumNumberOfPoints << "\n";
  os << indent << "UseMaskPoints: " << (this->UseMaskPoints ? "on" : "off") << "\n";
}
