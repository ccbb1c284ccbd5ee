/*
 * Fits the kurtosis model S = S0 exp(-b D + b^2 D^2 K / 6) to the measurements of a voxel and
 * writes D to output 0 and K to output 1. Before the threads start, the b-values, bounds and mask
 * are checked and the image to fit is chosen; each piece of the region then builds one
 * FitWorkspace and runs Fit on its voxels inside the mask. Fit looks for a log-linear start and
 * passes a least-squares function to MINPACK's lmder, which calls back through LmderAccess. S0 is
 * the first measurement or, with unweighted volumes omitted, a third unknown. The reference
 * b-value must be set before the gradient directions.
 */
#ifndef itkDiffusionKurtosisReconstructionImageFilter_hxx
#define itkDiffusionKurtosisReconstructionImageFilter_hxx

#include "itkDiffusionKurtosisReconstructionImageFilter.h"
#include "itkSmoothDwiChannels.h"
#include "vornMinpackLmder.h"
#include "vornBValueShells.h"

#include <itkImageRegionConstIterator.h>
#include <itkImageRegionIterator.h>

#include <vnl/algo/vnl_levenberg_marquardt.h>
#include <vnl/vnl_vector_ref.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <sstream>
#include <vector>

namespace itk
{
  namespace kurtosis
  {
    /** A b-value below it counts as unweighted. */
    constexpr double UnweightedLimit = 2.220446049250313e-16;

    /** 1e6 exp(-(distance from the bound) / w) within w = 2 % of the range of a bound (and beyond it). */
    inline double BoundTerm(double v, double lower, double upper)
    {
      // For the D range 0 to 0.004, w is 0.00008: D = 0.00004 costs 1e6 exp(-0.5), about 606531.
      // The term is 1e6 on the bound and about 367879 at the inner edge of the margin, then drops
      // to 0. An empty range would make w zero and the quotient undefined, which CheckKBounds
      // rules out for K.
      const double w = 0.02 * (upper - lower);
      if (v < lower + w)
        return 1000000 * std::exp(-(v - lower) / w);
      if (v > upper - w)
        return 1000000 * std::exp(-(upper - v) / w);
      return 0;
    }

    /** d BoundTerm / dv. */
    inline double BoundTermDerivative(double v, double lower, double upper)
    {
      // The branches must match those of BoundTerm, or the minimiser would get a slope that does
      // not belong to its residuals. The slope is negative near the lower bound and positive near
      // the upper one, so a descent step leads back into the range.
      const double w = 0.02 * (upper - lower);
      if (v < lower + w)
        return -1000000 / w * std::exp(-(v - lower) / w);
      if (v > upper - w)
        return 1000000 / w * std::exp(-(upper - v) / w);
      return 0;
    }

