#ifndef vornHeadPhantom_h
#define vornHeadPhantom_h

// An analytic head for the registration benchmarks: scalp, brain with two
// ventricles and a few asymmetric structures, with soft edges, given in world
// millimetres about the grid centre; rigid maps about that centre.

#include <itkEuler3DTransform.h>
#include <itkImage.h>
#include <itkImageRegionIteratorWithIndex.h>

#include <cmath>
#include <functional>

namespace vorn
{
  namespace bench
  {
    constexpr double Degree = 3.14159265358979323846 / 180.0;

    /** 1 inside the ellipsoid (centre c, radii r), 0 outside, a smooth step of about 2 mm between. */
    inline double SoftEllipsoid(const itk::Point<double, 3> &p, const double c[3], const double r[3])
    {
      double q = 0.0;
      for (unsigned int d = 0; d < 3; ++d)
      {
        const double z = (p[d] - c[d]) / r[d];
        q += z * z;
      }
      const double distance = (std::sqrt(q) - 1.0) * (r[0] + r[1] + r[2]) / 3.0; // mm, roughly
      return 1.0 / (1.0 + std::exp(distance / 0.7));
    }

    /** Tissue class weights at p (mm from the head centre). */
    struct Tissue
    {
      double scalp = 0, brain = 0, csf = 0, tract = 0;
    };

    inline Tissue TissueAt(const itk::Point<double, 3> &p)
    {
      static const double o[3] = {0, 0, 0}, outer[3] = {74, 88, 54}, inner[3] = {67, 81, 48};
      static const double lv[3] = {-11, 6, 6}, rv[3] = {12, 4, 4}, vr[3] = {5, 17, 8};
      static const double tc[3] = {0, -20, 12}, tr[3] = {34, 7, 6};
      static const double b1[3] = {32, 40, -10}, b1r[3] = {9, 7, 6}, b2[3] = {-26, -48, 18}, b2r[3] = {6, 10, 7};
      Tissue t;
      const double head = SoftEllipsoid(p, o, outer), brain = SoftEllipsoid(p, o, inner);
      t.scalp = head - brain;
      t.csf = std::min(1.0, SoftEllipsoid(p, lv, vr) + SoftEllipsoid(p, rv, vr) + SoftEllipsoid(p, b2, b2r));
      t.tract = std::min(1.0, SoftEllipsoid(p, tc, tr) + 0.7 * SoftEllipsoid(p, b1, b1r));
      t.brain = std::max(0.0, brain - t.csf - t.tract);
      return t;
    }

    /** A T2-like value: CSF brightest, brain, tracts darker, scalp. */
    inline double T2Value(const itk::Point<double, 3> &p)
    {
      const Tissue t = TissueAt(p);
      return 300.0 * t.scalp + 600.0 * t.brain + 450.0 * t.tract + 1000.0 * t.csf;
    }

    /** A rigid map about the origin (the head centre): angles in degrees, translation in mm. */
    inline itk::Euler3DTransform<double>::Pointer RigidMap(const double angles[3], const double translation[3])
    {
      auto t = itk::Euler3DTransform<double>::New();
      t->SetRotation(angles[0] * Degree, angles[1] * Degree, angles[2] * Degree);
      itk::Euler3DTransform<double>::OutputVectorType v;
      for (unsigned int d = 0; d < 3; ++d)
        v[d] = translation[d];
      t->SetTranslation(v);
      return t;
    }

    /** A 96 x 96 x 60 grid at 2 mm centred on the origin, each voxel value(world point). */
    template <typename TImage>
    typename TImage::Pointer HeadGrid(const std::function<typename TImage::PixelType(const itk::Point<double, 3> &)> &value)
    {
      auto image = TImage::New();
      typename TImage::SizeType size;
      size[0] = 96;
      size[1] = 96;
      size[2] = 60;
      image->SetRegions(typename TImage::RegionType(size));
      typename TImage::SpacingType spacing;
      spacing.Fill(2.0);
      image->SetSpacing(spacing);
      typename TImage::PointType origin;
      for (unsigned int d = 0; d < 3; ++d)
        origin[d] = -(static_cast<double>(size[d]) - 1.0);
      image->SetOrigin(origin);
      image->Allocate();
      for (itk::ImageRegionIteratorWithIndex<TImage> it(image, image->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
      {
        itk::Point<double, 3> p;
        image->TransformIndexToPhysicalPoint(it.GetIndex(), p);
        it.Set(value(p));
      }
      return image;
    }
  } // namespace bench
} // namespace vorn

#endif
