#ifndef vornPointSet_h
#define vornPointSet_h

#include "vornBaseData.h"
#include "vornNumericTypes.h"

#include <map>
#include <vector>

namespace vorn
{
  /** Points in world coordinates, each under an id, per time step. The
   *  geometry of a time step bounds its points (a point set without points
   *  keeps empty bounds at the origin). A fresh point set has one empty time
   *  step. */
  class PointSet : public BaseData
  {
  public:
    vornClassMacro(PointSet, BaseData);
    itkFactorylessNewMacro(Self);

    using PointIdentifier = unsigned int;
    using PointsContainer = std::map<PointIdentifier, Point3D>;

    /** Sets the point of that id (replacing one there); adds time steps as needed. */
    void InsertPoint(PointIdentifier id, const Point3D &point, unsigned int timeStep = 0);
    /** False, with `point` untouched, when the time step has no point of that id. */
    bool GetPointIfExists(PointIdentifier id, Point3D *point, unsigned int timeStep = 0) const;
    /** Whether the time step holds a point of that id. */
    bool IndexExists(PointIdentifier id, unsigned int timeStep = 0) const;
    /** The point of that id; throws vorn::Exception when the time step has none. */
    Point3D GetPoint(PointIdentifier id, unsigned int timeStep = 0) const;
    /** The number of points of the time step (0 for a time step it does not have). */
    int GetSize(unsigned int timeStep = 0) const;
    bool IsEmpty(unsigned int timeStep = 0) const { return this->GetSize(timeStep) == 0; }
    /** The points of the time step by id (empty for a time step it does not have). */
    const PointsContainer &GetPoints(unsigned int timeStep = 0) const;

    /** The number of time steps that hold a point list. */
    unsigned int GetPointSetSeriesSize() const { return static_cast<unsigned int>(m_Points.size()); }
    /** Whether some time step holds a point. */
    bool IsInitialized() const override;

  protected:
    PointSet();
    ~PointSet() override;

  private:
    void UpdateBounds(unsigned int timeStep);

    std::vector<PointsContainer> m_Points;
  };
} // namespace vorn

#endif