    /** The log-linear estimate of the unknowns: ln(s_i / s_0) = -b_i D + b_i^2 D^2 K / 6 solved by
     *  linear least squares in (-D, D^2 K / 6) (with omitUnweighted: ln s_i = ln S0 - b_i D + ...,
     *  S0 a third unknown). Only measurements above zero take part. False (x unchanged) when the
     *  estimate is undefined or not finite, when D is not positive, or when a bound is used and the
     *  estimate lies in the margin of a bound's penalty. */
    inline bool LogLinearStart(const vnl_vector<double> &signal,
                               const vnl_vector<double> &bValues,
                               bool omitUnweighted,
                               bool useBounds,
                               const vnl_vector<double> &lowerBounds,
                               const vnl_vector<double> &upperBounds,
                               vnl_vector<double> &x)
    {
      // With b = 1000 and 2000, D = 0.001 and K = 1, the logarithms are -0.8333 and -1.3333. The
      // solution is -0.001 for b and 1.6667e-7 for b^2, which gives back D = 0.001 and K = 6 *
      // 1.6667e-7 / 1e-6 = 1.
      const unsigned int unknowns = omitUnweighted ? 3 : 2;
      // With two unknowns every logarithm is taken relative to signal[0], so a first measurement
      // that is zero, negative or NaN leaves no estimate. The negated comparison is what catches
      // the NaN.
      if (!omitUnweighted && !(signal.size() > 0 && signal[0] > 0))
        return false;
      // Normal equations of the columns (1,) b, b^2.
      double normal[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
      double right[3] = {0, 0, 0};
      unsigned int used = 0;
      for (unsigned int i = 0; i < signal.size(); ++i)
      {
        if (!(signal[i] > 0))
          continue;
        const double b = bValues[i];
        const double y = omitUnweighted ? std::log(signal[i]) : std::log(signal[i] / signal[0]);
        // With two unknowns only the first two entries count, b and b^2; with three they are 1, b
        // and b^2. A baseline at b = 0 gives a row of zeros in the two-unknown case: it counts as
        // used but adds nothing to the sums.
        const double row[3] = {omitUnweighted ? 1.0 : b, omitUnweighted ? b : b * b, b * b};
        for (unsigned int r = 0; r < unknowns; ++r)
        {
          right[r] += row[r] * y;
          for (unsigned int c = 0; c < unknowns; ++c)
            normal[r][c] += row[r] * row[c];
        }
        ++used;
      }
      // This only counts measurements. Several of them at too few distinct b-values still pass
      // here and are left to the pivot test in the elimination.
      if (used < unknowns)
        return false;
      // Gaussian elimination with partial pivoting.
      for (unsigned int k = 0; k < unknowns; ++k)
      {
        unsigned int pivot = k;
        for (unsigned int r = k + 1; r < unknowns; ++r)
          if (std::abs(normal[r][k]) > std::abs(normal[pivot][k]))
            pivot = r;
        // A vanishing pivot means the b-values cannot tell the unknowns apart, for example when
        // all measurements share one b. A NaN pivot fails the negated test too.
        if (!(std::abs(normal[pivot][k]) > 1e-300))
          return false;
        std::swap(normal[k], normal[pivot]);
        std::swap(right[k], right[pivot]);
        for (unsigned int r = k + 1; r < unknowns; ++r)
        {
          const double factor = normal[r][k] / normal[k][k];
          for (unsigned int c = k; c < unknowns; ++c)
            normal[r][c] -= factor * normal[k][c];
          right[r] -= factor * right[k];
        }
      }
      double c[3] = {0, 0, 0};
      // Back substitution from the last unknown upwards. The index is signed because the loop ends
      // by going below zero.
      for (int k = static_cast<int>(unknowns) - 1; k >= 0; --k)
      {
        double sum = right[k];
        for (unsigned int j = k + 1; j < unknowns; ++j)
          sum -= normal[k][j] * c[j];
        c[k] = sum / normal[k][k];
      }
      const double linear = omitUnweighted ? c[1] : c[0];
      const double quadratic = omitUnweighted ? c[2] : c[1];
      // The fitted coefficients are -D and D^2 K / 6, so K follows only after D. A D of zero makes
      // K infinite or NaN, which the test below turns into a refusal.
      const double d = -linear;
      const double k = 6 * quadratic / (d * d);
      // The intercept is ln S0. An exponential that overflows to infinity or underflows to zero is
      // refused below.
      const double s0 = omitUnweighted ? std::exp(c[0]) : 1.0;
      if (!(d > 0) || !std::isfinite(d) || !std::isfinite(k) || !std::isfinite(s0) || !(s0 > 0))
        return false;
      // Inside the margins the penalty is zero, so an accepted start has no penalty at all. With D
      // bounds 0 and 0.004 the estimate must lie between 0.00008 and 0.00392; with K bounds 0 and
      // 2, between 0.04 and 1.96.
      if (useBounds)
        for (unsigned int u = 0; u < 2; ++u)
        {
          const double v = u == 0 ? d : k;
          const double w = 0.02 * (upperBounds[u] - lowerBounds[u]);
          if (!(v > lowerBounds[u] + w && v < upperBounds[u] - w))
            return false;
        }
      // x is written only after every test has passed, so a refusal leaves the caller's start
      // values whole.
      x[0] = d;
      x[1] = k;
      if (omitUnweighted)
        x[2] = s0;
      return true;
    }
  } // namespace kurtosis

  inline kurtosis_fit_lsq_function::kurtosis_fit_lsq_function(unsigned int numberOfUnknowns,
                                                              unsigned int numberOfResiduals)
      : vnl_least_squares_function(numberOfUnknowns, numberOfResiduals, use_gradient)
  {
  }

  // S0 is signal[0] and not an unknown here, so the first measurement must be the baseline. For S0
  // = 1000, b = 1000, D = 0.001 and K = 1 the exponent is 1/6 - 1 = -0.8333 and the value about
  // 434.6. On the log scale signal already holds logarithms, so the exponent is added instead.
  inline double kurtosis_fit_lsq_function::model_value(const vnl_vector<double> &x, unsigned int i) const
  {
    const double b = bValues[i];
    const double a = b * b * x[0] * x[0] * x[1] / 6 - b * x[0];
    return logScale ? signal[0] + a : signal[0] * std::exp(a);
  }

  // Only D and K are bounded; a fitted S0 has no term. f adds this sum to every residual, so
  // crossing a bound raises all of them together.
  inline double kurtosis_fit_lsq_function::bound_penalty(const vnl_vector<double> &x) const
  {
    if (!useBounds)
      return 0;
    return kurtosis::BoundTerm(x[0], lowerBounds[0], upperBounds[0]) +
           kurtosis::BoundTerm(x[1], lowerBounds[1], upperBounds[1]);
  }

  // The exponent's derivatives are b^2 D K / 3 - b for D and b^2 D^2 / 6 for K, times the model
  // value on the linear scale. With b = 1000, D = 0.001 and K = 1 they are about -666.7 and 0.1667
  // before scaling.
  inline void kurtosis_fit_lsq_function::model_gradient(const vnl_vector<double> &x,
                                                        unsigned int i,
                                                        double *gradient) const
  {
    const double b = bValues[i];
    const double a = b * b * x[0] * x[0] * x[1] / 6 - b * x[0];
    const double scale = logScale ? 1.0 : signal[0] * std::exp(a);
    gradient[0] = scale * (b * b * x[0] * x[1] / 3 - b);
    gradient[1] = scale * (b * b * x[0] * x[0] / 6);
  }

