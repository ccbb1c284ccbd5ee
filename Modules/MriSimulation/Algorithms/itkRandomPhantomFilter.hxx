/*
 * Grows chains of ellipses on random paths through a box and hands each chain to an inner filter
 * that turns it into a fiber bundle. GenerateData checks the settings, seeds one generator for the
 * run and passes it to the draw helpers, so adding, dropping or reordering a draw changes every
 * later value for a given seed. Within a bundle, the plane of the last placed ellipse gives the
 * direction of the next step, while position, angles, twist and radii carry over from step to
 * step. Results are appended to two lists that stay matched by index and keep growing over
 * repeated runs.
 */
#ifndef itkRandomPhantomFilter_hxx
#define itkRandomPhantomFilter_hxx

#include "itkRandomPhantomFilter.h"

#include "vornBoolProperty.h"
#include "vornLog.h"
#include "vornMutedStdout.h"

#include <cmath>

namespace itk
{
  // The vector's default constructor leaves its components unset, so the box gets its default size
  // here.
  inline RandomPhantomFilter::RandomPhantomFilter() { m_VolumeSize.Fill(500); }

  inline bool RandomPhantomFilter::IsInVolume(const vorn::Point3D &point) const
  {
    // The negated comparison counts a NaN coordinate as outside, which ends the walk in
    // GenerateData. The bounds must stay inclusive, because a start point lies exactly on a face.
    for (unsigned int i = 0; i < 3; ++i)
      if (!(point[i] >= 0 && point[i] <= m_VolumeSize[i]))
        return false;
    return true;
  }

  inline int RandomPhantomFilter::DrawTri(GeneratorType *generator)
  {
    for (;;)
    {
      // The value 3 is redrawn so that -1, 0 and 1 stay equally likely; the number of variates
      // used therefore varies from call to call.
      const auto bits = generator->GetIntegerVariate() & 3u;
      if (bits != 3u)
        return static_cast<int>(bits) - 1;
    }
  }

  inline int RandomPhantomFilter::DrawBit(GeneratorType *generator)
  {
    return static_cast<int>(generator->GetIntegerVariate() & 1u);
  }

  inline int RandomPhantomFilter::DrawFace(GeneratorType *generator)
  {
    for (;;)
    {
      // Values 6 and 7 are redrawn, leaving six equally likely faces: 0 becomes face 1 and 5
      // becomes face 6.
      const auto bits = generator->GetIntegerVariate() & 7u;
      if (bits <= 5u)
        return static_cast<int>(bits) + 1;
    }
  }

  inline int RandomPhantomFilter::ChooseStartPlane(GeneratorType *generator, const VolumeSizeType &size,
                                                   vorn::Point3D &position, vorn::Vector3D &angles)
  {
    const int face = DrawFace(generator);
    VORN_INFO << "Plane: " << face;
    auto u = [&](unsigned int axis) { return generator->GetUniformVariate(0, size[axis]); };
    angles.Fill(0);
    // Each face fixes one coordinate without a draw and draws the other two in axis order. Face 2,
    // for example, has x = 0 and a turn of 90 degrees about y, which takes (0, 0, 1) to (1, 0, 0),
    // into the box.
    switch (face)
    {
      case 1:
        position[0] = u(0);
        position[1] = u(1);
        position[2] = 0;
        break;
      case 2:
        position[0] = 0;
        position[1] = u(1);
        position[2] = u(2);
        angles[1] = 90;
        break;
      case 3:
        position[0] = u(0);
        position[1] = 0;
        position[2] = u(2);
        angles[0] = -90;
        break;
      case 4:
        position[0] = u(0);
        position[1] = size[1];
        position[2] = u(2);
        angles[0] = 90;
        break;
      case 5:
        position[0] = size[0];
        position[1] = u(1);
        position[2] = u(2);
        angles[1] = -90;
        break;
      default:
        position[0] = u(0);
        position[1] = u(1);
        position[2] = size[2];
        angles[1] = 180;
        break;
    }
    return face;
  }

