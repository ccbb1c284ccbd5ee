#ifndef vornFiberPolyDataAccess_h
#define vornFiberPolyDataAccess_h

// Reading and writing the fibers of a bundle's poly data, shared by the
// bundle's source files. Fibers are the line cells, read through the line
// cell array (never through the poly data's cell map, which refuses the
// one-point lines that a bundle keeps).

#include "vornFiberBundleSummary.h"

#include <itkPoint.h>
#include <vtkCellArray.h>
#include <vtkFloatArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <boost/timer/progress_display.hpp>

#include <array>
#include <cmath>
#include <vector>

namespace vorn
{
  namespace fibers
  {
    using Vec3 = std::array<double, 3>;
    using Polyline = std::vector<Vec3>;

    inline Vec3 Difference(const double *a, const double *b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

    inline double Norm(const Vec3 &v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

    inline double Distance(const Vec3 &a, const Vec3 &b) { return Norm(Difference(a.data(), b.data())); }

    inline double Dot(const Vec3 &a, const Vec3 &b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

    /** A computed colour component as a byte: clamped to [0, 255] (NaN to 0),
     *  then truncated toward zero, so that in-range values keep their integer
     *  part and nothing wraps around. */
    inline unsigned char ToColorByte(double value)
    {
      if (!(value > 0))
        return 0;
      if (value >= 255)
        return 255;
      return static_cast<unsigned char>(value);
    }

    /** The unit vector; a zero vector stays zero. */
    inline Vec3 Normalized(const Vec3 &v)
    {
      const double length = Norm(v);
      if (length == 0)
        return v;
      return {v[0] / length, v[1] / length, v[2] / length};
    }

    inline vtkIdType PointCount(vtkPolyData *polyData)
    {
      return polyData && polyData->GetPoints() ? polyData->GetNumberOfPoints() : 0;
    }

    /** The number of fibers of a poly data: its line cells. */
    inline vtkIdType FiberCount(vtkPolyData *polyData)
    {
      vtkCellArray *lines = polyData ? polyData->GetLines() : nullptr;
      return lines ? lines->GetNumberOfCells() : 0;
    }

    /** The point ids of fiber `fiber` (below FiberCount), valid until the next call. */
    inline void FiberIds(vtkPolyData *polyData, vtkIdType fiber, vtkIdType &count, const vtkIdType *&ids)
    {
      polyData->GetLines()->GetCellAtId(fiber, count, ids);
    }

    /** Whether every point id of a cell names a point of the set. */
    inline bool IdsValid(vtkIdType count, const vtkIdType *ids, vtkIdType numberOfPoints)
    {
      for (vtkIdType j = 0; j < count; ++j)
        if (ids[j] < 0 || ids[j] >= numberOfPoints)
          return false;
      return true;
    }

    /** Reads points of a poly data by id, single-precision points (as the
     *  readers make them) in place rather than through the point set's
     *  virtual accessors: the same values, for loops over millions of points. */
    class PointReader
    {
    public:
      explicit PointReader(vtkPolyData *polyData) : m_PolyData(polyData)
      {
        vtkPoints *points = polyData ? polyData->GetPoints() : nullptr;
        auto *floats = points ? vtkFloatArray::SafeDownCast(points->GetData()) : nullptr;
        if (floats && floats->GetNumberOfComponents() == 3)
          m_Coordinates = floats->GetPointer(0);
      }

      void Get(vtkIdType id, double point[3]) const
      {
        if (!m_Coordinates)
        {
          m_PolyData->GetPoint(id, point);
          return;
        }
        const float *c = m_Coordinates + 3 * id;
        point[0] = c[0];
        point[1] = c[1];
        point[2] = c[2];
      }

    private:
      vtkPolyData *m_PolyData;
      const float *m_Coordinates = nullptr;
    };

    /** The points of fiber `cell` of the poly data, or false (nothing read) when
     *  there is no such fiber or it names a point that the point set does not hold. */
    inline bool CellPoints(vtkPolyData *polyData, vtkIdType cell, Polyline &points, const vtkIdType **ids = nullptr)
    {
      if (cell < 0 || cell >= FiberCount(polyData))
        return false;
      vtkIdType count = 0;
      const vtkIdType *cellIds = nullptr;
      FiberIds(polyData, cell, count, cellIds);
      if (!IdsValid(count, cellIds, PointCount(polyData)))
        return false;
      points.resize(count);
      for (vtkIdType j = 0; j < count; ++j)
        polyData->GetPoint(cellIds[j], points[j].data());
      if (ids)
        *ids = cellIds;
      return true;
    }

    /** The points of fiber `cell`; a fiber that cannot be read has none. */
    inline Polyline ReadFiber(vtkPolyData *polyData, vtkIdType cell)
    {
      Polyline points;
      if (!CellPoints(polyData, cell, points))
        points.clear();
      return points;
    }

    /** The length of a polyline as the bundle keeps it (PolylineLength). */
    inline float FiberLength(const Polyline &points)
    {
      return PolylineLength(points.size(), [&points](std::size_t j) -> const Vec3 & { return points[j]; });
    }

    /** Runs work(i, points of fiber i) for fibers 0 to count - 1 on the OpenMP
     *  team (static schedule), with a progress bar advanced once per fiber. The
     *  progress step and the reading of the fiber (VTK's cell access is not
     *  thread-safe) share the one critical section; work must write only what
     *  belongs to fiber i. */
    template <typename TWork>
    void ForEachFiberInParallel(vtkPolyData *polyData, long count, TWork work)
    {
      boost::timer::progress_display progress(static_cast<unsigned long>(count));
#pragma omp parallel for schedule(static)
      for (long i = 0; i < count; ++i)
      {
        Polyline vertices;
#pragma omp critical
        {
          ++progress;
          vertices = ReadFiber(polyData, i);
        }
        work(i, vertices);
      }
    }

    /** A new point set and line array that fibers are appended to. */
    struct FiberBuilder
    {
      vtkSmartPointer<vtkPoints> points = vtkSmartPointer<vtkPoints>::New();
      vtkSmartPointer<vtkCellArray> lines = vtkSmartPointer<vtkCellArray>::New();

      /** Appends the points (in single precision, the point set's type) as one new line. */
      void Append(const Polyline &fiber)
      {
        lines->InsertNextCell(static_cast<vtkIdType>(fiber.size()));
        for (const Vec3 &p : fiber)
          lines->InsertCellPoint(points->InsertNextPoint(p.data()));
      }

      vtkIdType NumberOfFibers() const { return lines->GetNumberOfCells(); }

      vtkSmartPointer<vtkPolyData> PolyData() const
      {
        auto polyData = vtkSmartPointer<vtkPolyData>::New();
        polyData->SetPoints(points);
        polyData->SetLines(lines);
        return polyData;
      }
    };
  } // namespace fibers

  /** A fiber point in single precision, as the filters map points to voxels. */
  inline itk::Point<float, 3> FiberPointAsFloat(const fibers::PointReader &points, vtkIdType id)
  {
    double world[3];
    points.Get(id, world);
    itk::Point<float, 3> p;
    for (unsigned int d = 0; d < 3; ++d)
      p[d] = static_cast<float>(world[d]);
    return p;
  }

  inline itk::Point<float, 3> FiberPointAsFloat(vtkPolyData *fibers, vtkIdType id)
  {
    return FiberPointAsFloat(fibers::PointReader(fibers), id);
  }
} // namespace vorn

#endif
