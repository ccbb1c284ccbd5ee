#ifndef vornRawShModel_h
#define vornRawShModel_h

#include "vornDiffusionSignalModel.h"

#include <itkDiffusionTensor3D.h>
#include <vnl/vnl_matrix.h>
#include <vnl/vnl_vector.h>

#include <utility>
#include <vector>

namespace vorn
{
  class Image;

  /** The prototype model: measured signals instead of a formula. Each
   *  prototype holds the real spherical-harmonic coefficients of a signal
   *  sampled from a single-fiber voxel (scaled by the brightest baseline of
   *  its DWI), its baseline signal and the principal direction of its voxel.
   *  Every evaluation draws one prototype at random, turns it so that its
   *  direction lies along the fiber and evaluates its series at the gradient
   *  directions; a gradient no longer than 0.001 returns the baseline. The
   *  b-value and the gradient lengths play no further part: a prototype
   *  carries the diffusion weighting of the DWI it came from.
   *
   *  SH basis (index j = l(l+1)/2 + m, l even, m = -l..l; theta = acos(z),
   *  phi = atan2(y, x); K = sqrt((2l+1)/(4 pi) (l-|m|)!/(l+|m|)!), P the
   *  associated Legendre function with the Condon-Shortley phase at cos theta):
   *  m < 0: sqrt(2) K P cos(|m| phi); m = 0: K P; m > 0: (-1)^m sqrt(2) K P
   *  sin(m phi). Sampling fits and the parameter file stores coefficients in
   *  this basis.
   *
   *  An evaluation writes m_ModelIndex and draws from the generator (shared
   *  with copies): an instance serves one thread at a time. */
  template <class ScalarType = double>
  class RawShModel : public DiffusionSignalModel<ScalarType>
  {
  public:
    using Superclass = DiffusionSignalModel<ScalarType>;
    using typename Superclass::GradientListType;
    using typename Superclass::GradientType;
    using typename Superclass::PixelType;
    using ItkUcharImgType = itk::Image<unsigned char, 3>;
    using TensorImageType = itk::Image<itk::DiffusionTensor3D<double>, 3>;
    using ShCoefficientImageType = itk::Image<itk::Vector<float, 6>, 3>;
    using ItkDoubleImgType = typename Superclass::ItkDoubleImgType;

    /** Seeds its generator from the clock. */
    RawShModel();
    RawShModel(const RawShModel &) = default;
    RawShModel &operator=(const RawShModel &) = default;
    ~RawShModel() override = default;

    /** Throws vorn::Exception when the model holds no prototype. */
    PixelType SimulateMeasurement(GradientType &fiberDirection) override;
    /** 0 for an index beyond the gradient list; else as above. */
    ScalarType SimulateMeasurement(unsigned int index, GradientType &fiberDirection) override;

    /** Samples prototypes from the single-fiber voxels of a DWI (inside the
     *  mask, when given; it must have the DWI's size): voxels whose tensor FA
     *  and ADC lie strictly inside m_FaRange and m_AdcRange, while fewer than
     *  m_MaxNumKernels prototypes are held. The three derived images are in-out
     *  parameters: each one that is null is computed from the DWI and handed
     *  back, so that sampling several models from one DWI computes them once.
     *  The coefficient image holds the least-squares fit of the raw
     *  diffusion-weighted signal in this model's basis (order 2), not the
     *  Q-ball filter's coefficients; pass null or the image an earlier call
     *  returned. The tensors are the log-linear fit of every volume at its own
     *  b-value (itk::DiffusionTensorFitImageFilter); volumes with b <=
     *  vorn::ZeroBValueThreshold are the baselines. Returns whether the model
     *  holds a prototype afterwards (false without a DWI).
     *
     *  A header template: include vornRawShModel.hxx to call it. */
    bool SampleKernels(Image *dwi,
                       ItkUcharImgType *mask,
                       typename TensorImageType::Pointer &tensorImage,
                       typename ShCoefficientImageType::Pointer &coefficientImage,
                       typename ItkDoubleImgType::Pointer &adcImage);

    /** Appends a prototype. m_ShOrder becomes the largest even order whose
     *  basis fits into the coefficients (0 below six). Without a direction,
     *  the prototype is oriented along the axis of least signal of its order-2
     *  part (parameter files of older writers store none). */
    void AddPrototype(const vnl_vector<double> &coefficients, double b0);
    void AddPrototype(const vnl_vector<double> &coefficients, double b0, const GradientType &direction);

    /** Draws m_ModelIndex uniformly from the prototypes. */
    void RandomModel();
    /** Draws a prototype and returns (theta, phi) of the gradients turned so
     *  that the prototype's direction follows the fiber (rows of (0, 0) for
     *  gradients no longer than 1e-4). */
    vnl_matrix<double> SetFiberDirection(GradientType &fiberDirection);
    /** (theta, phi) per direction; normalises directions longer than 1e-4 in
     *  place and gives (0, 0) for the others. */
    vnl_matrix<double> Cart2Sph(GradientListType &directions);

    /** Basis function j at (theta, phi): the toolkit's FSL-style SH basis
     *  (vorn::sh, in double), the one the prototypes are fitted and stored in. */
    static double ShBasis(int j, double theta, double phi);
    /** Basis function of degree l and order m; 0 outside the even degrees. */
    static double ShBasis(int l, int m, double theta, double phi);
    /** The axis of least signal of the order-2 part of a coefficient vector:
     *  the eigenvector of the smallest eigenvalue of the quadratic form that
     *  the six order-2 coefficients describe ((1, 0, 0) with fewer). */
    static GradientType LeastSignalDirection(const vnl_vector<double> &coefficients);

    unsigned int GetNumberOfPrototypes() const { return static_cast<unsigned int>(m_B0Signals.size()); }
    int GetShOrder() const { return m_ShOrder; }
    /** The indexed getters throw std::out_of_range. */
    vnl_vector<double> GetCoefficients(unsigned int i) const { return m_ShCoefficients.at(i); }
    double GetB0Signal(unsigned int i) const { return m_B0Signals.at(i); }
    GradientType GetPrototypeDirection(unsigned int i) const { return m_PrototypeDirections.at(i); }

    void SetFaRange(std::pair<double, double> range) { m_FaRange = range; }
    std::pair<double, double> GetFaRange() const { return m_FaRange; }
    void SetAdcRange(std::pair<double, double> range) { m_AdcRange = range; }
    std::pair<double, double> GetAdcRange() const { return m_AdcRange; }
    void SetMaxNumKernels(unsigned int n) { m_MaxNumKernels = n; }
    unsigned int GetMaxNumKernels() const { return m_MaxNumKernels; }

    std::vector<vnl_vector<double>> m_ShCoefficients;
    std::vector<double> m_B0Signals;
    std::vector<GradientType> m_PrototypeDirections;
    /** Open windows of the sampling: ADC in mm^2/s, FA. */
    std::pair<double, double> m_AdcRange{0, 0.004};
    std::pair<double, double> m_FaRange{0, 1};
    int m_ShOrder = 0;
    /** The prototype of the evaluation under way; -1 outside one. */
    int m_ModelIndex = -1;
    unsigned int m_MaxNumKernels = 1000;

  private:
    void RequirePrototypes() const;
    /** Value of the drawn prototype at one (theta, phi). */
    double Evaluate(double theta, double phi) const;
  };
} // namespace vorn

#endif
