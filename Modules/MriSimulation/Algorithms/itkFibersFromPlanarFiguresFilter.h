#ifndef itkFibersFromPlanarFiguresFilter_h
#define itkFibersFromPlanarFiguresFilter_h

// Synthetic fiber bundles from chains of elliptical fiducials. Header code,
// compiled into the programs that use it (the random phantom filter, its
// app, the fiber generation view).

#include "vornFiberBundle.h"
#include "vornNerosimParameters.h"
#include "vornPlanarEllipse.h"

#include <itkMersenneTwisterRandomVariateGenerator.h>
#include <itkProcessObject.h>
#include <vnl/vnl_vector_fixed.h>

#include <vector>

namespace itk
{
  /** Turns every fiducial chain of the parameters (at least two ellipses per
   *  chain) into one bundle: each fiber starts at a random position inside the
   *  first ellipse (uniform or truncated Gaussian over the unit disk, 1.5 times
   *  the ellipse), passes the corresponding position of every following
   *  ellipse (size, shape, orientation and twist followed) and ends 1.5 times
   *  outside the last one; the polylines are then smoothed into splines of
   *  the parameters' sampling distance (none for a distance <= 0).
   *
   *  Fiducial points, in the plane's 2-D coordinates (mm): 0 centre, 1 and 2
   *  the ends of the half axes, 3 the twist reference.
   *
   *  Use: New(), SetParameters, optionally SetSeed (>= 0: every chain draws
   *  the same reproducible samples; < 0: seeded from the clock), Update,
   *  GetFiberBundles. Each run appends one bundle per chain to the output. */
  class FibersFromPlanarFiguresFilter : public ProcessObject
  {
  public:
    using Self = FibersFromPlanarFiguresFilter;
    using Superclass = ProcessObject;
    using Pointer = SmartPointer<Self>;
    using ConstPointer = SmartPointer<const Self>;

    using FiberBundleList = std::vector<vorn::FiberBundle::Pointer>;
    using DiskSample = vnl_vector_fixed<double, 2>;

    itkFactorylessNewMacro(Self);
    itkTypeMacro(FibersFromPlanarFiguresFilter, ProcessObject);

    void SetParameters(const vorn::FiberGenerationParameters &parameters) { m_Parameters = parameters; }
    void SetSeed(int seed) { m_Seed = seed; }
    FiberBundleList GetFiberBundles() const { return m_FiberBundles; }

    /** Runs GenerateData directly (no pipeline). */
    void Update() override { this->GenerateData(); }

    /** A wide Gaussian puts most draws outside the unit disk, where they are
     *  rejected; a bundle gives up (and throws) after this many drawn pairs.
     *  No run that ends in reasonable time comes near it. */
    static unsigned long long MaxSampleDraws(unsigned int density) { return 1000000ull + 1000ull * density; }

  protected:
    FibersFromPlanarFiguresFilter() = default;
    ~FibersFromPlanarFiguresFilter() override = default;

    void GenerateData() override;

  private:
    /** The chain checks: at least two fiducials, each with a plane and its
     *  four control points. Throws before anything is built. */
    void CheckFiducials() const;
    void GenerateDiskSamples();

    FiberBundleList m_FiberBundles;
    std::vector<DiskSample> m_DiskSamples;
    vorn::FiberGenerationParameters m_Parameters;
    int m_Seed = -1;
  };
} // namespace itk

#include "itkFibersFromPlanarFiguresFilter.hxx"

#endif
