#include "itkSimulationFft.h"

#include <unsupported/Eigen/FFT>

namespace itk
{
  namespace SimulationFft
  {
    /** Along one axis, in place: out(m) = Σ_k a(k) e^(∓2πi k m / n), minus sign
     *  for `sign` < 0. A size of 1 is the identity. */
    void Transform(std::vector<Complex> &data, std::size_t nx, std::size_t ny, bool alongX, int sign)
    {
      const std::size_t n = alongX ? nx : ny;
      const std::size_t lines = alongX ? ny : nx;
      if (n < 2)
        return;
      Eigen::FFT<double> fft;
      std::vector<Complex> in(n), out(n);
      for (std::size_t line = 0; line < lines; ++line)
      {
        const std::size_t base = alongX ? line * nx : line;
        const std::size_t stride = alongX ? 1 : nx;
        for (std::size_t k = 0; k < n; ++k)
          in[k] = sign < 0 ? data[base + k * stride] : std::conj(data[base + k * stride]);
        fft.fwd(out, in);
        for (std::size_t k = 0; k < n; ++k)
          data[base + k * stride] = sign < 0 ? out[k] : std::conj(out[k]);
      }
    }

  } // namespace SimulationFft
} // namespace itk
