/*
 * Builds fiber polylines by carrying random unit-disk samples through a chain of ellipses. All
 * chains are checked first; then each chain is reduced to plain geometry, gets a fresh set of
 * samples, and every sample becomes one line with one point per ellipse. Between ellipses the
 * sample is turned by the change of the twist reference, and only the ellipse's own axes and radii
 * turn it into a plane position and then a world point. The samples are shared state that the line
 * loop changes in place, so they must be drawn again before the next chain.
 */
#ifndef itkFibersFromPlanarFiguresFilter_hxx
#define itkFibersFromPlanarFiguresFilter_hxx

#include "itkFibersFromPlanarFiguresFilter.h"

#include "vornLog.h"

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyLine.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace itk
{
  namespace FibersFromPlanarFiguresDetail
  {
    // Vectors shorter than this count as having no direction and are left unnormalised.
    constexpr double Epsilon = std::numeric_limits<double>::epsilon();

    /** acos of a value that rounding may have pushed just past [-1, 1]. */
    inline double ClampedAcos(double x) { return std::acos(std::max(-1.0, std::min(1.0, x))); }

    // Turns s counter-clockwise by the angle whose cosine is c and sine is sn: (1, 0) with c = 0,
    // sn = 1 becomes (0, 1).
    inline vnl_vector_fixed<double, 2> Rotated(const vnl_vector_fixed<double, 2> &s, double c, double sn)
    {
      return vnl_vector_fixed<double, 2>(c * s[0] - sn * s[1], sn * s[0] + c * s[1]);
    }

    /** What the filter reads of one fiducial. */
    struct Fiducial
    {
      vorn::Point2D centre;
      double r1 = 0;
      double r2 = 0;
      vnl_vector_fixed<double, 2> axis;  // first axis direction
      vnl_vector_fixed<double, 2> twist; // twist reference direction
      // Borrowed from the ellipse, so the ellipse must outlive this object.
      const vorn::PlaneGeometry *plane = nullptr;
      vorn::Point3D worldCentre;
      vnl_vector_fixed<double, 3> normal;

      // Expects an ellipse that passed CheckFiducials, since it reads control point 3 and
      // dereferences the plane without testing either.
      explicit Fiducial(const vorn::PlanarEllipse *ellipse)
      {
        const vorn::Point2D c0 = ellipse->GetControlPoint(0);
        const vorn::Point2D c1 = ellipse->GetControlPoint(1);
        const vorn::Point2D c2 = ellipse->GetControlPoint(2);
        const vorn::Point2D c3 = ellipse->GetControlPoint(3);
        centre = c0;
        r1 = c1.EuclideanDistanceTo(c0);
        r2 = c2.EuclideanDistanceTo(c0);
        axis = vnl_vector_fixed<double, 2>(c1[0] - c0[0], c1[1] - c0[1]);
        if (axis.magnitude() >= Epsilon)
          axis.normalize();
        twist = vnl_vector_fixed<double, 2>(c3[0] - c0[0], c3[1] - c0[1]);
        if (twist.magnitude() >= Epsilon)
          twist.normalize();
        plane = ellipse->GetPlaneGeometry();
        worldCentre = ellipse->GetWorldControlPoint(0);
        normal = plane->GetNormalVnl();
      }

      /** The world point of a unit-disk sample: along the first axis scaled by
       *  r1, across it by r2. */
      vorn::Point3D Place(const vnl_vector_fixed<double, 2> &p) const
      {
        // The acos covers only 0 to pi, so the sign of axis[1] picks the half turn. alpha ends up
        // as the negative of the axis angle: u and v are the sample's parts along and across the
        // axis, and the lines for q turn them back. For axis (0, 1), r1 = 2, r2 = 1 and p = (0,
        // 1), alpha is 3 pi / 2, u = 2, v = 0, and q lies 2 above the centre.
        double alpha = ClampedAcos(axis[0]);
        if (axis[1] > 0)
          alpha = 6.283185307179586 - alpha;
        const double ca = std::cos(alpha);
        const double sa = std::sin(alpha);
        const double u = (p[0] * ca - p[1] * sa) * r1;
        const double v = (p[0] * sa + p[1] * ca) * r2;
        vorn::Point2D q;
        q[0] = centre[0] + u * ca + v * sa;
        q[1] = centre[1] - u * sa + v * ca;
        vorn::Point3D world;
        plane->Map(q, world);
        return world;
      }
    };
  } // namespace FibersFromPlanarFiguresDetail

  inline void FibersFromPlanarFiguresFilter::CheckFiducials() const
  {
    const auto &chains = m_Parameters.m_Fiducials;
    for (std::size_t i = 0; i < chains.size(); ++i)
    {
      if (chains[i].size() < 2)
        itkExceptionMacro("At least 2 fiducials needed per fiber bundle!");
      for (std::size_t k = 0; k < chains[i].size(); ++k)
      {
        const vorn::PlanarEllipse *fiducial = chains[i][k];
        // The order matters: the null test has to come before the calls through the pointer.
        if (!fiducial || !fiducial->GetPlaneGeometry() || fiducial->GetNumberOfControlPoints() < 4)
          itkExceptionMacro("Fiducial " << k << " of fiber bundle " << i
                                        << " is not placed (it needs a plane and four control points).");
      }
    }
  }

  inline void FibersFromPlanarFiguresFilter::GenerateDiskSamples()
  {
    auto generator = Statistics::MersenneTwisterRandomVariateGenerator::New();
    if (m_Seed < 0)
      generator->SetSeed();
    else
      generator->SetSeed(static_cast<Statistics::MersenneTwisterRandomVariateGenerator::IntegerType>(m_Seed));

    const bool gaussian = m_Parameters.m_Distribution == vorn::FiberGenerationParameters::DistributionGaussian;
    const unsigned long long maxDraws = MaxSampleDraws(m_Parameters.m_Density);
    unsigned long long draws = 0;
    m_DiskSamples.clear();
    m_DiskSamples.reserve(m_Parameters.m_Density);
    while (m_DiskSamples.size() < m_Parameters.m_Density)
    {
      // Draws are counted only in the Gaussian case, as the && skips the increment otherwise. A
      // density of 100 allows 1,100,000 pairs. Uniform pairs need no limit, because about pi / 4
      // of them, or 79 percent, fall inside the disk.
      if (gaussian && ++draws > maxDraws)
        itkExceptionMacro("The Gaussian fiber distribution of variance " << m_Parameters.m_Variance
                                                                         << " puts almost no start point inside the "
                                                                            "unit disk: gave up after "
                                                                         << maxDraws << " draws.");
      double x;
      double y;
      if (gaussian)
      {
        x = generator->GetNormalVariate(0, m_Parameters.m_Variance);
        y = generator->GetNormalVariate(0, m_Parameters.m_Variance);
      }
      else
      {
        x = generator->GetUniformVariate(-1, 1);
        y = generator->GetUniformVariate(-1, 1);
      }
      // Rejecting pairs outside the circle, rather than pulling them in, keeps uniform samples
      // evenly spread over the disk's area.
      if (std::sqrt(x * x + y * y) <= 1)
        m_DiskSamples.emplace_back(x, y);
    }
  }

  inline void FibersFromPlanarFiguresFilter::GenerateData()
  {
    using namespace FibersFromPlanarFiguresDetail;
    this->CheckFiducials();

    // Collected locally and appended at the end, so an exception in a later chain leaves the
    // output list as it was.
    FiberBundleList bundles;
    for (std::size_t i = 0; i < m_Parameters.m_Fiducials.size(); ++i)
    {
      std::vector<Fiducial> chain;
      for (const auto &ellipse : m_Parameters.m_Fiducials[i])
        chain.emplace_back(ellipse);
      const std::size_t n = chain.size();

      std::vector<unsigned int> flips;
      if (i < m_Parameters.m_FlipList.size())
        flips = m_Parameters.m_FlipList[i];
      // Missing flip entries count as 0 and surplus ones are cut off. Entry 0 has no effect, since
      // the loop that reads the flips starts at the second fiducial.
      flips.resize(n, 0);

      this->GenerateDiskSamples();

      auto points = vtkSmartPointer<vtkPoints>::New();
      auto lines = vtkSmartPointer<vtkCellArray>::New();
      for (unsigned int j = 0; j < m_Parameters.m_Density; ++j)
      {
        auto line = vtkSmartPointer<vtkPolyLine>::New();
        // A reference, not a copy: the rotations below add up in the sample from fiducial to
        // fiducial.
        DiskSample &sample = m_DiskSamples[j];

        // First fiducial: the sample turned to the angle of its twist reference.
        const Fiducial &first = chain[0];
        // The sine of an acos is never negative, so the sign comes from the second component. A
        // twist of (0, -1) gives sine -1 and turns the sample (1, 0) to (0, -1).
        double sine = std::sin(ClampedAcos(first.twist[0]));
        if (first.twist[1] < 0)
          sine = -sine;
        sample = Rotated(sample, first.twist[0], sine);
        // Only the placed point is scaled; the sample keeps its length, so the fiber meets inner
        // ellipses at their true size.
        const vorn::Point3D start = first.Place(1.5 * sample);
        line->GetPointIds()->InsertNextId(points->InsertNextPoint(start[0], start[1], start[2]));
        VORN_INFO << first.worldCentre.EuclideanDistanceTo(start);

        for (std::size_t k = 1; k < n; ++k)
        {
          const Fiducial &previous = chain[k - 1];
          const Fiducial &current = chain[k];
          const auto &t0 = previous.twist;
          const auto &t1 = current.twist;
          // The acos gives the size of the turn between the two twist directions and the cross
          // product its sign. From (1, 0) to (0, -1) the cross product is -1, so gamma is -pi / 2,
          // a clockwise turn. The difference is enough because the sample already holds the turns
          // before it.
          double gamma = ClampedAcos(dot_product(t0, t1));
          if (t0[0] * t1[1] - t0[1] * t1[0] < 0)
            gamma = -gamma;
          sample = Rotated(sample, std::cos(gamma), std::sin(gamma));

          // Mirroring below acts on this copy, so a flip at one fiducial does not carry over to
          // the next.
          DiskSample p = k + 1 == n ? DiskSample(1.5 * sample) : sample;
          // A fiducial facing back towards the previous one mirrors the pattern.
          const vorn::Point3D projected = current.plane->ProjectPointOntoPlane(previous.worldCentre);
          vnl_vector_fixed<double, 3> w(previous.worldCentre[0] - projected[0],
                                        previous.worldCentre[1] - projected[1],
                                        previous.worldCentre[2] - projected[2]);
          if (w.magnitude() >= Epsilon)
            w.normalize();
          // w points from the current plane to the previous centre. With the previous centre at
          // the origin and normal (0, 0, 1), and the current plane at z = 10 with normal (0, 0,
          // -1), w is (0, 0, -1): the products are 1 and -1, so the pattern is mirrored. The small
          // tolerance lets perpendicular planes count too.
          if (dot_product(w, current.normal) > 0 && dot_product(previous.normal, current.normal) <= 1e-5)
            p[0] = -p[0];
          // A requested flip comes on top of the automatic one, so when both apply they cancel
          // out.
          if (flips[k] != 0)
            p[0] = -p[0];

          const vorn::Point3D world = current.Place(p);
          line->GetPointIds()->InsertNextId(points->InsertNextPoint(world[0], world[1], world[2]));
        }
        // The cell holds only point ids, which index the point list shared by all lines of this
        // chain.
        lines->InsertNextCell(line);
      }

      auto polyData = vtkSmartPointer<vtkPolyData>::New();
      polyData->SetPoints(points);
      polyData->SetLines(lines);
      auto bundle = vorn::FiberBundle::New(polyData);
      bundle->ResampleSpline(static_cast<float>(m_Parameters.m_Sampling), m_Parameters.m_Tension,
                             m_Parameters.m_Continuity, m_Parameters.m_Bias);
      bundles.push_back(bundle);
    }
    m_FiberBundles.insert(m_FiberBundles.end(), bundles.begin(), bundles.end());
  }
} // namespace itk

#endif
