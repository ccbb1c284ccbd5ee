/*
 * Evaluates a slab as an implicit function for VTK filters. SetPose passes its input through
 * SetNormal and SetOrigin and then derives Distance from the stored members; EvaluateFunction
 * works from Normal, Distance and Thickness alone and does not read Origin. The double[3]
 * overloads of the setters and of EvaluateFunction unpack their array and forward to the versions
 * with separate coordinates, which hold the arithmetic.
 */
#include "vtkThickPlane.h"

#include <vtkObjectFactory.h>

#include <cmath>

vtkStandardNewMacro(vtkThickPlane);

vtkThickPlane::vtkThickPlane()
{
  this->Normal[0] = 0.0;
  this->Normal[1] = 0.0;
  this->Normal[2] = 1.0;
  this->Origin[0] = this->Origin[1] = this->Origin[2] = 0.0;
}

void vtkThickPlane::SetPose(double nx, double ny, double nz, double ox, double oy, double oz)
{
  this->SetNormal(nx, ny, nz);
  this->SetOrigin(ox, oy, oz);
  // Needs the stored Normal, which SetNormal has scaled to length 1; with the raw arguments the
  // product would not be a distance. Normal (0, 0, -2) with origin (0, 0, 5) is stored as (0, 0,
  // -1) and gives -5, which the branch below turns into normal (0, 0, 1) and Distance 5.
  this->Distance =
    this->Normal[0] * this->Origin[0] + this->Normal[1] * this->Origin[1] + this->Normal[2] * this->Origin[2];
  if (this->Distance < 0.0)
  {
    for (double &n : this->Normal)
      n = -n;
    this->Distance = -this->Distance;
  }
}

void vtkThickPlane::SetPose(const double normal[3], const double origin[3])
{
  this->SetPose(normal[0], normal[1], normal[2], origin[0], origin[1], origin[2]);
}

void vtkThickPlane::GetNormal(double normal[3])
{
  for (int i = 0; i < 3; ++i)
    normal[i] = this->Normal[i];
}

void vtkThickPlane::GetOrigin(double origin[3])
{
  for (int i = 0; i < 3; ++i)
    origin[i] = this->Origin[i];
}

void vtkThickPlane::SetThickness(double t)
{
  this->Thickness = std::fabs(t);
}

void vtkThickPlane::SetNormal(double x, double y, double z)
{
  if (x == this->Normal[0] && y == this->Normal[1] && z == this->Normal[2])
    return;
  const double length = std::sqrt(x * x + y * y + z * z);
  // The negated comparison refuses a NaN length as well as zero; the previous normal then stays in
  // place.
  if (!(length > 0.0) || !std::isfinite(length))
    return;
  this->Normal[0] = x / length;
  this->Normal[1] = y / length;
  this->Normal[2] = z / length;
  this->Modified();
}

void vtkThickPlane::SetNormal(const double normal[3])
{
  this->SetNormal(normal[0], normal[1], normal[2]);
}

void vtkThickPlane::SetOrigin(double x, double y, double z)
{
  if (x == this->Origin[0] && y == this->Origin[1] && z == this->Origin[2])
    return;
  this->Origin[0] = x;
  this->Origin[1] = y;
  this->Origin[2] = z;
  this->Modified();
}

void vtkThickPlane::SetOrigin(const double origin[3])
{
  this->SetOrigin(origin[0], origin[1], origin[2]);
}

double vtkThickPlane::EvaluateFunction(double x, double y, double z)
{
  // Positive on the coordinate origin's side of the middle plane. With normal (0, 0, 1), Distance
  // 5 and Thickness 1, z = 2 gives d = 3 and the value 2, z = 8 gives d = -3 and also 2, and z = 4
  // gives d = 1, a point on the face, and 0.
  const double d = this->Distance - (this->Normal[0] * x + this->Normal[1] * y + this->Normal[2] * z);
  if (std::fabs(d) <= this->Thickness)
  {
    ++this->InsideCount;
    return 0.0;
  }
  if (d >= 0.0)
    return d - this->Thickness;
  return std::fabs(d + this->Thickness);
}

double vtkThickPlane::EvaluateFunction(double x[3])
{
  return this->EvaluateFunction(x[0], x[1], x[2]);
}

void vtkThickPlane::EvaluateFunction(vtkDataArray *input, vtkDataArray *output)
{
  this->vtkImplicitFunction::EvaluateFunction(input, output);
}

void vtkThickPlane::EvaluateGradient(double *, double g[3])
{
  for (int i = 0; i < 3; ++i)
    g[i] = this->Normal[i];
}

void vtkThickPlane::PrintSelf(ostream &os, vtkIndent indent)
{
  this->Superclass::PrintSelf(os, indent);
  os << indent << "Normal: (" << this->Normal[0] << ", " << this->Normal[1] << ", " << this->Normal[2] << ")\n";
  os << indent << "Origin: (" << this->Origin[0] << ", " << this->Origin[1] << ", " << this->Origin[2] << ")\n";
  os << indent << "Thickness: " << this->Thickness << "\n";
}