  // Computes the exponential once for both results, as the Jacobian needs both at each point. Its
  // formulas must stay equal to those of model_value and model_gradient, or residuals and
  // derivatives drift apart.
  inline double kurtosis_fit_lsq_function::model_value_and_gradient(const vnl_vector<double> &x,
                                                                  unsigned int i,
                                                                  double *gradient) const
  {
    const double b = bValues[i];
    const double a = b * b * x[0] * x[0] * x[1] / 6 - b * x[0];
    const double scale = logScale ? 1.0 : signal[0] * std::exp(a);
    gradient[0] = scale * (b * b * x[0] * x[1] / 3 - b);
    gradient[1] = scale * (b * b * x[0] * x[0] / 6);
    return logScale ? signal[0] + a : scale;
  }

  inline void kurtosis_fit_lsq_function::bound_penalty_gradient(const vnl_vector<double> &x, double *gradient) const
  {
    // Clears an entry for each unknown, so the S0 entry stays zero when there are three.
    for (unsigned int j = 0; j < x.size(); ++j)
      gradient[j] = 0;
    if (!useBounds)
      return;
    gradient[0] = kurtosis::BoundTermDerivative(x[0], lowerBounds[0], upperBounds[0]);
    gradient[1] = kurtosis::BoundTermDerivative(x[1], lowerBounds[1], upperBounds[1]);
  }

  // Sorts measurements into groups of equal b so that f and Jacobian evaluate the model once per
  // group instead of once per measurement. False means the groups cannot be used, and both callers
  // then go measurement by measurement with the same formulas.
  inline bool kurtosis_fit_lsq_function::GroupByBValue()
  {
    // b-values from gradient lengths differ where the lengths were stored to six decimals (a
    // relative 3e-6): one group holds the b-values within a relative 1e-5, which moves the model
    // by less than 1e-4 of the signal (b D <= 10), below the resolution of integer measurements.
    const auto same = [](double a, double b)
    { return std::abs(a - b) <= 1e-5 * std::max(std::abs(a), std::abs(b)); };
    const unsigned int count = signal.size();
    // Once the groups are fixed the b-values are no longer compared, which spares that work in
    // every evaluation. A function with fixed groups must therefore keep its b-values and number
    // of measurements.
    if (m_GroupsFixed)
      return m_Groups > 0 || count == 0;
    if (bValues.size() != count)
      return false;
    // The groups stay while the b-values do (the fit of an image changes only the signal).
    if (m_GroupedBValues.size() == count && std::equal(m_GroupedBValues.begin(), m_GroupedBValues.end(), bValues.begin()))
      return m_Groups > 0 || count == 0;
    m_GroupedBValues.assign(bValues.begin(), bValues.end());
    m_Group.resize(count);
    m_Groups = 0;
    for (unsigned int i = 0; i < count; ++i)
    {
      const double b = bValues[i];
      // The previous measurement's group first: b-values come in runs.
      unsigned int g = i > 0 && same(bValues[m_GroupFirst[m_Group[i - 1]]], b) ? m_Group[i - 1] : m_Groups;
      for (unsigned int h = 0; g == m_Groups && h < m_Groups; ++h)
        if (same(bValues[m_GroupFirst[h]], b))
          g = h;
      if (g == m_Groups)
      {
        // The callers keep group values in stack arrays of MaxGroups entries, so one group more
        // would overrun them. Zero groups records the failure, and a later call with the same
        // b-values returns false without sorting again.
        if (m_Groups == MaxGroups)
        {
          m_Groups = 0;
          return false;
        }
        m_GroupFirst[m_Groups++] = i;
      }
      m_Group[i] = g;
    }
    return true;
  }

  // A vnl_matrix is stored row by row: the next measurement lies cols() entries further, the next
  // unknown one entry further.
  inline void kurtosis_fit_lsq_function::gradf(const vnl_vector<double> &x, vnl_matrix<double> &jacobian)
  {
    Jacobian(x, jacobian.data_block(), jacobian.cols(), 1);
  }

