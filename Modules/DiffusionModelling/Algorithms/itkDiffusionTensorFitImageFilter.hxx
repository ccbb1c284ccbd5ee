#ifndef itkDiffusionTensorFitImageFilter_hxx
#define itkDiffusionTensorFitImageFilter_hxx

#include "itkDiffusionTensorFitImageFilter.h"
#include "vornBValueShells.h"

#include <itkImageRegionConstIterator.h>
#include <itkImageRegionIterator.h>
#include <vnl/algo/vnl_svd.h>

#include <array>
#include <cmath>

namespace itk
{
  namespace TensorFitDetail
  {
    using IntVec = long long __attribute__((vector_size(32)));

    /** The natural logarithm of each lane, for finite x >= 1 (the signals
     *  are clamped there): the classic argument reduction to [sqrt(1/2),
     *  sqrt(2)) and its series in s = f / (2 + f), within an ulp of the
     *  C library's log. */
    __attribute__((always_inline)) inline void LogOfAtLeastOne(const Vec &x, Vec &result)
    {
      // Casts between vector types of one size keep the bits.
      const IntVec bits = (IntVec)x;
      IntVec exponent = ((bits >> 52) & 0x7ff) - 1023;
      const IntVec mantissaBits = (bits & 0x000fffffffffffffLL) | 0x3ff0000000000000LL;
      Vec m = (Vec)mantissaBits;
      const IntVec above = (IntVec)(m > 1.41421356237309504880); // -1 where true
      m = above ? m * 0.5 : m;
      exponent -= above;
      const Vec k = __builtin_convertvector(exponent, Vec);
      const Vec f = m - 1.0;
      const Vec s = f / (2.0 + f);
      const Vec z = s * s;
      const Vec w = z * z;
      const Vec t1 = w * (3.999999999940941908e-01 + w * (2.222219843214978396e-01 + w * 1.531383769920937332e-01));
      const Vec t2 = z * (6.666666666666735130e-01 +
                          w * (2.857142874366239149e-01 + w * (1.818357216161805012e-01 + w * 1.479819860511658591e-01)));
      const Vec r = t2 + t1;
      const Vec hfsq = 0.5 * f * f;
      result = k * 6.93147180369123816490e-01 - ((hfsq - (s * (hfsq + r) + k * 1.90821492927058770002e-10)) - f);
    }

    /** e^x of each lane within a few ulp of the C library's exp; x is
     *  clamped to [-700, 700] (weights beyond are 0 or infinite for the fit alike). */
    __attribute__((always_inline)) inline void Exp(const Vec &input, Vec &result)
    {
      Vec x = input;
      x = x < -700.0 ? Vec{} - 700.0 : x;
      x = x > 700.0 ? Vec{} + 700.0 : x;
      // k = round(x / ln 2) by the 1.5 * 2^52 shift, which leaves k in the low bits.
      const Vec shifter = Vec{} + 6755399441055744.0;
      const Vec shifted = x * 1.44269504088896340736 + shifter;
      const Vec k = shifted - shifter;
      const Vec r = (x - k * 6.93147180369123816490e-01) - k * 1.90821492927058770002e-10;
      // Taylor series to r^13 on |r| <= ln(2) / 2: the remainder is below 1e-17.
      Vec q = 1.0 / 479001600.0 + r * (1.0 / 6227020800.0);
      q = 1.0 / 39916800.0 + r * q;
      q = 1.0 / 3628800.0 + r * q;
      q = 1.0 / 362880.0 + r * q;
      q = 1.0 / 40320.0 + r * q;
      q = 1.0 / 5040.0 + r * q;
      q = 1.0 / 720.0 + r * q;
      q = 1.0 / 120.0 + r * q;
      q = 1.0 / 24.0 + r * q;
      q = 1.0 / 6.0 + r * q;
      q = 0.5 + r * q;
      q = 1.0 + r * q;
      q = 1.0 + r * q;
      const IntVec scaleBits = ((IntVec)shifted - (IntVec)shifter + 1023) << 52;
      result = q * (Vec)scaleBits;
    }