  inline void RandomPhantomFilter::StepRadii(GeneratorType *generator, int &strategy, double &r1, double &r2,
                                             unsigned int minRadius, unsigned int maxRadius)
  {
    // A minimum of 5 and a maximum of 30 give changes of up to 1.25 per step and clamps at 2.5 and
    // 60, so radii may leave the range the first ones were drawn from.
    const double q = minRadius / 4.0;
    const double upper = 2.0 * maxRadius;
    const double lower = minRadius / 2.0;
    if (strategy == 0)
    {
      r1 += generator->GetUniformVariate(-q, q);
      r2 += generator->GetUniformVariate(-q, q);
      // The floor here is 5 whatever the minimum radius. A radius that shrank to 2.5 is redrawn
      // upwards and downwards until it reaches 5, which needs a non-zero q to end.
      while (r1 < 5)
        r1 += generator->GetUniformVariate(-q, q);
      while (r2 < 5)
        r2 += generator->GetUniformVariate(-q, q);
    }
    else if (strategy == 1)
    {
      r1 += generator->GetUniformVariate(0, q);
      r2 += generator->GetUniformVariate(0, q);
      if (r1 > upper)
      {
        // Gives -1 or 0, so growth stops at the upper clamp. The new strategy reaches the caller
        // by reference and acts from the next step; if both radii hit the clamp, the second draw
        // wins.
        strategy = DrawBit(generator) - 1;
        r1 = upper;
      }
      if (r2 > upper)
      {
        strategy = DrawBit(generator) - 1;
        r2 = upper;
      }
    }
    else if (strategy == -1)
    {
      r1 += generator->GetUniformVariate(-q, 0);
      r2 += generator->GetUniformVariate(-q, 0);
      if (r1 < lower)
      {
        // Gives 0 or 1, so shrinking stops at the lower clamp.
        strategy = DrawBit(generator);
        r1 = lower;
      }
      if (r2 < lower)
      {
        strategy = DrawBit(generator);
        r2 = lower;
      }
    }
  }

  inline vorn::PlanarEllipse::Pointer RandomPhantomFilter::CreateFiducial()
  {
    auto plane = vorn::PlaneGeometry::New();
    plane->SetIdentity();
    auto fiducial = vorn::PlanarEllipse::New();
    fiducial->ResetNumberOfControlPoints(0);
    fiducial->SetPlaneGeometry(plane);
    vorn::Point2D p;
    p[0] = 0;
    p[1] = 0;
    fiducial->PlaceFigure(p); // point 0, the centre
    // PlaceFiducial addresses these points by index and divides by the distance of points 1 and 2
    // from the centre, so their order matters and neither may coincide with point 0.
    p[0] = 1;
    fiducial->AddControlPoint(p, -1); // point 1, the first axis
    p[0] = 0;
    p[1] = 1;
    fiducial->AddControlPoint(p, -1); // point 2, the second axis
    fiducial->AddControlPoint(p, -1); // point 3, the twist reference
    fiducial->SetProperty("initiallyplaced", vorn::BoolProperty::New(true));
    return fiducial;
  }

