/*
 * Computes the signal of Gaussian diffusion by turning a kernel tensor onto the fiber and
 * evaluating its attenuation for a gradient. Both overloads share RotatedTensor and
 * TensorAttenuation and give the same values.
 */
#include "vornTensorModel.h"

#include "vornRotationTowards.h"

#include <cmath>

namespace vorn
{
  template <class ScalarType>
  TensorModel<ScalarType>::TensorModel()
  {
    // The largest diffusivity lies on x, the same axis as the kernel direction. Changing one
    // without the other tilts the tensor against the fiber.
    m_KernelDirection[0] = 1;
    m_KernelDirection[1] = 0;
    m_KernelDirection[2] = 0;
    m_KernelTensor.fill(0.0);
    m_KernelTensor(0, 0) = 0.002;
    m_KernelTensor(1, 1) = 0.0005;
    m_KernelTensor(2, 2) = 0.0005;
  }

  template <class ScalarType>
  typename TensorModel<ScalarType>::ItkTensorType
  TensorModel<ScalarType>::RotatedTensor(const GradientType &fiberDirection) const
  {
    // With R carrying the kernel direction k onto f, f^T (R D R^T) f equals k^T D k, so the
    // diffusivity along the fiber stays that of the kernel.
    const vnl_matrix_fixed<double, 3, 3> rotation = RotationTowards(m_KernelDirection, fiberDirection);
    return rotation * m_KernelTensor * rotation.transpose();
  }

  namespace
  {
    // exp(-b g^T D g) from the six distinct elements of the symmetric D (a baseline gradient has been given 1).
    double TensorAttenuation(const itk::Vector<double, 3> &g, const vnl_matrix_fixed<double, 3, 3> &d, double b)
    {
      const double x = g[0] * g[0] * d(0, 0) + g[1] * g[1] * d(1, 1) + g[2] * g[2] * d(2, 2) +
                       2 * (g[0] * g[1] * d(0, 1) + g[0] * g[2] * d(0, 2) + g[1] * g[2] * d(1, 2));
      // A negative form would make the exponential exceed 1. With the default tensor and b = 1000,
      // a gradient along the fiber gives exp(-2) = 0.14, one across it exp(-0.5) = 0.61.
      if (x < 0)
        return 0;
      return std::exp(-b * x);
    }
  } // namespace

  template <class ScalarType>
  ScalarType TensorModel<ScalarType>::SimulateMeasurement(unsigned int index, GradientType &fiberDirection)
  {
    if (index >= this->m_GradientList.size())
      return 0;
    const GradientType &g = this->m_GradientList[index];
    return this->IsBaselineGradient(g) ? 1 : TensorAttenuation(g, RotatedTensor(fiberDirection), this->m_BValue);
  }

  template <class ScalarType>
  typename TensorModel<ScalarType>::PixelType TensorModel<ScalarType>::SimulateMeasurement(GradientType &fiberDirection)
  {
    // The tensor is turned once for the whole signal, whereas the indexed overload turns it on
    // each call.
    const ItkTensorType d = RotatedTensor(fiberDirection);
    PixelType signal;
    signal.SetSize(this->m_GradientList.size());
    for (unsigned int i = 0; i < this->m_GradientList.size(); ++i)
    {
      const GradientType &g = this->m_GradientList[i];
      signal[i] = this->IsBaselineGradient(g) ? 1 : TensorAttenuation(g, d, this->m_BValue);
    }
    return signal;
  }

  template class TensorModel<double>;
} // namespace vorn
