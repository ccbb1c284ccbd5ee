// The VTK side of the data node: its data's index-to-world transform as a VTK
// transform. Kept out of the core library so that programs that never ask for
// it do not load VTK.
#include "vornDataNode.h"

#include "vornBaseGeometry.h"

#include <vtkTransform.h>

vtkLinearTransform *vorn::DataNode::GetVtkTransform(int t) const
{
  if (m_Data.IsNull() || t < 0)
    return nullptr;
  BaseGeometry *geometry = m_Data->GetGeometry(static_cast<unsigned int>(t));
  return geometry != nullptr ? geometry->GetVtkTransform() : nullptr;
}
