#ifndef itkRandomPhantomFilter_h
#define itkRandomPhantomFilter_h

// Random fiber phantoms: bundles grown as chains of fiducial ellipses along
// random, curving and twisting paths through a box. Header code, compiled
// into the programs that use it (the random phantom app, the fiber
// generation view).

#include "itkFibersFromPlanarFiguresFilter.h"
#include "vornPlanarEllipse.h"

#include <itkMersenneTwisterRandomVariateGenerator.h>
#include <itkProcessObject.h>
#include <itkVector.h>

#include <vector>

namespace itk
{
  /** Each run grows `NumBundles` bundles. A bundle starts on a random face of
   *  the box [0, VolumeSize] (its first fiducial facing inwards) and adds a
   *  fiducial every step until one lies outside the box; curvyness (degrees
   *  per step and axis), twist (degrees per step), radii (mm), step size
   *  (mm) and density (fibers per cm² of the mean cross-section) are drawn
   *  from the given ranges. The chain becomes fibers through
   *  FibersFromPlanarFiguresFilter (uniform or Gaussian start points, drawn
   *  by one bit), with the standard output silenced meanwhile. Each bundle
   *  is described in the log.
   *
   *  A non-negative seed makes the whole phantom, log included, reproducible
   *  (the inner filter gets the same seed); a negative one seeds from the
   *  clock. A zero minimum radius, both step sizes zero or a negative volume
   *  size are refused (the walk would never end or never start). */
  class RandomPhantomFilter : public ProcessObject
  {
  public:
    using Self = RandomPhantomFilter;
    using Superclass = ProcessObject;
    using Pointer = SmartPointer<Self>;
    using ConstPointer = SmartPointer<const Self>;

    using FiberBundleList = std::vector<vorn::FiberBundle::Pointer>;
    using FiducialChain = std::vector<vorn::PlanarEllipse::Pointer>;
    using GeneratorType = Statistics::MersenneTwisterRandomVariateGenerator;
    using VolumeSizeType = Vector<double, 3>;

    itkFactorylessNewMacro(Self);
    itkTypeMacro(RandomPhantomFilter, ProcessObject);

    itkSetMacro(NumBundles, unsigned int);
    itkSetMacro(MinDensity, unsigned int);
    itkSetMacro(MaxDensity, unsigned int);
    itkSetMacro(MinRadius, unsigned int);
    itkSetMacro(MaxRadius, unsigned int);
    itkSetMacro(MinCurvyness, unsigned int);
    itkSetMacro(MaxCurvyness, unsigned int);
    itkSetMacro(MinStepSize, unsigned int);
    itkSetMacro(MaxStepSize, unsigned int);
    itkSetMacro(MinTwist, unsigned int);
    itkSetMacro(MaxTwist, unsigned int);
    void SetVolumeSize(const VolumeSizeType &size) { m_VolumeSize = size; }
    void SetSeed(int seed) { m_Seed = seed; }

    /** Runs GenerateData directly (no pipeline). */
    void Update() override { this->GenerateData(); }

    /** The bundles of every run so far, in generation order. */
    FiberBundleList GetFiberBundles() const { return m_FiberBundles; }
    /** The fiducial chain of each bundle, in the order of GetFiberBundles. */
    std::vector<FiducialChain> GetFiducials() const { return m_Fiducials; }

    /** Whether the point lies in the closed box [0, VolumeSize]. */
    bool IsInVolume(const vorn::Point3D &point) const;

    // The building blocks of a run, each drawing from the given generator in
    // the order that fixes the phantom.

    /** -1, 0 or 1 (rejection on the two low bits). */
    static int DrawTri(GeneratorType *generator);
    /** 0 or 1 (the low bit). */
    static int DrawBit(GeneratorType *generator);
    /** 1 to 6 (rejection on the three low bits). */
    static int DrawFace(GeneratorType *generator);
    /** Draws the start face (logged, and returned) and the start point P on
     *  it, and gives the rotation angles A (degrees) that turn +z into the
     *  face's inward normal. */
    static int ChooseStartPlane(GeneratorType *generator, const VolumeSizeType &size, vorn::Point3D &position,
                                vorn::Vector3D &angles);
    /** One step of the radii under size strategy -1 (shrink), 0 (wander) or
     *  1 (grow), with the radius change minRadius / 4; the strategy may change
     *  where a clamp is reached. */
    static void StepRadii(GeneratorType *generator, int &strategy, double &r1, double &r2, unsigned int minRadius,
                          unsigned int maxRadius);
    /** A new ellipse on an identity plane: centre (0, 0), axis ends (1, 0)
     *  and (0, 1), twist reference (0, 1); "initiallyplaced" set. */
    static vorn::PlanarEllipse::Pointer CreateFiducial();
    /** Moves the ellipse's plane by P, turns it by R = Rz Ry Rx of the angles
     *  (degrees), gives it the radii r1 and r2 and puts its twist reference at
     *  angle tau (degrees). */
    static void PlaceFiducial(vorn::PlanarEllipse *fiducial, const vorn::Point3D &position,
                              const vorn::Vector3D &angles, double tau, double r1, double r2);

  protected:
    RandomPhantomFilter();
    ~RandomPhantomFilter() override = default;

    void GenerateData() override;

  private:
    void CheckSettings() const;

    FiberBundleList m_FiberBundles;
    unsigned int m_NumBundles = 1;
    unsigned int m_MinDensity = 25;
    unsigned int m_MaxDensity = 200;
    unsigned int m_MinRadius = 5;
    unsigned int m_MaxRadius = 30;
    unsigned int m_MinCurvyness = 10;
    unsigned int m_MaxCurvyness = 45;
    unsigned int m_MinStepSize = 15;
    unsigned int m_MaxStepSize = 30;
    unsigned int m_MinTwist = 10;
    unsigned int m_MaxTwist = 30;
    VolumeSizeType m_VolumeSize;
    int m_Seed = -1;
    GeneratorType::Pointer m_RandGen;
    std::vector<FiducialChain> m_Fiducials;
  };
} // namespace itk

#include "itkRandomPhantomFilter.hxx"

#endif
