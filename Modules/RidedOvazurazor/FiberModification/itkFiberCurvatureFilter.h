#ifndef itkFiberCurvatureFilter_h
#define itkFiberCurvatureFilter_h

#include "vornFiberBundle.h"
#include "vornFiberPolyDataAccess.h"
#include "vornLog.h"

#include <itkProcessObject.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace itk
{
  /** Removes the strongly bent parts of a tractogram. The deviation of a point
   *  is the mean angle (degrees) between the directions of the segments within
   *  half the distance before and after it and their mean direction. Points
   *  below the angular threshold are kept; at a point at or over it the fiber
   *  is cut (the point dropped), or in remove mode dropped whole.
   *
   *  The output is a new bundle with weight 1 per fiber, orientation colours
   *  and the input's TrackVis header; its fibers come in input order. Every
   *  Update() recomputes it. */
  class FiberCurvatureFilter : public ProcessObject
  {
  public:
    using Self = FiberCurvatureFilter;
    using Superclass = ProcessObject;
    using Pointer = SmartPointer<Self>;
    using ConstPointer = SmartPointer<const Self>;
    using FiberBundlePointer = vorn::FiberBundle::Pointer;

    itkFactorylessNewMacro(Self);
    itkTypeMacro(FiberCurvatureFilter, ProcessObject);

    itkSetMacro(Distance, double);
    itkSetMacro(AngularDeviation, double);
    itkSetMacro(RemoveFibers, bool);
    itkSetMacro(UseLocalDirection, bool);
    itkSetMacro(InputFiberBundle, FiberBundlePointer);
    itkGetMacro(OutputFiberBundle, FiberBundlePointer);

    /** Runs the filter now; the pipeline is not consulted. */
    void Update() override { this->GenerateData(); }

  protected:
    FiberCurvatureFilter() = default;
    ~FiberCurvatureFilter() override = default;

    void GenerateData() override
    {
      using namespace vorn::fibers;
      if (m_InputFiberBundle.IsNull())
        itkExceptionMacro("No input fiber bundle set.");

      vtkSmartPointer<vtkPolyData> input = m_InputFiberBundle->GetFiberPolyData();
      const long count = static_cast<long>(FiberCount(input));
      VORN_INFO << "Applying curvature threshold";

      // The pieces of each fiber in its own slot, so that the output keeps the
      // input order whatever the threads do, and a dropped fiber leaves nothing behind.
      // (Not named "slots": Qt code that includes this header defines that word away.)
      std::vector<std::vector<Polyline>> fiberPieces(count);
      ForEachFiberInParallel(input, count, [&](long i, const Polyline &points) { fiberPieces[i] = this->Pieces(points); });

      FiberBuilder result;
      for (const auto &pieces : fiberPieces)
        for (const Polyline &piece : pieces)
          result.Append(piece);
      m_OutputFiberBundle = vorn::FiberBundle::New(result.PolyData());
      m_OutputFiberBundle->SetTrackVisHeader(m_InputFiberBundle->GetTrackVisHeader());
    }

  private:
    /** The pieces of one fiber that survive; none when it is dropped. */
    std::vector<vorn::fibers::Polyline> Pieces(const vorn::fibers::Polyline &p) const
    {
      using namespace vorn::fibers;
      std::vector<Polyline> pieces;
      Polyline piece;
      const long n = static_cast<long>(p.size());
      const double half = m_Distance / 2;
      std::vector<Vec3> window;
      for (long j = 0; j < n; ++j)
      {
        window.clear();
        Vec3 reference{0, 0, 0};
        auto add = [&](const Vec3 &segment, bool first) {
          const Vec3 unit = Normalized(segment);
          window.push_back(unit);
          if (first || !m_UseLocalDirection)
            for (int c = 0; c < 3; ++c)
              reference[c] += unit[c];
        };
        if (half > 0)
        {
          // Backward: the segment p0 -> p1 is never taken.
          double length = 0;
          for (long c = j; c > 1 && length < half; --c)
          {
            const Vec3 segment = Difference(p[c].data(), p[c - 1].data());
            length += Norm(segment);
            add(segment, c == j);
          }
          length = 0;
          for (long c = j; c < n - 1 && length < half; ++c)
          {
            const Vec3 segment = Difference(p[c + 1].data(), p[c].data());
            length += Norm(segment);
            add(segment, c == j);
          }
        }
        reference = Normalized(reference);
        double deviation = 0;
        if (!window.empty())
        {
          for (const Vec3 &unit : window)
            deviation += std::acos(std::clamp(Dot(reference, unit), -1.0, 1.0)) * 180.0 / 3.141592653589793;
          deviation /= static_cast<double>(window.size());
        }

        if (deviation < m_AngularDeviation)
        {
          piece.push_back(p[j]);
          continue;
        }
        if (m_RemoveFibers)
          return {};
        if (!piece.empty())
          pieces.push_back(piece);
        piece.clear();
      }
      if (!piece.empty())
        pieces.push_back(piece);
      return pieces;
    }

    FiberBundlePointer m_InputFiberBundle;
    FiberBundlePointer m_OutputFiberBundle;
    double m_AngularDeviation = 30;
    double m_Distance = 10;
    bool m_RemoveFibers = false;
    bool m_UseLocalDirection = false;
  };
} // namespace itk

#endif
