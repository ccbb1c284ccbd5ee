#ifndef vornTrackingPhantoms_h
#define vornTrackingPhantoms_h

// Tube phantoms built in code as tensor, peak and ODF images, and the
// measures of how well streamlines follow them.

#include "itkStreamlineTrackingFilter.h"
#include "vornTrackingOdfDirections.h"

#include <itkDiffusionTensor3D.h>
#include <itkImage.h>
#include <itkVector.h>
#include <vnl/vnl_vector_fixed.h>

#include <cmath>
#include <functional>
#include <vector>

namespace vorn
{
  namespace testing
  {
    using Vec3 = vnl_vector_fixed<double, 3>;
    using FloatImage = itk::Image<float, 3>;
    using TensorImage = itk::Image<itk::DiffusionTensor3D<float>, 3>;
    using PeakImage = itk::Image<float, 4>;
    using OdfImage = itk::Image<itk::Vector<float, 252>, 3>;
    using Fiber = itk::StreamlineTrackingFilter::FiberType;

    /** One tube: whether a world point lies in it, its unit tangent there,
     *  and whether a point lies in its first or second end cap. */
    struct Tube
    {
      std::function<bool(const Vec3 &)> inside;
      std::function<Vec3(const Vec3 &)> tangent;
      std::function<bool(const Vec3 &)> inCapA;
      std::function<bool(const Vec3 &)> inCapB;
    };

    /** Tubes in world space (LPS, mm) sampled on a voxel grid: spacing times
     *  a per-axis scale, origin, and direction (column c is voxel axis c in
     *  world space; identity unless a test sets an oblique or permuted one). */
    struct Phantom
    {
      Phantom(unsigned int x, unsigned int y, unsigned int z) : size{x, y, z} {}

      unsigned int size[3];
      double spacing = 1;
      double axisScale[3] = {1, 1, 1};
      double origin[3] = {0, 0, 0};
      double direction[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
      std::vector<Tube> tubes;

      double AxisSpacing(unsigned int axis) const { return spacing * axisScale[axis]; }

      Vec3 World(const itk::Index<3> &i) const
      {
        Vec3 p(origin[0], origin[1], origin[2]);
        for (unsigned int r = 0; r < 3; ++r)
          for (unsigned int c = 0; c < 3; ++c)
            p[r] += direction[r][c] * AxisSpacing(c) * i[c];
        return p;
      }

      /** The world position of the grid's centre. */
      Vec3 Centre() const
      {
        Vec3 p(origin[0], origin[1], origin[2]);
        for (unsigned int r = 0; r < 3; ++r)
          for (unsigned int c = 0; c < 3; ++c)
            p[r] += direction[r][c] * AxisSpacing(c) * 0.5 * (size[c] - 1.0);
        return p;
      }
    };

    /** A straight tube of radius r from start along axis for length mm. */
    inline Tube StraightTube(const Vec3 &start, const Vec3 &axis, double length, double r)
    {
      Vec3 a = axis;
      a.normalize();
      auto along = [=](const Vec3 &p) { return dot_product(p - start, a); };
      auto radial = [=](const Vec3 &p) { return ((p - start) - along(p) * a).magnitude(); };
      Tube tube;
      tube.inside = [=](const Vec3 &p) { return along(p) >= -1e-9 && along(p) <= length + 1e-9 && radial(p) <= r + 1e-9; };
      tube.tangent = [=](const Vec3 &) { return a; };
      tube.inCapA = [=](const Vec3 &p) { return along(p) < 2.5 && radial(p) < r + 1.5; };
      tube.inCapB = [=](const Vec3 &p) { return along(p) > length - 2.5 && radial(p) < r + 1.5; };
      return tube;
    }

    /** Half a torus in the plane z = cz: arc radius R around (cx, cy), tube
     *  radius r, on the side y >= cy; the caps lie at y = cy. */
    inline Tube HalfTorus(double cx, double cy, double cz, double R, double r)
    {
      auto rho = [=](const Vec3 &p) { return std::hypot(p[0] - cx, p[1] - cy); };
      auto tubeDistance = [=](const Vec3 &p) { return std::hypot(rho(p) - R, p[2] - cz); };
      Tube tube;
      tube.inside = [=](const Vec3 &p) { return p[1] >= cy - 1e-9 && tubeDistance(p) <= r + 1e-9; };
      tube.tangent = [=](const Vec3 &p) {
        const double d = rho(p);
        return d > 0 ? Vec3(-(p[1] - cy) / d, (p[0] - cx) / d, 0) : Vec3(1, 0, 0);
      };
      tube.inCapA = [=](const Vec3 &p) { return p[1] < cy + 2.5 && p[0] < cx && tubeDistance(p) < r + 1.5; };
      tube.inCapB = [=](const Vec3 &p) { return p[1] < cy + 2.5 && p[0] > cx && tubeDistance(p) < r + 1.5; };
      return tube;
    }