    /** Solves the weighted normal equations XᵀWX p = XᵀWy by Cholesky; false when they are singular or not finite
     *  (too few volumes carry weight). */
    __attribute__((always_inline)) inline bool SolveWeighted(const Tables &t, const Vec *y, const Vec *w, double p[Unknowns])
    {
      Vec a[Products / Lanes] = {};
      Vec r[2] = {};
      const double *wd = reinterpret_cast<const double *>(w);
      const double *yd = reinterpret_cast<const double *>(y);
      for (unsigned int i = 0; i < t.padded; ++i)
      {
        const double wi = wd[i];
        const Block *products = &t.products[i * (Products / Lanes)];
        for (unsigned int k = 0; k < Products / Lanes; ++k)
          a[k] += wi * products[k].v;
        const double wy = wi * yd[i];
        r[0] += wy * t.rows[2 * i].v;
        r[1] += wy * t.rows[2 * i + 1].v;
      }
      double l[Unknowns][Unknowns];
      const double *packed = reinterpret_cast<const double *>(a);
      for (unsigned int j = 0, at = 0; j < Unknowns; ++j)
        for (unsigned int k = 0; k <= j; ++k)
          l[j][k] = packed[at++];
      double b[Unknowns];
      for (unsigned int j = 0; j < Unknowns; ++j)
        b[j] = r[j / Lanes][j % Lanes];
      // In place: the lower triangle becomes L with A = L Lᵀ.
      for (unsigned int j = 0; j < Unknowns; ++j)
      {
        double d = l[j][j];
        for (unsigned int k = 0; k < j; ++k)
          d -= l[j][k] * l[j][k];
        // Relative to the diagonal, so that the scale of the weights plays no part.
        if (!(d > 1e-12 * l[j][j]) || !std::isfinite(d))
          return false;
        l[j][j] = std::sqrt(d);
        for (unsigned int i = j + 1; i < Unknowns; ++i)
        {
          double s = l[i][j];
          for (unsigned int k = 0; k < j; ++k)
            s -= l[i][k] * l[j][k];
          l[i][j] = s / l[j][j];
        }
      }
      for (unsigned int j = 0; j < Unknowns; ++j)
      {
        double s = b[j];
        for (unsigned int k = 0; k < j; ++k)
          s -= l[j][k] * b[k];
        b[j] = s / l[j][j];
      }
      for (unsigned int j = Unknowns; j-- > 0;)
      {
        double s = b[j];
        for (unsigned int k = j + 1; k < Unknowns; ++k)
          s -= l[k][j] * b[k];
        b[j] = s / l[j][j];
      }
      for (unsigned int j = 0; j < Unknowns; ++j)
        p[j] = b[j];
      return true;
    }

    /** One voxel's fit: ln S0 and the six tensor components (10⁻³ mm²/s)
     *  from its signals (padded with 1), weighted first by the measured
     *  signal squared (or unweighted), then reweighted by the fitted signal
     *  squared. Compiled for AVX2 besides the baseline instruction set, the
     *  first taken where the processor has it. */
    __attribute__((target_clones("arch=x86-64-v3", "default"), unused)) static void FitVoxel(const Tables &t,
                                                                                     bool ordinaryFirstFit,
                                                                                     unsigned int iterations,
                                                                                     Vec *signal,
                                                                                     Vec *y,
                                                                                     Vec *w,
                                                                                     double p[Unknowns])
    {
      const unsigned int blocks = t.padded / Lanes;
      // A signal of 0 or below (background, a masked or clipped volume) enters as 1, its log as 0.
      for (unsigned int b = 0; b < blocks; ++b)
      {
        signal[b] = signal[b] > 1.0 ? signal[b] : Vec{} + 1.0;
        LogOfAtLeastOne(signal[b], y[b]);
        // exp(2 ln S) = S².
        w[b] = signal[b] * signal[b] * t.live[b].v;
      }
      bool solved = !ordinaryFirstFit && SolveWeighted(t, y, w, p);
      if (!solved)
        for (unsigned int j = 0; j < Unknowns; ++j)
        {
          Vec sum{};
          for (unsigned int b = 0; b < blocks; ++b)
            sum += t.plain[j * blocks + b].v * y[b];
          p[j] = sum[0] + sum[1] + sum[2] + sum[3];
        }
      for (unsigned int iteration = 0; iteration < iterations; ++iteration)
      {
        for (unsigned int b = 0; b < blocks; ++b)
        {
          Vec predicted{};
          for (unsigned int j = 0; j < Unknowns; ++j)
            predicted += t.columns[j * blocks + b].v * p[j];
          Exp(2.0 * predicted, w[b]);
          w[b] *= t.live[b].v;
        }
        double next[Unknowns];
        if (!SolveWeighted(t, y, w, next))
          break;
        for (unsigned int j = 0; j < Unknowns; ++j)
          p[j] = next[j];
      }
    }
  } // namespace TensorFitDetail

