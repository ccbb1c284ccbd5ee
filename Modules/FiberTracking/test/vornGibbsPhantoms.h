#ifndef vornGibbsPhantoms_h
#define vornGibbsPhantoms_h

// The tube phantoms of the tracking tests as inputs of global tractography,
// and the measures of how well its fibers follow them.

#include "itkGibbsTrackingFilter.h"
#include "vornTrackingPhantoms.h"

#include <itkEuler3DTransform.h>
#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vorn
{
  namespace testing
  {
    using GibbsFilter = itk::GibbsTrackingFilter<OdfImage>;

    /** The phantom's grid turned by a direction matrix (world = origin + R spacing index). */
    struct OrientedPhantom
    {
      Phantom phantom;
      vnl_matrix_fixed<double, 3, 3> rotation;

      explicit OrientedPhantom(const Phantom &p) : phantom(p) { rotation.set_identity(); }

      Vec3 World(const itk::Index<3> &i) const
      {
        const Vec3 local(phantom.spacing * i[0], phantom.spacing * i[1], phantom.spacing * i[2]);
        return Vec3(phantom.origin[0], phantom.origin[1], phantom.origin[2]) + rotation * local;
      }
      /** The tube frame point of a world point (tubes are defined on the unturned grid at origin 0). */
      Vec3 TubePoint(const Vec3 &world) const
      {
        return rotation.transpose() * (world - Vec3(phantom.origin[0], phantom.origin[1], phantom.origin[2]));
      }
      template <typename TImage>
      typename TImage::Pointer Image() const
      {
        auto image = MakeImage<TImage>(phantom);
        typename TImage::DirectionType direction;
        for (int r = 0; r < 3; ++r)
          for (int c = 0; c < 3; ++c)
            direction(r, c) = rotation(r, c);
        image->SetDirection(direction);
        return image;
      }
      void ForEach(const std::function<void(const itk::Index<3> &, const Vec3 &tubePoint)> &f) const
      {
        itk::Index<3> i;
        for (i[2] = 0; i[2] < phantom.size[2]; ++i[2])
          for (i[1] = 0; i[1] < phantom.size[1]; ++i[1])
            for (i[0] = 0; i[0] < phantom.size[0]; ++i[0])
              f(i, Vec3(phantom.spacing * i[0], phantom.spacing * i[1], phantom.spacing * i[2]));
      }
    };

    /** ODFs sum_b exp(k((u.t_b)^2 - 1)) over the tubes holding the voxel,
     *  with t_b the tube tangent turned into world directions. */
    inline OdfImage::Pointer MakeGibbsOdf(const OrientedPhantom &o, double k = 10)
    {
      auto image = o.Image<OdfImage>();
      const auto &directions = vorn::TrackingOdfDirections();
      o.ForEach([&](const itk::Index<3> &i, const Vec3 &p) {
        itk::Vector<float, 252> odf(0.0f);
        for (const Tube &tube : o.phantom.tubes)
          if (tube.inside(p))
          {
            const Vec3 t = o.rotation * tube.tangent(p);
            for (unsigned int d = 0; d < 252; ++d)
            {
              const double c = directions[d][0] * t[0] + directions[d][1] * t[1] + directions[d][2] * t[2];
              odf[d] += static_cast<float>(std::exp(k * (c * c - 1)));
            }
          }
        image->SetPixel(i, odf);
      });
      return image;
    }

    inline FloatImage::Pointer MakeGibbsMask(const OrientedPhantom &o)
    {
      auto image = o.Image<FloatImage>();
      o.ForEach([&](const itk::Index<3> &i, const Vec3 &p) {
        for (const Tube &tube : o.phantom.tubes)
          if (tube.inside(p))
            image->SetPixel(i, 1);
      });
      return image;
    }

    struct GibbsQuality
    {
      std::size_t fibers = 0;
      std::size_t segments = 0;
      double aligned = 0;          // share of segments within 25 degrees of a tube direction at their voxel
      bool allInside = true;       // every point in a mask voxel
      std::vector<double> coverage; // per tube: share of its voxels in the fibers' envelope
    };

    inline GibbsQuality Measure(const OrientedPhantom &o, FloatImage *mask, vtkPolyData *fibers)
    {
      GibbsQuality q;
      q.coverage.assign(o.phantom.tubes.size(), 0);
      auto envelope = o.Image<FloatImage>();
      auto voxelOf = [&](const Vec3 &world, itk::Index<3> &index) {
        itk::Point<double, 3> p;
        for (int d = 0; d < 3; ++d)
          p[d] = world[d];
        return mask->TransformPhysicalPointToIndex(p, index);
      };
      std::size_t aligned = 0;
      vtkCellArray *lines = fibers->GetLines();
      q.fibers = static_cast<std::size_t>(fibers->GetNumberOfLines());
      lines->InitTraversal();
      vtkIdType count = 0;
      const vtkIdType *ids = nullptr;
      while (lines->GetNextCell(count, ids))
      {
        for (vtkIdType k = 0; k < count; ++k)
        {
          double x[3];
          fibers->GetPoint(ids[k], x);
          itk::Index<3> index;
          if (!voxelOf(Vec3(x), index) || mask->GetPixel(index) <= 0.5f)
            q.allInside = false;
          if (k == 0)
            continue;
          double y[3];
          fibers->GetPoint(ids[k - 1], y);
          const Vec3 a(y), b(x);
          Vec3 s = b - a;
          const double length = s.magnitude();
          for (int step = 0; step <= 20; ++step)
          {
            itk::Index<3> at;
            if (voxelOf(a + (step / 20.0) * s, at))
              envelope->SetPixel(at, 1);
          }
          ++q.segments;
          if (length <= 0)
            continue;
          s /= length;
          itk::Index<3> mid;
          if (!voxelOf(0.5 * (a + b), mid))
            continue;
          const Vec3 tubePoint = o.TubePoint(o.World(mid));
          for (const Tube &tube : o.phantom.tubes)
            if (tube.inside(tubePoint) &&
                std::abs(dot_product(s, o.rotation * tube.tangent(tubePoint))) >= std::cos(25 * M_PI / 180))
            {
              ++aligned;
              break;
            }
        }
      }
      q.aligned = q.segments ? static_cast<double>(aligned) / q.segments : 0;
      for (std::size_t t = 0; t < o.phantom.tubes.size(); ++t)
      {
        std::size_t voxels = 0, covered = 0;
        o.ForEach([&](const itk::Index<3> &i, const Vec3 &p) {
          if (o.phantom.tubes[t].inside(p))
          {
            ++voxels;
            covered += envelope->GetPixel(i) > 0 ? 1 : 0;
          }
        });
        q.coverage[t] = voxels ? static_cast<double>(covered) / voxels : 0;
      }
      return q;
    }

    /** A filter on the phantom with seed 0, the given iterations, a particle
     *  weight that fills these small masks (the estimation aims at the
     *  particle counts of brain masks) and the defaults otherwise. */
    inline GibbsFilter::Pointer MakeGibbsFilter(const OrientedPhantom &o, double iterations)
    {
      auto filter = GibbsFilter::New();
      filter->SetOdfImage(MakeGibbsOdf(o));
      filter->SetMaskImage(MakeGibbsMask(o));
      filter->SetIterations(iterations);
      filter->SetParticleWeight(0.001f);
      filter->SetRandomSeed(0);
      return filter;
    }
  } // namespace testing
} // namespace vorn

#endif