  // Fills the derivatives of r^2 + penalty, which are -2 r dModel + dPenalty. The entry for
  // measurement i and unknown j goes to i * rowStride + j * columnStride, so one routine serves
  // both vnl's rows and MINPACK's columns. For r = 3, a model derivative of 0.5 and no penalty the
  // entry is -3.
  inline void kurtosis_fit_lsq_function::Jacobian(const vnl_vector<double> &x,
                                                  double *jacobian,
                                                  std::size_t rowStride,
                                                  std::size_t columnStride)
  {
    double penalty[3] = {0, 0, 0};
    bound_penalty_gradient(x, penalty);
    const unsigned int unknowns = x.size();
    if (GroupByBValue())
    {
      double value[MaxGroups];
      double model[MaxGroups][3] = {};
      for (unsigned int g = 0; g < m_Groups; ++g)
      {
        value[g] = model_value_and_gradient(x, m_GroupFirst[g], model[g]);
      }
      const unsigned int count = signal.size();
      if (rowStride == 1 && (unknowns == 2 || unknowns == 3))
      {
        // The minimiser's column layout: each column written as one run.
        double *d = jacobian, *k = jacobian + columnStride, *s0 = jacobian + 2 * columnStride;
        const double *measured = signal.data_block();
        for (unsigned int i = 0; i < count; ++i)
        {
          const unsigned int g = m_Group[i];
          const double r2 = -2 * (measured[i] - value[g]);
          d[i] = r2 * model[g][0] + penalty[0];
          k[i] = r2 * model[g][1] + penalty[1];
          if (unknowns == 3)
            s0[i] = r2 * model[g][2] + penalty[2];
        }
        return;
      }
      // The same sums for any other layout, such as the row order that gradf asks for.
      for (unsigned int i = 0; i < count; ++i)
      {
        const unsigned int g = m_Group[i];
        const double r = signal[i] - value[g];
        for (unsigned int j = 0; j < unknowns; ++j)
          jacobian[i * rowStride + j * columnStride] = -2 * r * model[g][j] + penalty[j];
      }
      return;
    }
    // Without groups the model is evaluated for each measurement. The result follows the same
    // formula, only with more exponentials.
    double model[3] = {0, 0, 0};
    for (unsigned int i = 0; i < signal.size(); ++i)
    {
      const double r = signal[i] - model_value_and_gradient(x, i, model);
      for (unsigned int j = 0; j < unknowns; ++j)
        jacobian[i * rowStride + j * columnStride] = -2 * r * model[j] + penalty[j];
    }
  }

  // Each entry is already a squared difference plus the penalty, and the minimiser squares it
  // again in its sum: a difference of 3 enters as 9 and counts 81. Large deviations thus weigh far
  // more than in ordinary least squares. Jacobian differentiates this form, so the two must change
  // together.
  inline void kurtosis_fit_lsq_function::f(const vnl_vector<double> &x, vnl_vector<double> &fx)
  {
    const double penalty = bound_penalty(x);
    if (GroupByBValue())
    {
      double value[MaxGroups];
      for (unsigned int g = 0; g < m_Groups; ++g)
        value[g] = model_value(x, m_GroupFirst[g]);
      for (unsigned int i = 0; i < signal.size(); ++i)
      {
        const double r = signal[i] - value[m_Group[i]];
        fx[i] = r * r + penalty;
      }
      return;
    }
    for (unsigned int i = 0; i < signal.size(); ++i)
    {
      const double r = signal[i] - model_value(x, i);
      fx[i] = r * r + penalty;
    }
  }

  inline kurtosis_fit_omit_unweighted::kurtosis_fit_omit_unweighted(unsigned int numberOfResiduals)
      : kurtosis_fit_lsq_function(3, numberOfResiduals)
  {
  }

  // S0 is the unknown x[2] instead of signal[0], so no measurement is tied to the curve and the
  // first one needs no special place.
  inline double kurtosis_fit_omit_unweighted::model_value(const vnl_vector<double> &x, unsigned int i) const
  {
    const double b = bValues[i];
    const double a = b * b * x[0] * x[0] * x[1] / 6 - b * x[0];
    return logScale ? std::log(x[2]) + a : x[2] * std::exp(a);
  }

  // The D and K entries follow the base class with x[2] in the place of signal[0]. The third is
  // the derivative by S0: the bare exponential on the linear scale, 1 / S0 on the log scale.
  inline void kurtosis_fit_omit_unweighted::model_gradient(const vnl_vector<double> &x,
                                                           unsigned int i,
                                                           double *gradient) const
  {
    const double b = bValues[i];
    const double a = b * b * x[0] * x[0] * x[1] / 6 - b * x[0];
    const double e = logScale ? 1.0 : std::exp(a);
    const double scale = logScale ? 1.0 : x[2] * e;
    gradient[0] = scale * (b * b * x[0] * x[1] / 3 - b);
    gradient[1] = scale * (b * b * x[0] * x[0] / 6);
    gradient[2] = logScale ? 1 / x[2] : e;
  }

  // The S0 entry needs the exponential without S0 and the other entries need it with S0, hence e
  // and scale. One call to exp covers the value and all three derivatives.
  inline double kurtosis_fit_omit_unweighted::model_value_and_gradient(const vnl_vector<double> &x,
                                                                       unsigned int i,
                                                                       double *gradient) const
  {
    const double b = bValues[i];
    const double a = b * b * x[0] * x[0] * x[1] / 6 - b * x[0];
    const double e = logScale ? 1.0 : std::exp(a);
    const double scale = logScale ? 1.0 : x[2] * e;
    gradient[0] = scale * (b * b * x[0] * x[1] / 3 - b);
    gradient[1] = scale * (b * b * x[0] * x[0] / 6);
    gradient[2] = logScale ? 1 / x[2] : e;
    return logScale ? std::log(x[2]) + a : scale;
  }

