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
    constexpr unsigned int Unknowns = 7;

    /** Solves the weighted normal equations XᵀWX p = XᵀWy by Cholesky; false when they are singular or not finite
     *  (too few volumes carry weight). */
    inline bool SolveWeighted(const vnl_matrix<double> &x,
                              const std::vector<double> &y,
                              const std::vector<double> &w,
                              std::array<double, Unknowns> &p)
    {
      double a[Unknowns][Unknowns] = {};
      double r[Unknowns] = {};
      const unsigned int rows = x.rows();
      for (unsigned int i = 0; i < rows; ++i)
      {
        const double *xi = x[i];
        const double wi = w[i];
        if (wi == 0)
          continue;
        for (unsigned int j = 0; j < Unknowns; ++j)
        {
          const double wx = wi * xi[j];
          r[j] += wx * y[i];
          for (unsigned int k = 0; k <= j; ++k)
            a[j][k] += wx * xi[k];
        }
      }
      // In place: the lower triangle becomes L with A = L Lᵀ.
      for (unsigned int j = 0; j < Unknowns; ++j)
      {
        double d = a[j][j];
        for (unsigned int k = 0; k < j; ++k)
          d -= a[j][k] * a[j][k];
        // Relative to the diagonal, so that the scale of the weights plays no part.
        if (!(d > 1e-12 * a[j][j]) || !std::isfinite(d))
          return false;
        a[j][j] = std::sqrt(d);
        for (unsigned int i = j + 1; i < Unknowns; ++i)
        {
          double s = a[i][j];
          for (unsigned int k = 0; k < j; ++k)
            s -= a[i][k] * a[j][k];
          a[i][j] = s / a[j][j];
        }
      }
      for (unsigned int j = 0; j < Unknowns; ++j)
      {
        double s = r[j];
        for (unsigned int k = 0; k < j; ++k)
          s -= a[j][k] * r[k];
        r[j] = s / a[j][j];
      }
      for (unsigned int j = Unknowns; j-- > 0;)
      {
        double s = r[j];
        for (unsigned int k = j + 1; k < Unknowns; ++k)
          s -= a[k][j] * r[k];
        r[j] = s / a[j][j];
      }
      for (unsigned int j = 0; j < Unknowns; ++j)
        p[j] = r[j];
      return true;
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
    m_Design.set_size(n, TensorFitDetail::Unknowns);
    m_Baselines.clear();
    unsigned int weighted = 0;
    // b in units of 1000 s/mm², so that the tensor comes out in 10⁻³ mm²/s and the columns are of one scale.
    const double scale = m_BValue / 1000.0;
    for (unsigned int i = 0; i < n; ++i)
    {
      const GradientDirectionType &g = m_Directions->ElementAt(i);
      double *row = m_Design[i];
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
    vnl_svd<double> svd(m_Design);
    // Directions that do not determine a tensor leave a singular design; the fit would be arbitrary.
    if (svd.rank() < TensorFitDetail::Unknowns)
      itkExceptionMacro(<< "The gradient directions do not determine a tensor (the " << weighted
                        << " diffusion-weighted directions span too few orientations).");
    m_PlainSolution = svd.pinverse();
  }

  template <class TD, class TT>
  void DiffusionTensorFitImageFilter<TD, TT>::DynamicThreadedGenerateData(const OutputImageRegionType &region)
  {
    using namespace TensorFitDetail;
    const GradientImagesType *input = this->GetInput();
    TensorImageType *output = this->GetOutput();
    ImageRegionConstIterator<GradientImagesType> in(input, region);
    ImageRegionIterator<TensorImageType> out(output, region);

    const unsigned int n = m_Design.rows();
    std::vector<double> y(n), w(n);
    std::array<double, Unknowns> p{};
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

      // A signal of 0 or below (background, a masked or clipped volume) enters as 1, its log as 0.
      for (unsigned int i = 0; i < n; ++i)
      {
        const double v = static_cast<double>(signal[i]);
        y[i] = std::log(v > 1 ? v : 1.0);
      }

      bool solved = false;
      if (!m_OrdinaryFirstFit)
      {
        for (unsigned int i = 0; i < n; ++i)
          w[i] = std::exp(2 * y[i]);
        solved = SolveWeighted(m_Design, y, w, p);
      }
      if (!solved)
        for (unsigned int j = 0; j < Unknowns; ++j)
        {
          const double *row = m_PlainSolution[j];
          double sum = 0;
          for (unsigned int i = 0; i < n; ++i)
            sum += row[i] * y[i];
          p[j] = sum;
        }
      for (unsigned int iteration = 0; iteration < m_WeightedIterations; ++iteration)
      {
        for (unsigned int i = 0; i < n; ++i)
        {
          const double *row = m_Design[i];
          double predicted = 0;
          for (unsigned int j = 0; j < Unknowns; ++j)
            predicted += row[j] * p[j];
          w[i] = std::exp(2 * predicted);
        }
        std::array<double, Unknowns> next;
        if (!SolveWeighted(m_Design, y, w, next))
          break;
        p = next;
      }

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