  template <class TD, class TT>
  DiffusionTensorFitImageFilter<TD, TT>::DiffusionTensorFitImageFilter()
  {
    this->SetNumberOfRequiredInputs(1);
    this->DynamicMultiThreadingOn();
  }

  template <class TD, class TT>
  void DiffusionTensorFitImageFilter<TD, TT>::SetGradientImage(const GradientDirectionContainerType *directions,
                                                                const GradientImagesType *dwi)
  {
    if (directions == nullptr || dwi == nullptr)
      itkExceptionMacro(<< "SetGradientImage needs a gradient container and a DWI");
    if (directions->Size() != dwi->GetNumberOfComponentsPerPixel())
      itkExceptionMacro(<< directions->Size() << " gradient directions specified but the DWI has "
                        << dwi->GetNumberOfComponentsPerPixel() << " volumes.");
    for (unsigned int i = 0; i < directions->Size(); ++i)
    {
      const GradientDirectionType &g = directions->ElementAt(i);
      if (!(std::isfinite(g[0]) && std::isfinite(g[1]) && std::isfinite(g[2])))
        itkExceptionMacro(<< "Gradient direction " << i << " is not finite.");
    }
    m_Directions = directions;
    this->ProcessObject::SetNthInput(0, const_cast<GradientImagesType *>(dwi));
  }

  template <class TD, class TT>
  void DiffusionTensorFitImageFilter<TD, TT>::BeforeThreadedGenerateData()
  {
    if (m_Directions.IsNull())
      itkExceptionMacro(<< "No gradient directions: call SetGradientImage before the update.");
    if (!(m_BValue > 0) || !std::isfinite(m_BValue))
      itkExceptionMacro(<< "The reference b-value must be positive (it is " << m_BValue << ").");

    const unsigned int n = m_Directions->Size();
    vnl_matrix<double> design(n, TensorFitDetail::Unknowns);
    m_Baselines.clear();
    unsigned int weighted = 0;
    // b in units of 1000 s/mm², so that the tensor comes out in 10⁻³ mm²/s and the columns are of one scale.
    const double scale = m_BValue / 1000.0;
    for (unsigned int i = 0; i < n; ++i)
    {
      const GradientDirectionType &g = m_Directions->ElementAt(i);
      double *row = design[i];
      row[0] = 1;
      const bool baseline = vorn::IsBaselineBValue(vorn::BValueOfDirection(g, m_BValue));
      if (baseline)
        m_Baselines.push_back(i);
      else
        ++weighted;
      // b gᵀDg over the components xx, yy, zz, xy, xz, yz (the off-diagonal ones count twice), at the volume's own
      // b-value: a baseline stored at b = 15 enters at 15, as its signal was measured.
      const double s = -scale;
      row[1] = s * g[0] * g[0];
      row[2] = s * g[1] * g[1];
      row[3] = s * g[2] * g[2];
      row[4] = 2 * s * g[0] * g[1];
      row[5] = 2 * s * g[0] * g[2];
      row[6] = 2 * s * g[1] * g[2];
    }
    if (weighted < 6)
      itkExceptionMacro(<< "The DWI has " << weighted << " diffusion-weighted volumes (b > " << vorn::ZeroBValueThreshold
                        << " s/mm²): a tensor fit needs at least 6.");
    vnl_svd<double> svd(design);
    // Directions that do not determine a tensor leave a singular design; the fit would be arbitrary.
    if (svd.rank() < TensorFitDetail::Unknowns)
      itkExceptionMacro(<< "The gradient directions do not determine a tensor (the " << weighted
                        << " diffusion-weighted directions span too few orientations).");
    const vnl_matrix<double> plain = svd.pinverse();

    using namespace TensorFitDetail;
    Tables &t = m_Tables;
    t.volumes = n;
    t.padded = (n + Lanes - 1) / Lanes * Lanes;
    const unsigned int blocks = t.padded / Lanes;
    t.products.assign(t.padded * (Products / Lanes), Block{});
    t.rows.assign(2 * t.padded, Block{});
    t.columns.assign(Unknowns * blocks, Block{});
    t.plain.assign(Unknowns * blocks, Block{});
    t.live.assign(blocks, Block{});
    for (unsigned int i = 0; i < n; ++i)
    {
      double *products = reinterpret_cast<double *>(&t.products[i * (Products / Lanes)].v);
      for (unsigned int j = 0, at = 0; j < Unknowns; ++j)
        for (unsigned int k = 0; k <= j; ++k)
          products[at++] = design[i][j] * design[i][k];
      for (unsigned int j = 0; j < Unknowns; ++j)
      {
        t.rows[2 * i + j / Lanes].v[j % Lanes] = design[i][j];
        t.columns[j * blocks + i / Lanes].v[i % Lanes] = design[i][j];
        t.plain[j * blocks + i / Lanes].v[i % Lanes] = plain[j][i];
      }
      t.live[i / Lanes].v[i % Lanes] = 1;
    }
  }

