#ifndef vornPointSet_h
#define vornPointSet_h

#include "vornBaseData.h"

#include <map>
#include <vector>

namespace vorn
{
  /** Points in world coordinates, each under an id, per time step. A fresh
   *  point set has one time step and no points; its geometry's bounds follow
   *  the points of time step 0. */
  class PointSet : public BaseData
  {
  public:
    vornClassMacro(PointSet, BaseData);
    itkFactorylessNewMacro(Self);

    using PointsContainer = std::map<int, Point3D>;

    /** Puts the point under the id (replacing one held there); adds time steps as needed. */
    void InsertPoint(int id, const Point3D &point, unsigned int t = 0);
    /** Number of points of the time step (0 for a time step without points). */
    int GetSize(unsigned int t = 0) const;
    /** Whether the time step holds a point under the id. */
    bool IndexExists(int id, unsigned int t = 0) const;
    /** The point under the id; throws vorn::Exception when there is none. */
    Point3D GetPoint(int id, unsigned int t = 0) const;
    /** False, with `point` untouched, when the time step holds no point under the id. */
    bool GetPointIfExists(int id, Point3D *point, unsigned int t = 0) const;
    bool IsEmpty(unsigned int t = 0) const { return this->GetSize(t) == 0; }
    /** The points of the time step by id (empty for a time step without points). */
    const PointsContainer &GetPoints(unsigned int t = 0) const;

    unsigned int GetPointSetSeriesSize() const { return static_cast<unsigned int>(m_Points.size()); }
    bool IsInitialized() const override { return true; }

  protected:
    PointSet();
    ~PointSet() override;

  private:
    std::vector<PointsContainer> m_Points;
  };
} // namespace vorn

#endif