  namespace kurtosis
  {
    /** The function as MINPACK's lmder calls it: residuals for iflag 1, the Jacobian in columns
     *  for iflag 2, as vnl_levenberg_marquardt hands them on (a failure of the function stops the
     *  minimiser), without the copy and transposition of the Jacobian. */
    struct LmderAccess
    {
      static bool Evaluate(kurtosis_fit_lsq_function &function,
                           int iflag,
                           const double *x,
                           double *fvec,
                           double *fjac,
                           int ldfjac)
      {
        // These vectors are views on MINPACK's own arrays, so nothing is copied and f writes its
        // residuals straight into fvec. The const_cast only satisfies the view's constructor;
        // point itself is const.
        const vnl_vector_ref<double> point(function.get_number_of_unknowns(), const_cast<double *>(x));
        if (iflag == 1)
        {
          vnl_vector_ref<double> residuals(function.get_number_of_residuals(), fvec);
          function.f(point, residuals);
        }
        else if (iflag == 2)
        {
          function.Jacobian(point, fjac, 1, static_cast<std::size_t>(ldfjac));
        }
        // The flag is cleared before false is returned, so a failure stops this run without
        // carrying over to the next voxel that uses the same function.
        if (!function.failure)
          return true;
        function.clear_failure();
        return false;
      }

      // Call it only when the b-values are final and signal has its full length, because
      // GroupByBValue compares the two sizes and is not asked to sort again afterwards.
      static void FixGroups(kurtosis_fit_lsq_function &function)
      {
        function.GroupByBValue();
        function.m_GroupsFixed = true;
      }
    };
  } // namespace kurtosis

  template <class TIn, class TOut>
  DiffusionKurtosisReconstructionImageFilter<TIn, TOut>::DiffusionKurtosisReconstructionImageFilter() : m_StartValues(3)
  {
    // The order is that of the unknowns: D, K, S0. Fits with two unknowns take only the first two.
    // A voxel whose fit cannot run ends up with these values in the outputs.
    m_StartValues[0] = 0.001;
    m_StartValues[1] = 1.0;
    m_StartValues[2] = 1000;
    this->SetNumberOfRequiredOutputs(2);
    this->SetNthOutput(0, this->MakeOutput(0));
    this->SetNthOutput(1, this->MakeOutput(1));
    // Many small pieces of the image (clamped to ITK's limit): on a shared machine the threads
    // that run take the pieces of those that wait, instead of the fit waiting for the slowest.
    this->SetNumberOfWorkUnits(16 * MultiThreaderBase::GetGlobalDefaultNumberOfThreads());
  }

  // Turns the directions into one b-value per volume, using the reference b-value held at this
  // moment. A negative reference counts as not set and raises an exception.
  template <class TIn, class TOut>
  void DiffusionKurtosisReconstructionImageFilter<TIn, TOut>::SetGradientDirections(
      const GradientDirectionContainerType *directions)
  {
    if (m_ReferenceBValue < 0)
      itkExceptionMacro(<< "Specify reference b-value prior to setting the gradient directions.");
    if (directions == nullptr || directions->Size() == 0)
      itkExceptionMacro(<< "Empty gradient directions container retrieved");
    m_BValues.set_size(directions->Size());
    for (unsigned int j = 0; j < directions->Size(); ++j)
    {
      // Baselines stored at a small b-value count as b = 0, as everywhere in the toolkit.
      const double b = vorn::BValueOfDirection(directions->ElementAt(j), m_ReferenceBValue);
      // The exact zero matters: later steps recognise an unweighted volume by b < UnweightedLimit,
      // about 2.2e-16, which a small stored b-value would not meet.
      m_BValues[j] = vorn::IsBaselineBValue(b) ? 0.0 : b;
    }
    this->Modified();
  }

  // Requires as many weighted shells as there are unknowns, since repeated measurements at one b
  // add no new equation. A baseline with shells 1000 and 2000 is enough for D and K, but with the
  // baselines omitted the same data are refused, because S0 becomes a third unknown.
  template <class TIn, class TOut>
  void DiffusionKurtosisReconstructionImageFilter<TIn, TOut>::CheckAcquisition() const
  {
    const vorn::BValueMapType shells = vorn::GroupShells(std::vector<double>(m_BValues.begin(), m_BValues.end()));
    const bool baseline = shells.count(0) > 0;
    const std::size_t weighted = shells.size() - (baseline ? 1 : 0);
    if (m_OmitUnweighted ? weighted >= 3 : baseline && weighted >= 2)
      return;
    std::ostringstream found;
    if (!m_OmitUnweighted)
      found << (baseline ? "a baseline and " : "no baseline and ");
    found << vorn::WeightedShellsText(shells);
    if (m_OmitUnweighted)
      itkExceptionMacro(<< "A kurtosis fit with the baselines omitted (S0, D and K fitted) needs at least three "
                           "diffusion-weighted shells; the DWI has "
                        << found.str() << ".");
    itkExceptionMacro(<< "A kurtosis fit of D and K needs a baseline (b <= " << vorn::ZeroBValueThreshold
                      << ") and at least two diffusion-weighted shells, or at least three shells with the baselines "
                         "omitted; the DWI has "
                      << found.str() << ".");
  }

  // Equal bounds are refused as well as reversed ones, and so is a NaN, because the test is the
  // negation of lower < upper. Without K bounds in use the values do not matter.
  template <class TIn, class TOut>
  void
  DiffusionKurtosisReconstructionImageFilter<TIn, TOut>::CheckKBounds(bool useKBounds,
                                                                      const vnl_vector_fixed<double, 2> &kBounds) const
  {
    // The penalty's margin is 2 % of the range: an empty range has none.
    if (useKBounds && !(kBounds[0] < kBounds[1]))
      itkExceptionMacro(<< "The lower K bound " << kBounds[0] << " must lie below the upper K bound " << kBounds[1]
                        << ".");
  }