    template <typename TImage>
    typename TImage::Pointer MakeImage(const Phantom &phantom, unsigned int fourth = 0)
    {
      auto image = TImage::New();
      typename TImage::RegionType region;
      typename TImage::SpacingType spacing;
      typename TImage::PointType origin;
      for (unsigned int d = 0; d < TImage::ImageDimension; ++d)
      {
        region.SetSize(d, d < 3 ? phantom.size[d] : fourth);
        spacing[d] = d < 3 ? phantom.AxisSpacing(d) : 1.0;
        origin[d] = d < 3 ? phantom.origin[d] : 0.0;
      }
      typename TImage::DirectionType direction;
      direction.SetIdentity();
      for (unsigned int r = 0; r < 3; ++r)
        for (unsigned int c = 0; c < 3; ++c)
          direction(r, c) = phantom.direction[r][c];
      image->SetRegions(region);
      image->SetSpacing(spacing);
      image->SetOrigin(origin);
      image->SetDirection(direction);
      image->Allocate(true);
      return image;
    }

    /** Calls f(index, world position) for every voxel. */
    inline void ForEachVoxel(const Phantom &phantom, const std::function<void(const itk::Index<3> &, const Vec3 &)> &f)
    {
      itk::Index<3> i;
      for (i[2] = 0; i[2] < phantom.size[2]; ++i[2])
        for (i[1] = 0; i[1] < phantom.size[1]; ++i[1])
          for (i[0] = 0; i[0] < phantom.size[0]; ++i[0])
            f(i, phantom.World(i));
    }

    /** A tensor of FA about 0.8 along the unit vector e. */
    inline itk::DiffusionTensor3D<float> FibreTensor(const Vec3 &e)
    {
      const double l1 = 1.7e-3, l2 = 0.3e-3;
      itk::DiffusionTensor3D<float> d;
      int k = 0;
      for (unsigned int r = 0; r < 3; ++r)
        for (unsigned int c = r; c < 3; ++c)
          d[k++] = static_cast<float>(l2 * (r == c ? 1 : 0) + (l1 - l2) * e[r] * e[c]);
      return d;
    }

    /** One tensor image per tube (FA about 0.8 inside, zero outside). */
    inline std::vector<TensorImage::Pointer> MakeTensorImages(const Phantom &phantom)
    {
      std::vector<TensorImage::Pointer> images;
      for (const Tube &tube : phantom.tubes)
      {
        auto image = MakeImage<TensorImage>(phantom);
        ForEachVoxel(phantom, [&](const itk::Index<3> &i, const Vec3 &p) {
          if (!tube.inside(p))
            return;
          image->SetPixel(i, FibreTensor(tube.tangent(p)));
        });
        images.push_back(image);
      }
      return images;
    }

    /** Two peaks per voxel: the tangents of the tubes that hold it. */
    inline PeakImage::Pointer MakePeakImage(const Phantom &phantom)
    {
      auto image = MakeImage<PeakImage>(phantom, 6);
      ForEachVoxel(phantom, [&](const itk::Index<3> &i, const Vec3 &p) {
        unsigned int peak = 0;
        for (const Tube &tube : phantom.tubes)
          if (tube.inside(p) && peak < 2)
          {
            const Vec3 e = tube.tangent(p);
            for (unsigned int c = 0; c < 3; ++c)
              image->SetPixel({{i[0], i[1], i[2], 3 * peak + c}}, static_cast<float>(e[c]));
            ++peak;
          }
      });
      return image;
    }

    /** ODFs with one lobe exp(-k (1 - (u.t)^2)) per tube that holds the voxel. */
    inline OdfImage::Pointer MakeOdfImage(const Phantom &phantom, double k = 10)
    {
      auto image = MakeImage<OdfImage>(phantom);
      const auto &directions = vorn::TrackingOdfDirections();
      ForEachVoxel(phantom, [&](const itk::Index<3> &i, const Vec3 &p) {
        itk::Vector<float, 252> odf(0.0f);
        for (const Tube &tube : phantom.tubes)
          if (tube.inside(p))
          {
            const Vec3 e = tube.tangent(p);
            for (unsigned int d = 0; d < 252; ++d)
            {
              const double c = directions[d][0] * e[0] + directions[d][1] * e[1] + directions[d][2] * e[2];
              odf[d] += static_cast<float>(std::exp(-k * (1 - c * c)));
            }
          }
        image->SetPixel(i, odf);
      });
      return image;
    }

    /** 1 in the voxels of every tube where keep(index) holds, else 0. */
    inline FloatImage::Pointer MakeTubeMask(const Phantom &phantom,
                                            const std::function<bool(const itk::Index<3> &)> &keep = nullptr)
    {
      auto image = MakeImage<FloatImage>(phantom);
      ForEachVoxel(phantom, [&](const itk::Index<3> &i, const Vec3 &p) {
        for (const Tube &tube : phantom.tubes)
          if (tube.inside(p) && (!keep || keep(i)))
            image->SetPixel(i, 1);
      });
      return image;
    }

