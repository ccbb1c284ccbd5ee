/*
 * Describes a stack of slices as one volume geometry and derives the plane of a single slice from
 * it on request. InitializeEvenlySpaced builds the stack from a plane, NewFrom from an existing
 * box. GetPlaneGeometry creates planes when first asked for, keeps them in a mutable cache and
 * refreshes them on each call, so this const method still writes to shared state.
 */
#include "vornSlicedGeometry3D.h"

#include "vornException.h"

#include <cmath>

vorn::SlicedGeometry3D::SlicedGeometry3D() = default;

// The plane cache is left out, so a copy makes its own planes instead of handing out those of the
// original.
vorn::SlicedGeometry3D::SlicedGeometry3D(const SlicedGeometry3D &other) : BaseGeometry(other), m_Slices(other.m_Slices)
{
}

vorn::SlicedGeometry3D::~SlicedGeometry3D() = default;

vorn::PlaneGeometry *vorn::SlicedGeometry3D::GetPlaneGeometry(unsigned int s) const
{
  if (s >= m_Slices)
    return nullptr;
  if (m_Planes.size() != m_Slices)
    m_Planes.resize(m_Slices);
  PlaneGeometry::Pointer &plane = m_Planes[s];
  if (plane.IsNull())
    plane = PlaneGeometry::New();

  // The volume may have changed since the plane was made, so everything is set anew. The origin
  // must follow the transform, which brings the origin of the whole volume with it: for s = 3 it
  // becomes the world position of index (0, 0, 3).
  plane->SetIndexToWorldTransform(this->GetIndexToWorldTransform());
  Point3D sliceIndex;
  sliceIndex.Fill(0.0);
  sliceIndex[2] = s;
  Point3D sliceOrigin;
  this->IndexToWorld(sliceIndex, sliceOrigin);
  plane->SetOrigin(sliceOrigin);
  BoundsArrayType bounds = this->GetBounds();
  bounds[4] = 0.0;
  bounds[5] = 1.0;
  plane->SetBounds(bounds);
  plane->SetImageGeometry(this->GetImageGeometry());
  return plane;
}

void vorn::SlicedGeometry3D::InitializeEvenlySpaced(const PlaneGeometry *plane, unsigned int slices)
{
  // Both checks come before the first change, so a throw leaves the geometry as it was.
  if (plane == nullptr)
    vornThrow() << "Cannot initialise a sliced geometry from a null plane geometry.";
  if (slices == 0)
    vornThrow() << "Cannot initialise a sliced geometry with zero slices.";
  this->SetIndexToWorldTransform(plane->GetIndexToWorldTransform());
  BoundsArrayType bounds = plane->GetBounds();
  bounds[4] = 0.0;
  bounds[5] = slices;
  this->SetBounds(bounds);
  this->SetImageGeometry(plane->GetImageGeometry());
  if (m_Slices != slices)
  {
    m_Slices = slices;
    this->Modified();
  }
}

vorn::SlicedGeometry3D::Pointer vorn::SlicedGeometry3D::NewFrom(const BaseGeometry *geometry)
{
  Pointer sliced = New();
  if (geometry == nullptr)
    return sliced;
  sliced->SetIndexToWorldTransform(geometry->GetIndexToWorldTransform());
  sliced->SetBounds(geometry->GetBounds());
  sliced->SetImageGeometry(geometry->GetImageGeometry());
  // A z extent of 2.9999 gives 3 slices; 0.4 rounds to 0 and is raised to 1. The bounds copied
  // above keep the unrounded extent.
  const double slices = std::round(geometry->GetExtent(2));
  sliced->m_Slices = slices >= 1.0 ? static_cast<unsigned int>(slices) : 1u;
  return sliced;
}

void vorn::SlicedGeometry3D::PrintSelf(std::ostream &os, itk::Indent indent) const
{
  Superclass::PrintSelf(os, indent);
  os << indent << "Slices: " << m_Slices << std::endl;
}