  // Prepares what stays the same between voxels: the function with its b-values, the tolerances
  // and the work arrays. Allocating them once spares each voxel that cost. With too few
  // measurements the workspace comes back without a function, which Fit takes as nothing to do.
  template <class TIn, class TOut>
  auto DiffusionKurtosisReconstructionImageFilter<TIn, TOut>::MakeFitWorkspace(
      const vnl_vector<double> &bValues,
      bool omitUnweighted,
      int fitScale,
      bool useKBounds,
      const vnl_vector_fixed<double, 2> &kBounds) const -> FitWorkspace
  {
    FitWorkspace workspace;
    workspace.omitUnweighted = omitUnweighted;
    const unsigned int count = bValues.size();
    // Fewer measurements than unknowns leave nothing to fit.
    if (count < (omitUnweighted ? 3u : 2u))
      return workspace;
    if (omitUnweighted)
      workspace.function = std::make_unique<kurtosis_fit_omit_unweighted>(count);
    else
      workspace.function = std::make_unique<kurtosis_fit_lsq_function>(2, count);
    kurtosis_fit_lsq_function &function = *workspace.function;
    function.logScale = fitScale != 0;
    // Sized now, though filled only in Fit, because the grouping below needs signal and bValues of
    // equal length.
    function.signal.set_size(count);
    function.bValues = bValues;
    if (useKBounds)
    {
      function.useBounds = true;
      function.lowerBounds.set_size(2);
      function.upperBounds.set_size(2);
      // Using K bounds also confines D, to the fixed range 0 to 0.004. Index 0 is D and index 1 is
      // K, as in x.
      function.lowerBounds[0] = 0;
      function.lowerBounds[1] = kBounds[0];
      function.upperBounds[0] = 0.004;
      function.upperBounds[1] = kBounds[1];
    }
    kurtosis::LmderAccess::FixGroups(function);
    // The settings vnl_levenberg_marquardt gives MINPACK's lmder, and its work arrays.
    const vnl_levenberg_marquardt defaults(function);
    // The minimiser object is created only to read its settings; Fit calls Lmder directly.
    workspace.fTolerance = defaults.get_f_tolerance();
    workspace.xTolerance = defaults.get_x_tolerance();
    workspace.gTolerance = defaults.get_g_tolerance();
    workspace.maxEvaluations = defaults.get_max_function_evals();
    const unsigned int unknowns = omitUnweighted ? 3 : 2;
    workspace.residuals.assign(count, 0.0);
    // One column of count entries for each unknown, the layout LmderAccess writes with m as the
    // column stride.
    workspace.jacobian.assign(static_cast<std::size_t>(count) * unknowns, 0.0);
    workspace.wa4.assign(count, 0.0);
    for (std::vector<double> *perUnknown : {&workspace.diag, &workspace.qtf, &workspace.wa1, &workspace.wa2, &workspace.wa3})
      perUnknown->assign(unknowns, 0.0);
    workspace.pivots.assign(unknowns, 0);
    return workspace;
  }

  // x enters with the start values and leaves with the result. signal must have as many entries as
  // the workspace has b-values. The workspace is changed by each call, so threads must not share
  // one.
  template <class TIn, class TOut>
  void DiffusionKurtosisReconstructionImageFilter<TIn, TOut>::Fit(FitWorkspace &workspace,
                                                                  const vnl_vector<double> &signal,
                                                                  vnl_vector<double> &x) const
  {
    // Fewer measurements than unknowns leave nothing to fit: the start values stay.
    if (!workspace.function)
      return;
    kurtosis_fit_lsq_function &function = *workspace.function;
    const unsigned int count = signal.size();
    function.clear_failure();
    // The function gets its own copy because the log scale overwrites it. The untouched signal
    // goes to LogLinearStart, which takes the logarithms itself.
    function.signal = signal;
    if (function.logScale)
      for (unsigned int i = 0; i < count; ++i)
      {
        // On the log scale a single zero or negative measurement gives up the whole voxel. On the
        // linear scale such a measurement stays in the fit and is left out of the start estimate
        // only.
        if (signal[i] < kurtosis::UnweightedLimit)
          function.throw_failure();
        else
          function.signal[i] = std::log(signal[i]);
      }
    // A measurement without a logarithm stops the minimiser before its first step.
    if (function.failure)
      return;
    // The minimiser starts from the log-linear estimate where there is one (the start values
    // otherwise): the squared residuals make its steps short far from the minimum, and this start
    // lies next to it, so it ends after a few evaluations at the same minimum.
    kurtosis::LogLinearStart(signal, function.bValues, workspace.omitUnweighted, function.useBounds,
                             function.lowerBounds, function.upperBounds, x);
    const auto evaluate = [&function](int iflag, const double *point, double *fvec, double *fjac, int ldfjac) {
      return kurtosis::LmderAccess::Evaluate(function, iflag, point, fvec, fjac, ldfjac);
    };
    int nfev = 0, njev = 0;
    const int m = static_cast<int>(count), n = static_cast<int>(x.size());
    // Lmder improves x in place. m appears twice, as the number of residuals and as the column
    // length of the Jacobian. After diag come MINPACK's mode and factor: mode 1 lets it scale the
    // unknowns itself, which matters as D near 0.001 and S0 near 1000 lie six orders of magnitude
    // apart.
    vorn::minpack::Lmder(evaluate, m, n, x.data_block(), workspace.residuals.data(), workspace.jacobian.data(), m,
                         workspace.fTolerance, workspace.xTolerance, workspace.gTolerance, workspace.maxEvaluations,
                         workspace.diag.data(), 1, 100.0, nfev, njev, workspace.pivots.data(), workspace.qtf.data(),
                         workspace.wa1.data(), workspace.wa2.data(), workspace.wa3.data(), workspace.wa4.data());
  }

