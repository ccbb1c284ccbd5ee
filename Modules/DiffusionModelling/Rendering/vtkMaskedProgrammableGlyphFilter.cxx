/*
 * Thins a point set out and then lets the programmable glyph base class draw what remains. The
 * real input is held by the inner mask filter; the base's port 0 is given that filter's output
 * object, so RequestData goes to the mask for the points. There it takes one of three ways (all
 * points, those of lowest rank, or the mask's own choice) and hands the result to the base in a
 * substitute input vector.
 */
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
#include <vtkTypeUInt64Array.h>

#include <algorithm>
#include <numeric>
#include <vector>

vtkStandardNewMacro(vtkMaskedProgrammableGlyphFilter);

namespace
{
  // The given points of a data set, with their point data, as poly-data.
  vtkSmartPointer<vtkPolyData> PointsOf(vtkDataSet *from, const std::vector<vtkIdType> &ids)
  {
    const auto count = static_cast<vtkIdType>(ids.size());
    auto subset = vtkSmartPointer<vtkPolyData>::New();
    vtkNew<vtkPoints> points;
    // Double precision keeps positions that float, the default of vtkPoints, would round.
    points->SetDataTypeToDouble();
    points->SetNumberOfPoints(count);
    subset->GetPointData()->CopyAllocate(from->GetPointData(), count);
    for (vtkIdType i = 0; i < count; ++i)
    {
      points->SetPoint(i, from->GetPoint(ids[static_cast<std::size_t>(i)]));
      subset->GetPointData()->CopyData(from->GetPointData(), ids[static_cast<std::size_t>(i)], i);
    }
    subset->SetPoints(points);
    return subset;
  }
} // namespace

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
  // This sets the same output object again, so it is Modified() that announces the new points.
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
  // A maximum of 0 with masking on stops here too, which keeps the ratio below from dividing by
  // zero.
  if (n == 0 || (this->UseMaskPoints && this->MaximumNumberOfPoints <= 0))
    return 1; // nothing to glyph: the output stays empty

  vtkDataSet *glyphed = points;
  // Owns the subset until the base has run; glyphed is a bare pointer.
  vtkSmartPointer<vtkPolyData> chosen;
  auto *ranks = vtkTypeUInt64Array::SafeDownCast(points->GetPointData()->GetArray(RankArrayName));
  // Ranks count only when there is one per point; otherwise masking falls to VTK's filter. With no
  // more points than the maximum, all are kept.
  if (this->UseMaskPoints && ranks != nullptr && ranks->GetNumberOfTuples() == n)
  {
    if (n > this->MaximumNumberOfPoints)
    {
      std::vector<vtkIdType> ids(static_cast<std::size_t>(n));
      std::iota(ids.begin(), ids.end(), vtkIdType{0});
      const auto lower = [ranks](vtkIdType a, vtkIdType b) {
        const vtkTypeUInt64 ra = ranks->GetValue(a), rb = ranks->GetValue(b);
        // Equal ranks are ordered by id, so no two points tie and the choice is the same at each
        // run.
        return ra < rb || (ra == rb && a < b);
      };
      const auto end = ids.begin() + this->MaximumNumberOfPoints;
      // This only splits off the lowest ranks, in no particular order; the sort by id then
      // restores input order. Ranks {7, 2, 9, 2} with a maximum of 3 choose ids 0, 1 and 3.
      std::nth_element(ids.begin(), end, ids.end(), lower);
      ids.erase(end, ids.end());
      std::sort(ids.begin(), ids.end());
      chosen = PointsOf(points, ids);
      glyphed = chosen;
    }
  }
  else if (this->UseMaskPoints)
  {
    this->MaskPoints->SetMaximumNumberOfPoints(this->MaximumNumberOfPoints);
    // Whole division: 12000 points with a maximum of 5000 give 2, in regular mode every second
    // point, which the maximum then cuts short. 3000 points give 0, which vtkMaskPoints raises to
    // 1.
    this->MaskPoints->SetOnRatio(n / this->MaximumNumberOfPoints);
    this->MaskPoints->Update();
    glyphed = this->MaskPoints->GetOutput();
    // VTK's mask keeps one point beyond its maximum when the points do not
    // run out first: the maximum is a promise, drop what exceeds it.
    if (glyphed->GetNumberOfPoints() > this->MaximumNumberOfPoints)
    {
      std::vector<vtkIdType> ids(static_cast<std::size_t>(this->MaximumNumberOfPoints));
      std::iota(ids.begin(), ids.end(), vtkIdType{0});
      chosen = PointsOf(glyphed, ids);
      glyphed = chosen;
    }
  }

  // The base reads the points from input port 0: hand it the chosen set
  // without changing this filter's pipeline connections.
  vtkNew<vtkInformationVector> pointsVector;
  vtkNew<vtkInformation> pointsInfo;
  // A copy, so that replacing the data object leaves the pipeline's own information untouched.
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