    /** An image of the phantom's grid with value(world position) in every voxel. */
    inline FloatImage::Pointer MakeRoi(const Phantom &phantom, const std::function<float(const Vec3 &)> &value)
    {
      auto image = MakeImage<FloatImage>(phantom);
      ForEachVoxel(phantom, [&](const itk::Index<3> &i, const Vec3 &p) { image->SetPixel(i, value(p)); });
      return image;
    }

    inline Vec3 ToVec(const itk::StreamlineTrackingFilter::PointType &p) { return Vec3(p[0], p[1], p[2]); }

    inline double Length(const Fiber &fiber)
    {
      double length = 0;
      for (std::size_t i = 1; i < fiber.size(); ++i)
        length += (ToVec(fiber[i]) - ToVec(fiber[i - 1])).magnitude();
      return length;
    }

    /** How well streamlines follow their tubes: the mean angle of every
     *  segment to the tube's tangent (folded to 0-90 degrees), and the
     *  fraction of streamlines whose ends lie in the two caps of one tube.
     *  A streamline belongs to the tube whose tangents its segments follow
     *  best. */
    struct Accuracy
    {
      double meanAngleDeg = 90;
      double endsInCaps = 0;
      std::size_t fibers = 0;
    };

    inline Accuracy Measure(const Phantom &phantom, const std::vector<Fiber> &fibers)
    {
      Accuracy result;
      result.fibers = fibers.size();
      if (fibers.empty())
        return result;
      double angleSum = 0;
      std::size_t segments = 0, capped = 0;
      for (const Fiber &fiber : fibers)
      {
        std::size_t bestTube = 0;
        double bestMean = 1e9;
        std::vector<double> bestAngles;
        for (std::size_t t = 0; t < phantom.tubes.size(); ++t)
        {
          std::vector<double> angles;
          double sum = 0;
          for (std::size_t i = 1; i < fiber.size(); ++i)
          {
            const Vec3 a = ToVec(fiber[i - 1]), b = ToVec(fiber[i]);
            Vec3 s = b - a;
            if (s.magnitude() <= 0)
              continue;
            s.normalize();
            const double c = std::min(1.0, std::abs(dot_product(s, phantom.tubes[t].tangent(0.5 * (a + b)))));
            angles.push_back(std::acos(c) * 180 / M_PI);
            sum += angles.back();
          }
          const double mean = angles.empty() ? 90 : sum / angles.size();
          if (mean < bestMean)
          {
            bestMean = mean;
            bestTube = t;
            bestAngles = angles;
          }
        }
        for (double a : bestAngles)
          angleSum += a;
        segments += bestAngles.size();
        const Tube &tube = phantom.tubes[bestTube];
        const Vec3 front = ToVec(fiber.front()), back = ToVec(fiber.back());
        if ((tube.inCapA(front) && tube.inCapB(back)) || (tube.inCapA(back) && tube.inCapB(front)))
          ++capped;
      }
      result.meanAngleDeg = segments ? angleSum / segments : 90;
      result.endsInCaps = static_cast<double>(capped) / fibers.size();
      return result;
    }

    /** A unit world direction (LPS) that lies along no axis of any test grid:
     *  RAS (0.80, 0.50, 0.33). */
    inline Vec3 ObliqueFibreDirection()
    {
      Vec3 d(-0.80, -0.50, 0.33);
      return d.normalize();
    }

    /** One straight tube of radius 3 and length 16 mm through the centre of
     *  a 24 x 24 x 24 grid of 1 x 1.25 x 0.8 mm voxels, laid out in world
     *  space by the given direction matrix; the tube runs along `axis`. */
    inline Phantom ObliqueTubePhantom(const double direction[3][3], const Vec3 &axis)
    {
      Phantom p(24, 24, 24);
      p.axisScale[1] = 1.25;
      p.axisScale[2] = 0.8;
      for (unsigned int r = 0; r < 3; ++r)
        for (unsigned int c = 0; c < 3; ++c)
          p.direction[r][c] = direction[r][c];
      // An origin off zero, so that a grid read without its direction lands elsewhere.
      p.origin[0] = -31.5, p.origin[1] = 12.25, p.origin[2] = 40;
      Vec3 a = axis;
      a.normalize();
      p.tubes.push_back(StraightTube(p.Centre() - 8.0 * a, a, 16, 3));
      return p;
    }

    // The three phantoms of the accuracy tests.
    inline Phantom StraightPhantom()
    {
      Phantom p(40, 11, 11);
      p.tubes.push_back(StraightTube(Vec3(2, 5, 5), Vec3(1, 0, 0), 35, 3));
      return p;
    }

    inline Phantom CurvedPhantom()
    {
      Phantom p(41, 22, 11);
      p.tubes.push_back(HalfTorus(20, 2, 5, 15, 3));
      return p;
    }

    inline Phantom CrossingPhantom()
    {
      Phantom p(41, 41, 11);
      p.tubes.push_back(StraightTube(Vec3(2, 20, 5), Vec3(1, 0, 0), 36, 3));
      p.tubes.push_back(StraightTube(Vec3(20, 2, 5), Vec3(0, 1, 0), 36, 3));
      return p;
    }
  } // namespace testing
} // namespace vorn

#endif
