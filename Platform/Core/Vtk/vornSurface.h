#ifndef vornSurface_h
#define vornSurface_h

#include "vornBaseData.h"

#include <vtkSmartPointer.h>

#include <vector>

class vtkPolyData;

namespace vorn
{
  /** A surface: one VTK poly data per time step, in the coordinates of the
   *  time step's geometry (identity matrix; its origin moves the surface in
   *  the world). Setting a poly data sets that geometry's bounds to the poly
   *  data's bounds and keeps its origin, so a sphere built around (0, 0, 0)
   *  with its centre as origin covers the sphere's box around the centre
   *  (BaseGeometry::IsInside). A fresh surface has one time step and no poly
   *  data. */
  class Surface : public BaseData
  {
  public:
    vornClassMacro(Surface, BaseData);
    itkFactorylessNewMacro(Self);

    /** Shares the poly data (null removes it); adds time steps as needed. */
    void SetVtkPolyData(vtkPolyData *polyData, unsigned int timeStep = 0);
    /** The poly data of the time step, or null. */
    vtkPolyData *GetVtkPolyData(unsigned int timeStep = 0) const;

    /** Sets each time step's geometry bounds to its poly data's bounds again,
     *  after the points of a poly data were changed in place. */
    void CalculateBoundingBox();

    /** Whether some time step holds a poly data. */
    bool IsInitialized() const override;

  protected:
    Surface();
    ~Surface() override;

  private:
    std::vector<vtkSmartPointer<vtkPolyData>> m_PolyDatas;
  };
} // namespace vorn

#endif