  // Runs once before the pieces are handed out, so wrong settings raise an exception here instead
  // of inside the threads, and the mask and image they share are ready.
  template <class TIn, class TOut>
  void DiffusionKurtosisReconstructionImageFilter<TIn, TOut>::BeforeThreadedGenerateData()
  {
    const InputImageType *input = this->GetInput();
    const OutputImageRegionType region = this->GetOutput(0)->GetRequestedRegion();
    const unsigned int volumes = input->GetNumberOfComponentsPerPixel();
    // The threads index a pixel's components by b-value position, so the two counts must agree.
    if (m_BValues.size() != volumes)
      itkExceptionMacro(<< "The filter has " << m_BValues.size() << " b-values but the DWI has " << volumes
                        << " volumes; set the gradient directions of this DWI.");
    CheckAcquisition();
    CheckKBounds(m_UseKBounds, m_KBounds);

    if (m_MaskImage.IsNull())
    {
      const ImageRegion<3> largest = input->GetLargestPossibleRegion();
      // An empty map region means no restriction, and the whole image is fitted.
      const bool mapped = m_MapRegion.GetNumberOfPixels() > 0;
      if (mapped && !largest.IsInside(m_MapRegion))
        itkExceptionMacro(<< "The map region " << m_MapRegion << " does not lie inside the image region " << largest);
      auto mask = MaskImageType::New();
      mask->SetSpacing(input->GetSpacing());
      mask->SetOrigin(input->GetOrigin());
      mask->SetDirection(input->GetDirection());
      // The mask covers the whole image and not just the map region, so that it also covers any
      // requested region. Voxels outside the map region get 0 and are written as zeros.
      mask->SetRegions(largest);
      mask->Allocate();
      if (mapped)
      {
        mask->FillBuffer(0);
        for (ImageRegionIterator<MaskImageType> it(mask, m_MapRegion); !it.IsAtEnd(); ++it)
          it.Set(1);
      }
      else
      {
        mask->FillBuffer(1);
      }
      m_MaskImage = mask;
    }
    // A supplied mask may be smaller than the image. The threads iterate over it without further
    // checks, so it must hold every voxel of the requested region.
    if (!m_MaskImage->GetBufferedRegion().IsInside(region))
      itkExceptionMacro(<< "The mask's region " << m_MaskImage->GetBufferedRegion()
                        << " does not cover the region to fit " << region);

    if (m_SmoothSignal)
      m_FitImage = SmoothDwiChannels<TIn>(input, m_SmoothingSigma);
    else
      m_FitImage = const_cast<InputImageType *>(input);
  }

  // Called at the same time for different pieces. The index list, workspace, signal and x are
  // local to the call, and the mask and fit image are only read.
  template <class TIn, class TOut>
  void DiffusionKurtosisReconstructionImageFilter<TIn, TOut>::DynamicThreadedGenerateData(
      const OutputImageRegionType &region)
  {
    ImageRegionConstIterator<MaskImageType> mask(m_MaskImage, region);
    ImageRegionConstIterator<InputImageType> in(m_FitImage, region);
    ImageRegionIterator<OutputImageType> outD(this->GetOutput(0), region);
    ImageRegionIterator<OutputImageType> outK(this->GetOutput(1), region);

    const unsigned int volumes = m_BValues.size();
    std::vector<unsigned int> used;
    // Collects the volumes that take part. Without omission that is all of them; otherwise only
    // those with b at or above the limit.
    for (unsigned int j = 0; j < volumes; ++j)
      if (!m_OmitUnweighted || !(m_BValues[j] < kurtosis::UnweightedLimit))
        used.push_back(j);
    // The first measurement stands for S0: a DWI whose first volume is weighted
    // has its first baseline moved to the front.
    const auto firstBaseline = std::find_if(used.begin(), used.end(), [&](unsigned int j)
                                            { return m_BValues[j] < kurtosis::UnweightedLimit; });
    // For b-values 1000, 0, 2000, 0 the list 0, 1, 2, 3 becomes 1, 0, 2, 3: only the first
    // baseline moves and the rest keep their order. With the baselines omitted none is found and
    // nothing moves.
    if (firstBaseline != used.end())
      std::rotate(used.begin(), firstBaseline, std::next(firstBaseline));
    vnl_vector<double> bValues(static_cast<unsigned int>(used.size()));
    for (unsigned int i = 0; i < used.size(); ++i)
      bValues[i] = m_BValues[used[i]];
    vnl_vector<double> signal(static_cast<unsigned int>(used.size()));
    // One function and minimiser for the whole region: only the signal changes between voxels.
    FitWorkspace workspace = MakeFitWorkspace(bValues, m_OmitUnweighted, m_FitScale, m_UseKBounds, m_KBounds);
    vnl_vector<double> x(m_OmitUnweighted ? 3 : 2);

    for (; !in.IsAtEnd(); ++mask, ++in, ++outD, ++outK)
    {
      if (mask.Get() <= 0)
      {
        x.fill(0);
      }
      else
      {
        // x still holds the previous voxel's result. Without this reset, a voxel whose fit stops
        // early would be written with the values of its neighbour.
        for (unsigned int j = 0; j < x.size(); ++j)
          x[j] = m_StartValues[j];
        const typename InputImageType::PixelType pixel = in.Get();
        // Picks the components in the order of used, which is also the order of bValues, so
        // signal[i] and bValues[i] belong together.
        for (unsigned int i = 0; i < used.size(); ++i)
          signal[i] = static_cast<double>(pixel[used[i]]);
        Fit(workspace, signal, x);
      }
      outD.Set(static_cast<TOut>(x[0]));
      outK.Set(static_cast<TOut>(x[1]));
    }
  }