  inline void RandomPhantomFilter::PlaceFiducial(vorn::PlanarEllipse *fiducial, const vorn::Point3D &position,
                                                 const vorn::Vector3D &angles, double tau, double r1, double r2)
  {
    vorn::BaseGeometry *geometry = fiducial->GetGeometry(0);
    geometry->Translate(position.GetVectorFromOrigin());

    const double toRadians = 3.141592653589793 / 180.0;
    const double ax = angles[0] * toRadians;
    const double ay = angles[1] * toRadians;
    const double az = angles[2] * toRadians;
    Matrix<double, 3, 3> rx;
    rx.SetIdentity();
    rx[1][1] = std::cos(ax);
    rx[1][2] = -std::sin(ax);
    rx[2][1] = std::sin(ax);
    rx[2][2] = std::cos(ax);
    Matrix<double, 3, 3> ry;
    ry.SetIdentity();
    ry[0][0] = std::cos(ay);
    ry[0][2] = std::sin(ay);
    ry[2][0] = -std::sin(ay);
    ry[2][2] = std::cos(ay);
    Matrix<double, 3, 3> rz;
    rz.SetIdentity();
    rz[0][0] = std::cos(az);
    rz[0][1] = -std::sin(az);
    rz[1][0] = std::sin(az);
    rz[1][1] = std::cos(az);

    auto *transform = geometry->GetIndexToWorldTransform();
    const auto offset = transform->GetOffset();
    // The x turn acts first, then y, then z, on top of the matrix already there. Angles are thus
    // absolute only for a fresh fiducial; a second call on the same one would add to the first.
    // Writing the saved offset back keeps the plane's origin where the translation put it.
    transform->SetMatrix(rz * ry * rx * transform->GetMatrix());
    transform->SetOffset(offset);
    geometry->Modified();

    const vorn::Point2D c0 = fiducial->GetControlPoint(0);
    // Keeps a point's direction from the centre and changes only its distance: (1, 0) with radius
    // 12 becomes (12, 0).
    auto atDistance = [&](const vorn::Point2D &c, double radius) {
      const double length = c.EuclideanDistanceTo(c0);
      vorn::Point2D p;
      p[0] = c0[0] + radius * (c[0] - c0[0]) / length;
      p[1] = c0[1] + radius * (c[1] - c0[1]) / length;
      return p;
    };
    fiducial->SetControlPoint(1, atDistance(fiducial->GetControlPoint(1), r1), true);
    fiducial->SetControlPoint(2, atDistance(fiducial->GetControlPoint(2), r2), true);
    vorn::Point2D twist;
    twist[0] = c0[0] + std::cos(tau * toRadians);
    twist[1] = c0[1] + std::sin(tau * toRadians);
    fiducial->SetControlPoint(3, twist, true);
    fiducial->Modified();
  }

  inline void RandomPhantomFilter::CheckSettings() const
  {
    if (m_MinRadius == 0)
      itkExceptionMacro("The minimum radius must be positive: with 0 a bundle's radius below 5 mm never grows "
                        "again.");
    // A range such as 0 to 30 passes, since single zero steps only delay the way out.
    if (m_MinStepSize == 0 && m_MaxStepSize == 0)
      itkExceptionMacro("The step size range must not be 0 to 0: the fiducial chain would never leave the volume.");
    // Written as a negated comparison so that NaN is refused too; a size of 0 is accepted.
    for (unsigned int i = 0; i < 3; ++i)
      if (!(m_VolumeSize[i] >= 0))
        itkExceptionMacro("The volume size must not be negative (it is " << m_VolumeSize[0] << " x " << m_VolumeSize[1]
                                                                         << " x " << m_VolumeSize[2] << " mm).");
  }

