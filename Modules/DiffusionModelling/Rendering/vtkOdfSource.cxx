/*
 * Makes one glyph from 252 values by scaling each point of a fixed base mesh by the value of the
 * same number. SetOdf stores the values and marks the source modified when they differ, so that
 * the next pipeline update reaches RequestData. That normalises them, scales the mesh points,
 * colours each point and attaches the colours under a name. The cells are those of the base mesh.
 */
#include "vtkOdfSource.h"

#include <vtkCellArray.h>
#include <vtkInformation.h>
#include <vtkInformationVector.h>
#include <vtkObjectFactory.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkStreamingDemandDrivenPipeline.h>
#include <vtkUnsignedCharArray.h>

#include <array>
#include <limits>

vtkStandardNewMacro(vtkOdfSource);

namespace
{
  // The direction table is in place before any glyph is made.
  const auto *const odfDirections = itk::OrientationDistributionFunction<float, 252>::InitializeDirections();
} // namespace

vtkOdfSource::vtkOdfSource() : LookupTable(vtkSmartPointer<vtkLookupTable>::New())
{
  (void)odfDirections;
  this->SetNumberOfInputPorts(0);
  this->LookupTable->SetRange(0.0, 1.0);
  this->LookupTable->Build();
}

vtkOdfSource::~vtkOdfSource() = default;

void vtkOdfSource::SetOdf(OdfType odf)
{
  bool differs = false;
  for (unsigned int i = 0; i < 252; ++i)
    if (this->Odf[i] != odf[i])
    {
      differs = true;
      break;
    }
  if (!differs)
    return;
  for (unsigned int i = 0; i < 252; ++i)
    this->Odf[i] = odf[i];
  this->Modified();
}

vtkOdfSource::OdfType vtkOdfSource::GetOdf()
{
  OdfType copy;
  for (unsigned int i = 0; i < 252; ++i)
    copy[i] = this->Odf[i];
  return copy;
}

int vtkOdfSource::RequestInformation(vtkInformation *, vtkInformationVector **, vtkInformationVector *outputVector)
{
  outputVector->GetInformationObject(0)->Set(vtkAlgorithm::CAN_HANDLE_PIECE_REQUEST(), 0);
  return 1;
}

int vtkOdfSource::RequestData(vtkInformation *, vtkInformationVector **, vtkInformationVector *outputVector)
{
  // Must come before m_BaseMesh is read. The mesh may have at most 252 points, since its point ids
  // index the values below.
  OdfType::ComputeBaseMesh();
  vtkPolyData *baseMesh = OdfType::m_BaseMesh;
  vtkPolyData *output = vtkPolyData::GetData(outputVector);

  float max = std::numeric_limits<float>::lowest();
  float min = std::numeric_limits<float>::max();
  for (unsigned int i = 0; i < 252; ++i)
  {
    max = std::max(max, this->Odf[i]);
    min = std::min(min, this->Odf[i]);
  }
  // A zero divisor (flat ODF, maximum 0) gives 0 rather than NaN points.
  const auto divide = [](float value, float divisor) { return divisor != 0.0f ? value / divisor : 0.0f; };
  std::array<float, 252> normalized;
  // With values from 0.2 to 0.6, 0.4 becomes 0.5 in mode 0 (its place between minimum and maximum)
  // and about 0.67 otherwise (its share of the maximum).
  for (unsigned int i = 0; i < 252; ++i)
    normalized[i] = this->Normalization == 0 ? divide(this->Odf[i] - min, max - min) : divide(this->Odf[i], max);
  // Except in mode 2 the stored values are replaced, so the radii, and GetOdf() afterwards, use
  // the normalised ones. In mode 2 the normalised values serve for colour alone.
  if (this->Normalization != 2)
    for (unsigned int i = 0; i < 252; ++i)
      this->Odf[i] = normalized[i];

  output->SetPolys(baseMesh->GetPolys());
  output->GetPolys()->InitTraversal();

  const vtkIdType count = baseMesh->GetNumberOfPoints();
  vtkNew<vtkPoints> points;
  points->Allocate(count);
  vtkNew<vtkUnsignedCharArray> colors;
  colors->SetName("ODF_COLORS");
  colors->SetNumberOfComponents(4);
  colors->SetNumberOfTuples(count);
  for (vtkIdType i = 0; i < count; ++i)
  {
    const double radius = static_cast<double>(this->Odf[i]) * this->Scale * this->AdditionalScale * 0.5;
    double p[3];
    baseMesh->GetPoint(i, p);
    points->InsertNextPoint(p[0] * radius, p[1] * radius, p[2] * radius);

    unsigned char rgba[4] = {0, 0, 0, 255};
    if (this->UseCustomColor)
    {
      // These components are cast unscaled, so Color is on the 0 to 255 scale, unlike the table's
      // 0 to 1.
      for (int c = 0; c < 3; ++c)
        rgba[c] = static_cast<unsigned char>(this->Color[c]);
    }
    else
    {
      double color[3];
      // Reversed: a normalised value of 1, the largest, looks up 0, the start of the table.
      this->LookupTable->GetColor(1.0 - normalized[i], color);
      for (int c = 0; c < 3; ++c)
        rgba[c] = static_cast<unsigned char>(255.0 * color[c]);
    }
    colors->SetTypedTuple(i, rgba);
  }
  output->SetPoints(points);
  // AddArray does not make the colours the active scalars; a mapper has to select "ODF_COLORS" by
  // name.
  output->GetPointData()->AddArray(colors);
  return 1;
}

void vtkOdfSource::PrintSelf(ostream &os, vtkIndent indent)
{
  this->Superclass::PrintSelf(os, indent);
}
