#ifndef vornTensorModel_h
#define vornTensorModel_h

#include "vornDiffusionSignalModel.h"

#include <vnl/vnl_matrix_fixed.h>

namespace vorn
{
  /** Gaussian diffusion with a tensor whose principal axis follows the fiber:
   *  the kernel tensor, given in a frame in which the fiber runs along the
   *  kernel direction, is turned onto the fiber direction f, and the signal is
   *  exp(-b g^T D g) (0 where the quadratic form is negative, 1 for a baseline
   *  gradient, IsBaselineGradient). */
  template <class ScalarType = double>
  class TensorModel : public DiffusionSignalModel<ScalarType>
  {
  public:
    using Superclass = DiffusionSignalModel<ScalarType>;
    using typename Superclass::GradientType;
    using typename Superclass::PixelType;
    using ItkTensorType = vnl_matrix_fixed<double, 3, 3>;

    TensorModel();
    TensorModel(const TensorModel &) = default;
    TensorModel &operator=(const TensorModel &) = default;
    ~TensorModel() override = default;

    PixelType SimulateMeasurement(GradientType &fiberDirection) override;
    ScalarType SimulateMeasurement(unsigned int index, GradientType &fiberDirection) override;

    void SetKernelDirection(const GradientType &direction) { m_KernelDirection = direction; }
    GradientType GetKernelDirection() const { return m_KernelDirection; }
    void SetKernelTensor(const ItkTensorType &tensor) { m_KernelTensor = tensor; }
    ItkTensorType GetKernelTensor() const { return m_KernelTensor; }

    void SetDiffusivity1(double d) { m_KernelTensor(0, 0) = d; }
    void SetDiffusivity2(double d) { m_KernelTensor(1, 1) = d; }
    void SetDiffusivity3(double d) { m_KernelTensor(2, 2) = d; }
    double GetDiffusivity1() const { return m_KernelTensor(0, 0); }
    double GetDiffusivity2() const { return m_KernelTensor(1, 1); }
    double GetDiffusivity3() const { return m_KernelTensor(2, 2); }

    /** The kernel tensor turned so that its kernel direction lies along f. */
    ItkTensorType RotatedTensor(const GradientType &fiberDirection) const;

    /** Unit vector, (1, 0, 0) by default. */
    GradientType m_KernelDirection;
    /** Symmetric; diag(0.002, 0.0005, 0.0005) mm^2/s by default. */
    ItkTensorType m_KernelTensor;
  };

  extern template class TensorModel<double>;
} // namespace vorn

#endif