  // Fits one voxel with the settings in configuration instead of the filter's own; only the start
  // values come from the filter. The b-values are taken as given: a measurement counts as
  // unweighted only below UnweightedLimit, so b = 5 is weighted here.
  template <class TIn, class TOut>
  KurtosisVoxelFitRecord DiffusionKurtosisReconstructionImageFilter<TIn, TOut>::FitSingleVoxel(
      const typename InputImageType::PixelType &signal,
      const vnl_vector<double> &bValues,
      KurtosisFitConfiguration configuration) const
  {
    if (signal.Size() != bValues.size())
      itkExceptionMacro(<< "The voxel has " << signal.Size() << " measurements but " << bValues.size()
                        << " b-values are given.");
    CheckKBounds(configuration.useKBounds, configuration.kBounds);

    KurtosisVoxelFitRecord record;
    const unsigned int n = bValues.size();
    record.bValues = bValues;
    record.signal.set_size(n);
    for (unsigned int j = 0; j < n; ++j)
      record.signal[j] = static_cast<double>(signal[j]);

    // The fit lists hold every measurement except omitted baselines, the kept lists also leave out
    // high b-values. For b = 0, 1000, 2000, 3000 and a limit of 2500 the record lists four
    // measurements while three are fitted. A b equal to the limit is kept.
    std::vector<double> fitB, fitS, keptB, keptS;
    double unweightedSum = 0;
    unsigned int unweightedCount = 0;
    for (unsigned int j = 0; j < n; ++j)
    {
      const double b = bValues[j];
      const bool unweighted = b < kurtosis::UnweightedLimit;
      if (unweighted)
      {
        // Summed before the omission test, so the mean signal covers the baselines even when the
        // fit leaves them out.
        unweightedSum += record.signal[j];
        ++unweightedCount;
      }
      if (configuration.omitUnweighted && unweighted)
        continue;
      fitB.push_back(b);
      fitS.push_back(record.signal[j]);
      if (configuration.excludeHighB && b > configuration.highBLimit)
        continue;
      keptB.push_back(b);
      keptS.push_back(record.signal[j]);
    }
    record.fitBValues = vnl_vector<double>(fitB.data(), static_cast<unsigned int>(fitB.size()));
    record.fitSignal = vnl_vector<double>(fitS.data(), static_cast<unsigned int>(fitS.size()));

    // With too few kept measurements Fit returns at once, and the record then shows these start
    // values as D, K and S0.
    vnl_vector<double> x = m_StartValues.extract(configuration.omitUnweighted ? 3 : 2);
    FitWorkspace workspace =
        MakeFitWorkspace(vnl_vector<double>(keptB.data(), static_cast<unsigned int>(keptB.size())),
                         configuration.omitUnweighted,
                         configuration.fitScale,
                         configuration.useKBounds,
                         configuration.kBounds);
    Fit(workspace, vnl_vector<double>(keptS.data(), static_cast<unsigned int>(keptS.size())), x);

    record.omitUnweighted = configuration.omitUnweighted;
    record.d = x[0];
    record.k = x[1];
    if (configuration.omitUnweighted)
    {
      record.fittedS0 = x[2];
      // The share by which the fitted S0 falls short of the voxel's first measurement: 900 against
      // 1000 gives 0.1, and a higher fitted S0 gives a negative number. The floor of 0.01 prevents
      // a division by zero or by a negative signal.
      record.s0Deficit = 1 - x[2] / std::max(0.01, n > 0 ? record.signal[0] : 0.0);
    }
    // NaN marks a voxel without unweighted measurements, which a mean of 0 could not be told apart
    // from.
    record.meanUnweightedSignal =
        unweightedCount > 0 ? unweightedSum / unweightedCount : std::numeric_limits<double>::quiet_NaN();
    return record;
  }
} // namespace itk

#endif
