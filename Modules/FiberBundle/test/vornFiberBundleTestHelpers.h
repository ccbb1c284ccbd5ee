#ifndef vornFiberBundleTestHelpers_h
#define vornFiberBundleTestHelpers_h

#include "vornFiberBundle.h"
#include "vornTestCapturingLogBackend.h"

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace vorn
{
  namespace testing
  {
    using Point = std::array<double, 3>;
    using Fiber = std::vector<Point>;

    /** Poly data with one polyline per fiber, points numbered fiber by fiber. */
    inline vtkSmartPointer<vtkPolyData> MakePolyData(const std::vector<Fiber> &fibers)
    {
      auto points = vtkSmartPointer<vtkPoints>::New();
      auto lines = vtkSmartPointer<vtkCellArray>::New();
      for (const Fiber &fiber : fibers)
      {
        lines->InsertNextCell(static_cast<int>(fiber.size()));
        for (const Point &p : fiber)
          lines->InsertCellPoint(points->InsertNextPoint(p.data()));
      }
      auto polyData = vtkSmartPointer<vtkPolyData>::New();
      polyData->SetPoints(points);
      polyData->SetLines(lines);
      return polyData;
    }

    /** A bundle of the fibers, with the given weights for its first fibers. */
    inline FiberBundle::Pointer MakeBundle(const std::vector<Fiber> &fibers, const std::vector<float> &weights = {})
    {
      auto bundle = FiberBundle::New(MakePolyData(fibers));
      for (std::size_t k = 0; k < weights.size(); ++k)
        bundle->SetFiberWeight(static_cast<unsigned int>(k), weights[k]);
      return bundle;
    }

    /** The fibers of a bundle, line by line. */
    inline std::vector<Fiber> FibersOf(const FiberBundle *bundle)
    {
      std::vector<Fiber> fibers;
      vtkPolyData *polyData = bundle->GetFiberPolyData();
      vtkCellArray *lines = polyData->GetLines();
      for (vtkIdType i = 0; i < lines->GetNumberOfCells(); ++i)
      {
        vtkIdType count = 0;
        const vtkIdType *ids = nullptr;
        lines->GetCellAtId(i, count, ids);
        Fiber fiber;
        for (vtkIdType j = 0; j < count; ++j)
        {
          Point p;
          polyData->GetPoint(ids[j], p.data());
          fiber.push_back(p);
        }
        fibers.push_back(fiber);
      }
      return fibers;
    }

    /** The records of a level whose text contains the given part. */
    inline std::size_t CountRecords(const CapturingLogBackend &log, LogLevel level, const std::string &part = "")
    {
      const auto records = log.Records();
      return std::count_if(records.begin(), records.end(), [&](const LogMessage &m) {
        return m.level == level && m.message.find(part) != std::string::npos;
      });
    }
  } // namespace testing
} // namespace vorn

#endif
