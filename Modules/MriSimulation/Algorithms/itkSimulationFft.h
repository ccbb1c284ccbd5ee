#ifndef itkSimulationFft_h
#define itkSimulationFft_h

#include <cmath>
#include <complex>
#include <cstddef>
#include <vector>

namespace itk
{
  /** Fast transforms of the k-space simulation: mixed-radix FFTs of any size
   *  on row-major nx x ny arrays of complex doubles. */
  namespace SimulationFft
  {
    using Complex = std::complex<double>;

    /** The matrix centre of a size: (n - 1) / 2 when odd, n / 2 when even. */
    inline float Centre(float n) { return static_cast<long>(n) % 2 == 1 ? (n - 1) * 0.5f : n * 0.5f; }

    inline std::size_t Wrap(long value, std::size_t n)
    {
      const long m = static_cast<long>(n);
      return static_cast<std::size_t>(((value % m) + m) % m);
    }

    /** Along one axis, in place: out(m) = Σ_k a(k) e^(∓2πi k m / n), minus sign
     *  for `sign` < 0. A size of 1 is the identity. Compiled into the library,
     *  apart from ITK's own copy of Eigen. */
    void Transform(std::vector<Complex> &data, std::size_t nx, std::size_t ny, bool alongX, int sign);

    /** The plain two-dimensional DFT with the given exponent sign. */
    inline void Plain2D(std::vector<Complex> &data, std::size_t nx, std::size_t ny, int sign)
    {
      Transform(data, nx, ny, true, sign);
      Transform(data, nx, ny, false, sign);
    }

    /** The centred transform along one axis: out(x) = Σ_k a(k) e^(-2πi (k - h)(x - h) / n)
     *  with h the integer centre, as e^(2πi h (x - h) / n) F[(x - h) mod n], F the plain FFT. */
    inline void CentredNegative(std::vector<Complex> &data, std::size_t nx, std::size_t ny, bool alongX)
    {
      const std::size_t n = alongX ? nx : ny;
      const std::size_t lines = alongX ? ny : nx;
      if (n < 2)
        return; // the centre is 0: the identity
      Transform(data, nx, ny, alongX, -1);
      const long h = static_cast<long>(Centre(static_cast<float>(n)));
      std::vector<Complex> twiddle(n), line(n);
      for (std::size_t x = 0; x < n; ++x)
      {
        const double phase = 2 * M_PI * static_cast<double>(h * (static_cast<long>(x) - h) % static_cast<long>(n)) /
                             static_cast<double>(n);
        twiddle[x] = Complex(std::cos(phase), std::sin(phase));
      }
      const std::size_t stride = alongX ? 1 : nx;
      for (std::size_t l = 0; l < lines; ++l)
      {
        const std::size_t base = alongX ? l * nx : l;
        for (std::size_t k = 0; k < n; ++k)
          line[k] = data[base + k * stride];
        for (std::size_t x = 0; x < n; ++x)
          data[base + x * stride] = twiddle[x] * line[Wrap(static_cast<long>(x) - h, n)];
      }
    }
  } // namespace SimulationFft
} // namespace itk

#endif
