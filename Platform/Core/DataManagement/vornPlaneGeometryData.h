#ifndef vornPlaneGeometryData_h
#define vornPlaneGeometryData_h

#include "vornBaseData.h"
#include "vornPlaneGeometry.h"

namespace vorn
{
  /** A plane as data of a node: a renderer's current world plane shown in
   *  other views. GetPlaneGeometry gives the plane handed in (shared); the
   *  data's time geometry holds a copy taken when it was set. */
  class PlaneGeometryData : public BaseData
  {
  public:
    vornClassMacro(PlaneGeometryData, BaseData);
    itkFactorylessNewMacro(Self);

    PlaneGeometry *GetPlaneGeometry() const { return m_PlaneGeometry; }
    /** A copy also becomes the geometry of the data's single time step. */
    void SetPlaneGeometry(PlaneGeometry *geometry);

    bool IsInitialized() const override { return m_PlaneGeometry.IsNotNull(); }

  protected:
    PlaneGeometryData();
    ~PlaneGeometryData() override;

  private:
    PlaneGeometry::Pointer m_PlaneGeometry;
  };
} // namespace vorn

#endif
