#ifndef VnlCostFunction_h
#define VnlCostFunction_h

// The objective of the fiber weight fit (itk::FitFibersToImageFilter): the
// mean squared residual of the sparse system A x ~ b plus one regulariser,
// with its gradient, for vnl's bounded L-BFGS. Header code, compiled into
// the programs that fit fiber weights.

#include "vornLog.h"

#include <vnl/vnl_cost_function.h>
#include <vnl/vnl_sparse_matrix.h>
#include <vnl/vnl_sparse_matrix_linear_system.h>
#include <vnl/vnl_vector.h>

#include <cmath>
#include <numeric>
#include <vector>

class VnlCostFunction : public vnl_cost_function
{
public:
  enum REGU
  {
    MSM = 0,            ///< mean squared magnitude of the weights
    VARIANCE = 1,       ///< variance of all weights
    LASSO = 2,          ///< mean absolute weight
    VOXEL_VARIANCE = 3, ///< spread of the weights that meet in one residual row
    GROUP_LASSO = 4,    ///< norm of each group's weights, scaled by the root of its size
    GROUP_VARIANCE = 5, ///< spread of the weights within each group
    NONE = 6
  };

  /** The linear system on the filter's A and b; the filter keeps it. */
  vnl_sparse_matrix_linear_system<double> *m_LinearSystem = nullptr;
  vnl_sparse_matrix<double> m_A;
  /** 1 wherever A stores an entry. */
  vnl_sparse_matrix<double> m_APattern;
  vnl_vector<double> m_b;
  double m_Lambda = 1.0;
  /** Per row of A: how many unknowns reach it. */
  vnl_vector<double> m_RowCounts;
  /** Per row: the mean weight of the unknowns that reach it (scratch of VOXEL_VARIANCE). */
  vnl_vector<double> m_RowMeans;
  REGU m_Regularization = VOXEL_VARIANCE;
  /** Sizes of the groups of consecutive unknowns, from unknown 0. */
  std::vector<unsigned int> m_GroupSizes;

  explicit VnlCostFunction(unsigned int numUnknowns = 0) : vnl_cost_function(static_cast<int>(numUnknowns)) {}
  ~VnlCostFunction() override = default;

  /** Sets up an evaluation of the system `system` (which refers to the
   *  caller's A and b, and must live as long as this cost is used): copies A
   *  and b, derives the entry pattern and the row counts, and takes the
   *  regulariser and the groups. */
  void PrepareSystem(vnl_sparse_matrix_linear_system<double> *system,
                     const vnl_sparse_matrix<double> &A,
                     const vnl_vector<double> &b,
                     REGU regularization,
                     const std::vector<unsigned int> &groupSizes)
  {
    m_LinearSystem = system;
    m_A = A;
    m_b = b;
    m_APattern.set_size(m_A.rows(), m_A.cols());
    for (unsigned int r = 0; r < m_A.rows(); ++r)
      for (const auto &entry : m_A.get_row(r))
        m_APattern(r, entry.first) = 1;
    m_RowCounts.set_size(m_A.rows());
    m_APattern.mult(vnl_vector<double>(m_A.cols(), 1.0), m_RowCounts);
    m_RowMeans.set_size(m_A.rows());
    m_Regularization = regularization;
    SetGroupSizes(groupSizes);
  }

  /** Keeps the sizes only when they add up to the unknowns of A. */
  void SetGroupSizes(const std::vector<unsigned int> &sizes)
  {
    const unsigned long sum = std::accumulate(sizes.begin(), sizes.end(), 0ul);
    if (sum == m_A.cols())
      m_GroupSizes = sizes;
    else
      VORN_INFO << "Group sizes do not match number of unknowns (" << sum << " vs. " << m_A.cols() << ")";
  }

  double f(const vnl_vector<double> &x) override
  {
    vnl_vector<double> residual;
    Residual(x, residual);
    return residual.squared_magnitude() / m_b.size() + RegularizerValue(x);
  }

  void gradf(const vnl_vector<double> &x, vnl_vector<double> &g) override
  {
    vnl_vector<double> residual;
    Residual(x, residual);
    g.set_size(x.size());
    g.fill(0.0);
    m_LinearSystem->transpose_multiply(residual, g);
    g *= 2.0 / m_b.size();
    AddRegularizerGradient(x, g);
  }

private:
  void Residual(const vnl_vector<double> &x, vnl_vector<double> &residual) const
  {
    residual.set_size(m_b.size());
    m_LinearSystem->multiply(x, residual);
    residual -= m_b;
  }