  inline void RandomPhantomFilter::GenerateData()
  {
    // Runs before anything is stored, so refused settings leave the earlier results untouched.
    this->CheckSettings();

    // A fresh generator per run makes a second run with the same non-negative seed and settings
    // repeat the same chains, appended after the first ones.
    m_RandGen = GeneratorType::New();
    if (m_Seed < 0)
      m_RandGen->SetSeed();
    else
      m_RandGen->SetSeed(static_cast<GeneratorType::IntegerType>(m_Seed));
    GeneratorType *random = m_RandGen;
    auto uniform = [random](double a, double b) { return random->GetUniformVariate(a, b); };
    const double pi = 3.141592653589793;

    for (unsigned int b = 1; b <= m_NumBundles; ++b)
    {
      VORN_INFO << "Generating Bundle_" << b;
      vorn::FiberGenerationParameters parameters;
      FiducialChain chain;
      double tau = 0;

      const double curvyness = uniform(m_MinCurvyness, m_MaxCurvyness);
      int twistDirection = DrawTri(random);
      const double twist = uniform(m_MinTwist, m_MaxTwist);
      double r1 = uniform(m_MinRadius, m_MaxRadius);
      double r2 = uniform(m_MinRadius, m_MaxRadius);

      vorn::Point3D position;
      vorn::Vector3D angles;
      ChooseStartPlane(random, m_VolumeSize, position, angles);
      // Adds to the running angles instead of replacing them, so the path drifts: with a curvyness
      // of 10, each step changes every angle by at most 10 degrees. The first call also tilts the
      // start plane away from the exact inward normal.
      auto perturb = [&]() {
        for (unsigned int axis = 0; axis < 3; ++axis)
          angles[axis] += uniform(-curvyness, curvyness);
      };
      perturb();

      auto fiducial = CreateFiducial();
      PlaceFiducial(fiducial, position, angles, 0, r1, r2);
      chain.push_back(fiducial);
      double area = pi * r1 * r2;

      int strategy = DrawTri(random);
      VORN_INFO << "Twist: " << twist;
      VORN_INFO << "Twist direction: " << twistDirection;
      VORN_INFO << "Curvyness: " << curvyness;
      VORN_INFO << "Size strategy: " << strategy;

      unsigned int count = 1;
      // Tests the fiducial placed last, so the chain ends with one outside the box and has at
      // least two, the first lying on a face.
      while (this->IsInVolume(position))
      {
        const double step = uniform(m_MinStepSize, m_MaxStepSize);
        // The normal comes from the previous fiducial, before the new perturbation, so a fresh
        // tilt steers the following step and not this one.
        const auto normal = chain.back()->GetPlaneGeometry()->GetNormalVnl();
        for (unsigned int i = 0; i < 3; ++i)
          position[i] += step * normal[i];
        perturb();
        // The angle accumulates: a twist of 20 with directions 1, 1, 0, -1 gives 20, 40, 40, 20. A
        // direction change drawn below counts from the next step.
        tau += twistDirection * twist;

        // The draw may return the current direction, so a real change comes in about one step in
        // six (1/4 times 2/3).
        if (uniform(0, 1) < 0.25)
        {
          const int direction = DrawTri(random);
          if (direction != twistDirection)
          {
            twistDirection = direction;
            VORN_INFO << "Twist direction change: " << twistDirection;
          }
        }
        // Unlike the twist direction, a new size strategy already acts in this step, because
        // StepRadii follows.
        if (uniform(0, 1) < 0.25)
        {
          const int changed = DrawTri(random);
          if (changed != strategy)
          {
            strategy = changed;
            VORN_INFO << "Size strategy change: " << strategy;
          }
        }
        StepRadii(random, strategy, r1, r2, m_MinRadius, m_MaxRadius);
        area += pi * r1 * r2;

        fiducial = CreateFiducial();
        PlaceFiducial(fiducial, position, angles, tau, r1, r2);
        chain.push_back(fiducial);
        ++count;
      }

      // Dividing by 100 turns mm² into cm². Radii of 10 throughout give 3.14 cm², and a density of
      // 100 then makes 315 fibers, rounded up.
      const double meanArea = area / count / 100;
      VORN_INFO << "Average crossectional area: " << meanArea << "cm²";
      parameters.m_Fiducials.push_back(chain);
      const double density = uniform(m_MinDensity, m_MaxDensity);
      VORN_INFO << "Density: " << density;
      parameters.m_Density = static_cast<unsigned int>(std::ceil(meanArea * density));
      VORN_INFO << "Num. fibers: " << parameters.m_Density;
      if (DrawBit(random) == 0)
      {
        parameters.m_Distribution = vorn::FiberGenerationParameters::DistributionUniform;
        VORN_INFO << "Distribution: uniform";
      }
      else
      {
        parameters.m_Distribution = vorn::FiberGenerationParameters::DistributionGaussian;
        VORN_INFO << "Distribution: Gaussian";
      }
      VORN_INFO << "Num. fiducials: " << count;
      VORN_INFO << "------------\n";

      // Declared outside the block so that the result outlives the inner filter and the muting
      // ends before the next bundle is logged.
      FiberBundleList bundles;
      {
        // The inner run's per-fiber records and progress display stay off the console.
        vorn::MutedStdout muted;
        auto fibers = FibersFromPlanarFiguresFilter::New();
        fibers->SetParameters(parameters);
        // The inner filter gets the seed and not the generator, so making fibers uses up none of
        // the draws for later bundles.
        fibers->SetSeed(m_Seed);
        fibers->Update();
        bundles = fibers->GetFiberBundles();
      }
      // One chain went in, so the first bundle is the one wanted. If there is none, at() throws
      // before either list grows, which keeps their indices matched.
      m_FiberBundles.push_back(bundles.at(0));
      m_Fiducials.push_back(chain);
    }
  }
} // namespace itk

#endif