  template <class TD, class TT>
  void DiffusionTensorFitImageFilter<TD, TT>::DynamicThreadedGenerateData(const OutputImageRegionType &region)
  {
    using namespace TensorFitDetail;
    const GradientImagesType *input = this->GetInput();
    TensorImageType *output = this->GetOutput();
    ImageRegionConstIterator<GradientImagesType> in(input, region);
    ImageRegionIterator<TensorImageType> out(output, region);

    const Tables &t = m_Tables;
    const unsigned int n = t.volumes;
    const unsigned int blocks = t.padded / Lanes;
    std::vector<Block> measured(blocks), y(blocks), w(blocks);
    double *values = reinterpret_cast<double *>(&measured[0].v);
    double p[Unknowns];
    for (; !in.IsAtEnd(); ++in, ++out)
    {
      const typename GradientImagesType::PixelType signal = in.Get();
      TensorPixelType tensor;
      tensor.Fill(0);

      double s0 = 0;
      for (unsigned int i : m_Baselines)
        s0 += static_cast<double>(signal[i]);
      if (!m_Baselines.empty())
      {
        s0 /= static_cast<double>(m_Baselines.size());
        if (s0 == 0 || s0 < m_Threshold)
        {
          out.Set(tensor);
          continue;
        }
      }

      for (unsigned int i = 0; i < n; ++i)
        values[i] = static_cast<double>(signal[i]);
      for (unsigned int i = n; i < t.padded; ++i)
        values[i] = 1;
      FitVoxel(t, m_OrdinaryFirstFit, m_WeightedIterations, &measured[0].v, &y[0].v, &w[0].v, p);

      if (m_Baselines.empty())
      {
        s0 = std::exp(p[0]);
        if (!(s0 > 0) || s0 < m_Threshold)
        {
          out.Set(tensor);
          continue;
        }
      }
      // p holds ln S0 and Dxx, Dyy, Dzz, Dxy, Dxz, Dyz in 10⁻³ mm²/s.
      tensor[0] = static_cast<TT>(p[1] / 1000);
      tensor[1] = static_cast<TT>(p[4] / 1000);
      tensor[2] = static_cast<TT>(p[5] / 1000);
      tensor[3] = static_cast<TT>(p[2] / 1000);
      tensor[4] = static_cast<TT>(p[6] / 1000);
      tensor[5] = static_cast<TT>(p[3] / 1000);
      out.Set(tensor);
    }
  }
} // namespace itk

#endif