  /** Calls visit(first, size) for each group; unknowns beyond the groups
   *  form none. */
  template <typename TVisit>
  void ForEachGroup(unsigned int n, TVisit &&visit) const
  {
    unsigned int first = 0;
    for (const unsigned int size : m_GroupSizes)
    {
      if (first + size > n)
        break;
      visit(first, size);
      first += size;
    }
  }

  /** The mean of each unknown's group, or 0 for an unknown in no group (so
   *  that GROUP_VARIANCE takes it uncentred). */
  vnl_vector<double> GroupMeans(const vnl_vector<double> &x) const
  {
    vnl_vector<double> means(x.size(), 0.0);
    ForEachGroup(x.size(),
                 [&](unsigned int first, unsigned int size)
                 {
                   double sum = 0;
                   for (unsigned int i = first; i < first + size; ++i)
                     sum += x[i];
                   for (unsigned int i = first; i < first + size; ++i)
                     means[i] = sum / size;
                 });
    return means;
  }

  /** Per stored entry (k, c) of A: the spread of weight c against the mean
   *  m_k of its row, between exponentials above the mean, so that weights
   *  sticking out upwards cost more. Fills m_RowMeans. */
  template <typename TVisit>
  void ForEachVoxelDeviation(const vnl_vector<double> &x, TVisit &&visit)
  {
    m_APattern.mult(x, m_RowMeans);
    for (unsigned int k = 0; k < m_RowMeans.size(); ++k)
      m_RowMeans[k] /= m_RowCounts[k];
    for (unsigned int k = 0; k < m_APattern.rows(); ++k)
      for (const auto &entry : m_APattern.get_row(k))
      {
        const unsigned int c = entry.first;
        const double m = m_RowMeans[k];
        if (x[c] > m)
          visit(c, std::exp(x[c]) - std::exp(m), true);
        else
          visit(c, x[c] - m, false);
      }
  }

  double RegularizerValue(const vnl_vector<double> &x)
  {
    const double n = x.size();
    switch (m_Regularization)
    {
    case MSM:
      return 10000 * m_Lambda * x.squared_magnitude() / n;
    case VARIANCE:
      return 10000 * m_Lambda * (x - x.mean()).squared_magnitude() / n;
    case LASSO:
      return m_Lambda * x.one_norm() / n;
    case VOXEL_VARIANCE:
    {
      double sum = 0;
      ForEachVoxelDeviation(x, [&](unsigned int, double d, bool) { sum += d * d; });
      return m_Lambda * sum / n;
    }
    case GROUP_LASSO:
    {
      double sum = 0;
      ForEachGroup(x.size(),
                   [&](unsigned int first, unsigned int size)
                   { sum += std::sqrt(double(size)) * m_Lambda * x.extract(size, first).two_norm() / n; });
      return sum;
    }
    case GROUP_VARIANCE:
      return 10000 * m_Lambda * (x - GroupMeans(x)).squared_magnitude() / n;
    default:
      return 0;
    }
  }

  void AddRegularizerGradient(const vnl_vector<double> &x, vnl_vector<double> &g)
  {
    const double n = x.size();
    switch (m_Regularization)
    {
    case MSM:
      g += 2 * 10000 * m_Lambda * x / n;
      break;
    // The exact gradients of the value terms: the mean's own derivative
    // drops out, as the deviations from a mean sum to 0.
    case VARIANCE:
      g += 2 * 10000 * m_Lambda * (x - x.mean()) / n;
      break;
    case GROUP_VARIANCE:
      g += 2 * 10000 * m_Lambda * (x - GroupMeans(x)) / n;
      break;
    case LASSO:
      for (unsigned int i = 0; i < x.size(); ++i)
        if (x[i] > 0)
          g[i] += m_Lambda / n;
      break;
    case VOXEL_VARIANCE:
    {
      // An approximation: the row means count as constants, although
      // they move with the weights.
      vnl_vector<double> h(x.size(), 0.0);
      ForEachVoxelDeviation(
          x, [&](unsigned int c, double d, bool exponential) { h[c] += exponential ? d * std::exp(x[c]) : d; });
      g += 2 * m_Lambda * h / n;
      break;
    }
    case GROUP_LASSO:
      ForEachGroup(x.size(),
                   [&](unsigned int first, unsigned int size)
                   {
                     const double norm = x.extract(size, first).two_norm();
                     if (norm > 0)
                       for (unsigned int i = first; i < first + size; ++i)
                         g[i] += m_Lambda * std::sqrt(double(size)) / n * x[i] / norm;
                   });
      break;
    default:
      break;
    }
  }
};

#endif
