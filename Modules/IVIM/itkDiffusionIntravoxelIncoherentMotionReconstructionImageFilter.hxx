/*
 * Fits the two-compartment IVIM decay to each voxel of a diffusion-weighted vector image and
 * writes f, D and D* to outputs 0, 1 and 2. BeforeThreadedGenerateData checks the acquisition and
 * splits the volumes into baselines and weighted ones; the voxel loop then divides by the
 * baseline, blanks weak measurements and fits with the method chosen in m_FitMethod. With
 * RegularizedFit the loop only stores start values and high-b signals in two images, and
 * AfterThreadedGenerateData runs the regularising driver on them and overwrites the maps. All
 * stages share m_VoxelRecord, which holds the index lists and b-values for the whole run beside
 * work arrays that change with each voxel.
 */
#ifndef itkDiffusionIntravoxelIncoherentMotionReconstructionImageFilter_hxx
#define itkDiffusionIntravoxelIncoherentMotionReconstructionImageFilter_hxx

#include "itkDiffusionIntravoxelIncoherentMotionReconstructionImageFilter.h"
#include "itkRegularizedIVIMReconstructionFilter.h"
#include "vornBValueShells.h"
#include "vornLog.h"

#include <itkImageRegionConstIterator.h>
#include <itkImageRegionConstIteratorWithIndex.h>
#include <itkImageRegionIterator.h>

#include <vnl/algo/vnl_levenberg_marquardt.h>
#include <vnl/algo/vnl_symmetric_eigensystem.h>
#include <vnl/vnl_matrix.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <iostream>
#include <limits>
#include <sstream>

namespace itk
{
  namespace ivim
  {
    // The perfusion term decays with d + dStar, so dStar is the excess over d and not the whole
    // rate. At b = 0 the result is 1 for any f, hence signals must be divided by the baseline
    // first. With f = 0.1, d = 0.001, dStar = 0.01 and b = 100 it gives 0.9 * exp(-0.1) + 0.1 *
    // exp(-1.1), about 0.848.
    inline double Model(double b, double f, double d, double dStar)
    {
      return (1 - f) * std::exp(-b * d) + f * std::exp(-b * (d + dStar));
    }

    // Soft bound that keeps the minimiser within 0 to 0.003. Normalised signals are of order 1, so
    // the penalty dominates quickly: d = 0.004 costs 400 and d = -0.00001 costs 1. It grows from 0
    // below the lower bound but jumps to about 300 just above the upper one.
    inline double DPenalty(double d)
    {
      return (d < 0 || d > 0.003) ? 100000 * std::abs(d) : 0.0;
    }

    // Same scheme with the wider range 0 to 0.3; just above the upper bound the cost jumps to
    // about 30000.
    inline double DStarPenalty(double dStar)
    {
      return (dStar < 0 || dStar > 0.3) ? 100000 * std::abs(dStar) : 0.0;
    }

    /** Levenberg-Marquardt of the function on the subset from the start
     *  values; the result is the minimiser's last x whatever it reports. */
    template <class TFunction>
    vnl_vector<double>
    Minimize(TFunction &&function, const IvimMeasurementSubset &subset, std::initializer_list<double> start)
    {
      // The function's f reads these members, so they must be filled before the minimiser runs,
      // and the function must have been constructed with subset.count residuals.
      function.signal = subset.signal;
      function.bValues = subset.bValues;
      vnl_vector<double> x(static_cast<unsigned int>(start.size()));
      std::copy(start.begin(), start.end(), x.begin());
      // The functions passed here declare no_gradient, so derivatives come from finite differences
      // of f. The minimiser needs at least as many residuals as unknowns, which is why the callers
      // test the subset's count before they call.
      vnl_levenberg_marquardt minimizer(function);
      minimizer.set_f_tolerance(0.0001);
      minimizer.minimize(x);
      return x;
    }
  } // namespace ivim

  // Three unknowns in the order f, D, D*.
  inline IVIM_3param::IVIM_3param(int numberOfResiduals)
      : IVIM_base(numberOfResiduals), vnl_least_squares_function(3, numberOfResiduals, no_gradient)
  {
  }

  inline void IVIM_3param::f(const vnl_vector<double> &x, vnl_vector<double> &fx)
  {
    // The penalty is added to each residual, so leaving the allowed range raises the whole sum of
    // squares whichever measurement dominates. x[0], the fraction, has no bound here; the voxel
    // loop clamps it afterwards.
    const double penalty = ivim::DPenalty(x[1]) + ivim::DStarPenalty(x[2]);
    for (int i = 0; i < count; ++i)
      fx[i] = std::abs(signal[i] - ivim::Model(bValues[i], x[0], x[1], x[2])) + penalty;
  }

  // Two unknowns, f then D; D* stays at the value given here throughout the fit.
  inline IVIM_fixdstar::IVIM_fixdstar(int numberOfResiduals, double dStar)
      : IVIM_base(numberOfResiduals), vnl_least_squares_function(2, numberOfResiduals, no_gradient), fixedDStar(dStar)
  {
  }

  inline void IVIM_fixdstar::f(const vnl_vector<double> &x, vnl_vector<double> &fx)
  {
    const double penalty = ivim::DPenalty(x[1]);
    for (int i = 0; i < count; ++i)
      fx[i] = std::abs(signal[i] - ivim::Model(bValues[i], x[0], x[1], fixedDStar)) + penalty;
  }

  // Two unknowns in the order D, then f, the reverse of the other functions; callers must unpack x
  // accordingly.
  inline IVIM_d_and_f::IVIM_d_and_f(int numberOfResiduals)
      : IVIM_base(numberOfResiduals), vnl_least_squares_function(2, numberOfResiduals, no_gradient)
  {
  }

  // Leaves out the perfusion term, which is justified only at high b-values where it has died
  // away: with D = 0.001 and D* = 0.01 its factor at b = 300 is exp(-3.3), about 0.04. What
  // remains is a single exponential that meets b = 0 at 1 - f.
  inline void IVIM_d_and_f::f(const vnl_vector<double> &x, vnl_vector<double> &fx)
  {
    const double penalty = ivim::DPenalty(x[0]);
    for (int i = 0; i < count; ++i)
      fx[i] = std::abs(signal[i] - (1 - x[1]) * std::exp(-bValues[i] * x[0])) + penalty;
  }

  // One unknown, D*, with D and f held at the results of an earlier fit.
  inline IVIM_dstar_only::IVIM_dstar_only(int numberOfResiduals, double d, double f)
      : IVIM_base(numberOfResiduals), vnl_least_squares_function(1, numberOfResiduals, no_gradient), fixedD(d),
        fixedF(f)
  {
  }

  inline void IVIM_dstar_only::f(const vnl_vector<double> &x, vnl_vector<double> &fx)
  {
    const double penalty = ivim::DStarPenalty(x[0]);
    for (int i = 0; i < count; ++i)
      fx[i] = std::abs(signal[i] - ivim::Model(bValues[i], fixedF, fixedD, x[0])) + penalty;
  }

  template <class TIn, class TOut>
  DiffusionIntravoxelIncoherentMotionReconstructionImageFilter<TIn, TOut>::
      DiffusionIntravoxelIncoherentMotionReconstructionImageFilter()
  {
    this->SetNumberOfRequiredOutputs(3);
    for (unsigned int i = 0; i < 3; ++i)
      this->SetNthOutput(i, this->MakeOutput(i));
    // The voxel loop writes its work arrays and results into the one m_VoxelRecord, so regions
    // processed at the same time would overwrite each other's values.
    Superclass::SetNumberOfWorkUnits(1);
  }

  // Drops the blanked measurements and keeps signal and b-value paired, in their original order.
  // Signals {0.9, blank, 0.5} at b {50, 100, 400} become {0.9, 0.5} at {50, 400} with count 2. The
  // exact comparison works because the marker is stored unchanged as a double. bValues must be at
  // least as long as signal; the result may be empty, so callers test count.
  template <class TIn, class TOut>
  IvimMeasurementSubset
  DiffusionIntravoxelIncoherentMotionReconstructionImageFilter<TIn, TOut>::SelectValidMeasurements(
      const vnl_vector<double> &signal, const vnl_vector<double> &bValues)
  {
    IvimMeasurementSubset subset;
    int count = 0;
    for (unsigned int i = 0; i < signal.size(); ++i)
      if (signal[i] != IvimBlankMarker)
        ++count;
    subset.signal.set_size(count);
    subset.bValues.set_size(count);
    int k = 0;
    for (unsigned int i = 0; i < signal.size(); ++i)
      if (signal[i] != IvimBlankMarker)
      {
        subset.signal[k] = signal[i];
        subset.bValues[k] = bValues[i];
        ++k;
      }
    subset.count = count;
    return subset;
  }

  namespace ivim
  {
    /** The baselines are the volumes of the lowest b-value, within 1 s/mm²: the b-values come back from float
     *  direction lengths. */
    inline bool IsLowestBValue(double b, double lowest) { return b <= lowest + 1.0; }
  } // namespace ivim

  // Decides from the b-values alone whether the chosen method can determine its unknowns, and
  // throws otherwise. It needs no image, and BeforeThreadedGenerateData calls it before any voxel
  // is fitted.
  template <class TIn, class TOut>
  void DiffusionIntravoxelIncoherentMotionReconstructionImageFilter<TIn, TOut>::CheckAcquisition() const
  {
    if (m_GradientDirectionContainer.IsNull() || m_GradientDirectionContainer->Size() == 0)
      itkExceptionMacro(<< "No gradient directions set.");
    // The negated comparison also rejects NaN, which a plain "less than 0" would let through.
    if (!(m_ReferenceBValue >= 0))
      itkExceptionMacro(<< "The reference b-value is " << m_ReferenceBValue
                        << "; set the DWI's reference b-value before Update.");
    std::vector<double> bValues;
    for (const GradientDirectionType &g : m_GradientDirectionContainer->CastToSTLConstContainer())
      bValues.push_back(vorn::BValueOfDirection(g, m_ReferenceBValue));
    // Dereferencing the minimum relies on the check for an empty container above.
    const double lowest = *std::min_element(bValues.begin(), bValues.end());
    if (!vorn::IsBaselineBValue(lowest))
      itkExceptionMacro(<< "An IVIM fit needs a baseline (b <= " << vorn::ZeroBValueThreshold
                        << "); the lowest b-value of the DWI is " << std::lround(lowest) << ".");

    // Counted in shells by the toolkit's one rule (b-values within
    // vorn::ShellTolerance of each other are one shell, b <= 20 a baseline), as the
    // kurtosis fit and the reconstructions count them: a scanner's jittered
    // b = 987 ... 1003 is one measurement of the decay, not seventeen.
    const vorn::BValueMapType shells = vorn::GroupShells(bValues);
    // Key 0 of the map is the baseline shell, so count(0) is 1 or 0 and the difference is the
    // number of weighted shells.
    const std::size_t weighted = shells.size() - shells.count(0);
    if (weighted == 0)
      itkExceptionMacro(<< "Only one b-value supplied. At least two needed for IVIM fit.");
    const auto low = static_cast<std::size_t>(std::count_if(shells.begin(), shells.end(), [&](const auto &shell) {
      return shell.first != 0 && shell.first <= m_HighBThreshold;
    }));
    const std::size_t high = weighted - low;

    std::ostringstream found;
    found << "; the DWI has " << vorn::WeightedShellsText(shells) << " above the baseline, " << low
          << " of them at or below the b-threshold (" << m_HighBThreshold << ").";

    // With a threshold of 250, shells at 0, 50, 400 and 800 give weighted = 3, low = 1 and high =
    // 2, which satisfies each method. Without the shell at 50, weighted = 2 and low = 0: the joint
    // fit throws, the fixed D* fit passes, and the high-b methods pass only while m_EstimateDStar
    // is off.
    switch (m_FitMethod)
    {
    case JointFit:
      if (weighted < 3 || low < 1)
        itkExceptionMacro(<< "The joint IVIM fit of f, D and D* needs at least three shells above the baseline, "
                             "at least one of them at or below the b-threshold, where D* shows"
                          << found.str());
      break;
    case FixedDStarFit:
      if (weighted < 2)
        itkExceptionMacro(<< "The IVIM fit of f and D with D* fixed needs at least two shells above the baseline"
                          << found.str());
      break;
    case HighBThenDStarFit:
    case LinearHighBThenDStarFit:
    case RegularizedFit:
      if (high < 2 || (m_EstimateDStar && low < 1))
        itkExceptionMacro(<< "The IVIM fit of D and f above the b-threshold needs at least two shells above it"
                          << (m_EstimateDStar ? ", and the fit of D* after it at least one between the baseline "
                                                "and the b-threshold"
                                              : "")
                          << found.str());
      break;
    default:
      break;
    }
  }

  // Prepares what stays the same for all voxels: the index lists, the b-values, the sizes of the
  // high-b arrays and, for the regularised fit, the two images handed to the driver.
  template <class TIn, class TOut>
  void DiffusionIntravoxelIncoherentMotionReconstructionImageFilter<TIn, TOut>::BeforeThreadedGenerateData()
  {
    const InputImageType *input = this->GetInput();
    const std::string inputClass = input->GetNameOfClass();
    if (inputClass != "VectorImage")
      itkExceptionMacro(<< "There is only one Gradient image. I expect that to be a VectorImage. "
                        << "But its of type: " << inputClass);

    // What the voxel loop indexes must exist: one direction per volume.
    if (m_GradientDirectionContainer.IsNull())
      itkExceptionMacro(<< "No gradient directions set; the DWI has " << input->GetNumberOfComponentsPerPixel()
                        << " volumes.");
    const unsigned int volumes = input->GetNumberOfComponentsPerPixel();
    if (m_GradientDirectionContainer->Size() != volumes)
      itkExceptionMacro(<< "The gradient table has " << m_GradientDirectionContainer->Size()
                        << " directions but the DWI has " << volumes << " volumes.");
    // Must come before the b-values are computed below, since each of them is derived from the
    // reference b-value.
    if (!(m_ReferenceBValue >= 0))
      itkExceptionMacro(<< "The reference b-value is " << m_ReferenceBValue
                        << "; set the DWI's reference b-value before Update.");

    IvimVoxelFitRecord &record = m_VoxelRecord;
    // The record outlives an Update, so the lists are emptied first; otherwise a second run would
    // append to the indices of the first.
    record.baselineIndices.clear();
    record.weightedIndices.clear();
    // The baselines are the volumes of the lowest b-value, found by b-value: a
    // baseline stored at b = 5 or 15 has a short direction of any orientation,
    // whose one-norm differs from volume to volume. Not every b-value up to the
    // toolkit's zero-b threshold: IVIM's low b-values (10, 20 ...) are its
    // measurements of the perfusion compartment.
    std::vector<double> bValues(volumes);
    for (unsigned int j = 0; j < volumes; ++j)
      bValues[j] = vorn::BValueOfDirection(m_GradientDirectionContainer->ElementAt(j), m_ReferenceBValue);
    CheckAcquisition();
    const double lowest = *std::min_element(bValues.begin(), bValues.end());
    // Each volume lands in exactly one list, in ascending order. For b = 0, 0.4, 10 and 20 the
    // first two are baselines and the last two are weighted.
    for (unsigned int j = 0; j < volumes; ++j)
      (ivim::IsLowestBValue(bValues[j], lowest) ? record.baselineIndices : record.weightedIndices).push_back(j);

    // An empty list counts as uniform: all_of then never calls the inner lambda, so front() is not
    // evaluated on it.
    auto sameParity = [](const std::vector<unsigned int> &indices) {
      return std::all_of(indices.begin(), indices.end(), [&](unsigned int i) { return i % 2 == indices.front() % 2; });
    };
    // Detects baselines and weighted volumes that alternate, such as baselines 0, 2, 4 and
    // weighted 1, 3, 5. Equal list lengths are essential, because the voxel loop then pairs the
    // k-th weighted volume with the k-th baseline.
    record.iteratedSequence = record.baselineIndices.size() == record.weightedIndices.size() &&
                              sameParity(record.baselineIndices) && sameParity(record.weightedIndices);
    if (record.iteratedSequence && m_Verbose)
      VORN_INFO << "Iterating b0 and diffusion weighted aquisition detected. Weighting each weighted measurement "
                   "with its own b0.";

    record.numWeighted = static_cast<int>(record.weightedIndices.size());
    record.bValues.set_size(record.numWeighted);
    // A direction's squared length scales the reference b-value: with a reference of 1000, a
    // vector of length 0.5 stands for b = 250. Entry k belongs to weightedIndices[k], not to
    // volume k.
    for (int k = 0; k < record.numWeighted; ++k)
      record.bValues[k] =
          m_ReferenceBValue * m_GradientDirectionContainer->ElementAt(record.weightedIndices[k]).squared_magnitude();

    if (m_Verbose)
    {
      std::cout << "ref bval: " << m_ReferenceBValue << "; b-values: ";
      for (unsigned int k = 0; k < record.bValues.size(); ++k)
        std::cout << record.bValues[k] << "; ";
      std::cout << std::endl;
    }

    // The entries are positions in the weighted list, not volume numbers. The strict comparison
    // puts a b-value equal to the threshold on the low side, as in CheckAcquisition. For the joint
    // and fixed D* fits the list stays empty.
    record.highBIndices.clear();
    if (m_FitMethod == HighBThenDStarFit || m_FitMethod == LinearHighBThenDStarFit || m_FitMethod == RegularizedFit)
      for (int k = 0; k < record.numWeighted; ++k)
        if (record.bValues[k] > m_HighBThreshold)
          record.highBIndices.push_back(k);
    record.numHighB = static_cast<int>(record.highBIndices.size());
    record.highBValues.set_size(record.numHighB);
    for (int i = 0; i < record.numHighB; ++i)
      record.highBValues[i] = record.bValues[record.highBIndices[i]];
    record.highBSignal.set_size(record.numHighB);

    if (m_FitMethod == RegularizedFit)
    {
      // Both images span the largest possible region because the driver works on the whole image,
      // even when a smaller output region is requested.
      const auto region = input->GetLargestPossibleRegion();
      m_HighBSignalImage = HighBSignalImageType::New();
      m_HighBSignalImage->SetSpacing(input->GetSpacing());
      m_HighBSignalImage->SetOrigin(input->GetOrigin());
      m_HighBSignalImage->SetDirection(input->GetDirection());
      m_HighBSignalImage->SetRegions(region);
      // At least one component, so that every pixel has memory behind it.
      m_HighBSignalImage->SetNumberOfComponentsPerPixel(std::max(1, record.numHighB));
      m_HighBSignalImage->Allocate();
      // Pixels the voxel loop does not visit keep the blank marker in each component, so they hold
      // no uninitialised values.
      typename HighBSignalImageType::PixelType blank(m_HighBSignalImage->GetNumberOfComponentsPerPixel());
      blank.Fill(static_cast<float>(IvimBlankMarker));
      m_HighBSignalImage->FillBuffer(blank);

      m_InitialParameterImage = ParameterImageType::New();
      m_InitialParameterImage->SetSpacing(input->GetSpacing());
      m_InitialParameterImage->SetOrigin(input->GetOrigin());
      m_InitialParameterImage->SetDirection(input->GetDirection());
      m_InitialParameterImage->SetRegions(region);
      m_InitialParameterImage->Allocate();
      // Start values in the order f, D, D*, which FitRegularizedStart and
      // AfterThreadedGenerateData also use. The voxel loop replaces them wherever it runs.
      typename ParameterImageType::PixelType start;
      start[0] = 0.5;
      start[1] = 0.01;
      start[2] = 0.001;
      m_InitialParameterImage->FillBuffer(start);
    }
  }

  // Finds D* by exhaustive search instead of a minimiser, so it needs no start value and cannot
  // settle in a local minimum between distant grid points. The grid has 100 points from 0.001 to
  // 0.14851 in steps of 0.00149, which is also the resolution of the result; best = 10, for
  // example, returns 0.0159.
  template <class TIn, class TOut>
  double DiffusionIntravoxelIncoherentMotionReconstructionImageFilter<TIn, TOut>::ScanDStar(
      const IvimMeasurementSubset &subset, double d, double f)
  {
    IVIM_dstar_only function(subset.count, d, f);
    function.signal = subset.signal;
    function.bValues = subset.bValues;
    vnl_vector<double> x(1);
    vnl_vector<double> residuals(subset.count);
    int best = -1;
    double bestError = 1111111111111111.0;
    for (int i = 0; i < 100; ++i)
    {
      // The whole grid lies inside the range of DStarPenalty, so the residuals here are pure
      // misfit.
      x[0] = 0.001 + i * 0.00149;
      function.f(x, residuals);
      const double error = residuals.two_norm();
      // A NaN error fails this comparison and can never win; among equal errors the smallest D* is
      // kept.
      if (error < bestError)
      {
        bestError = error;
        best = i;
      }
    }
    // No finite error anywhere: no D* to report (rather than the point before the grid).
    return best < 0 ? 0.0 : best * 0.00149 + 0.001;
  }

  // Fits D and f to the measurements above the b-threshold first, then scans D* over all valid
  // ones with D and f fixed. The three references must hold defaults on entry, because the early
  // returns leave them untouched; the voxel loop passes zeros.
  template <class TIn, class TOut>
  void DiffusionIntravoxelIncoherentMotionReconstructionImageFilter<TIn, TOut>::FitHighBThenDStar(bool linear,
                                                                                                  double &f,
                                                                                                  double &d,
                                                                                                  double &dStar)
  {
    IvimVoxelFitRecord &record = m_VoxelRecord;
    for (int i = 0; i < record.numHighB; ++i)
      record.highBSignal[i] = record.signal[record.highBIndices[i]];
    const IvimMeasurementSubset high = SelectValidMeasurements(record.highBSignal, record.highBValues);
    record.firstFitSignal = high.signal;
    record.firstFitBValues = high.bValues;

    // One point cannot separate D from f, so the line is drawn from signal 1 at b = 0 and f keeps
    // its default: a signal of 0.6 at b = 500 gives D = 0.51 / 500, about 0.00102. D* is not
    // estimated in this case.
    if (high.count == 1)
    {
      d = -std::log(high.signal[0]) / high.bValues[0];
      return;
    }
    if (high.count < 2)
      return;

    if (!linear)
    {
      const vnl_vector<double> x = ivim::Minimize(IVIM_d_and_f(high.count), high, {0.001, 0.1});
      // IVIM_d_and_f has D first, so the results are unpacked in that order.
      d = x[0];
      f = x[1];
    }
    else
    {
      // Total least squares line through (b, ln s).
      double meanX = 0;
      double meanY = 0;
      vnl_vector<double> y(high.count);
      for (int i = 0; i < high.count; ++i)
      {
        y[i] = std::log(high.signal[i]);
        meanX += high.bValues[i];
        meanY += y[i];
      }
      meanX /= high.count;
      meanY /= high.count;
      vnl_matrix<double> m(high.count, 2);
      for (int i = 0; i < high.count; ++i)
      {
        m(i, 0) = high.bValues[i] - meanX;
        m(i, 1) = y[i] - meanY;
        // The logarithm of a signal of zero or below is not finite and spoils the mean, which
        // turns at least one centred value into NaN. Returning here leaves f and D at their
        // defaults instead of passing NaN to the eigensystem.
        if (std::isnan(m(i, 1)))
          return;
      }
      // The centred points give a 2 x 2 scatter matrix; the eigenvector of its larger eigenvalue
      // is the direction of the line. The vector's sign is arbitrary but cancels in the slope v[1]
      // / v[0].
      const vnl_symmetric_eigensystem<double> eigen(m.transpose() * m);
      const vnl_vector<double> v =
          eigen.get_eigenvalue(0) > eigen.get_eigenvalue(1) ? eigen.get_eigenvector(0) : eigen.get_eigenvector(1);
      const double slope = v[1] / v[0];
      d = -slope;
      // The line meets b = 0 at ln(1 - f). Signals 0.6033 at b = 400 and 0.4044 at b = 800 give a
      // slope of -0.001 and a mean of -0.7054 at b = 600, so the intercept is -0.1054 and f = 1 -
      // 0.9 = 0.1.
      f = 1 - std::exp(meanY - slope * meanX);
    }

    if (m_EstimateDStar)
    {
      // The low b-values come back in here, since that is where the perfusion term still shows.
      // The f used by the scan is not yet clamped to 0 to 1.
      const IvimMeasurementSubset all = SelectValidMeasurements(record.signal, record.bValues);
      record.dStarFitSignal = all.signal;
      record.dStarFitBValues = all.bValues;
      if (all.count >= 2)
        dStar = ScanDStar(all, d, f);
    }
  }

  // Stores one voxel's input for the driver instead of a final result: a start estimate from the
  // high b-values and the high-b signals themselves. The f, D and D* of the calling loop stay 0
  // until AfterThreadedGenerateData replaces the maps.
  template <class TIn, class TOut>
  void DiffusionIntravoxelIncoherentMotionReconstructionImageFilter<TIn, TOut>::FitRegularizedStart(
      const typename InputImageType::IndexType &index)
  {
    IvimVoxelFitRecord &record = m_VoxelRecord;
    for (int i = 0; i < record.numHighB; ++i)
      record.highBSignal[i] = record.signal[record.highBIndices[i]];
    const IvimMeasurementSubset high = SelectValidMeasurements(record.highBSignal, record.highBValues);
    vnl_vector<double> x(2);
    // Fallback in the order D, f when fewer than two valid high-b measurements remain; the same
    // numbers start the minimiser.
    x[0] = 0.001;
    x[1] = 0.1;
    if (high.count >= 2)
      x = ivim::Minimize(IVIM_d_and_f(high.count), high, {0.001, 0.1});

    typename ParameterImageType::PixelType start;
    // Reorders from (D, f) to the image's (f, D, D*).
    start[0] = x[1];
    start[1] = x[0];
    start[2] = 0;
    m_InitialParameterImage->SetPixel(index, start);
    typename HighBSignalImageType::PixelType highB(m_HighBSignalImage->GetNumberOfComponentsPerPixel());
    highB.Fill(static_cast<float>(IvimBlankMarker));
    // Blanked measurements are copied as the marker, so each component still matches its entry in
    // highBValues.
    for (int i = 0; i < record.numHighB; ++i)
      highB[i] = static_cast<float>(record.highBSignal[i]);
    m_HighBSignalImage->SetPixel(index, highB);

    const auto region = this->GetInput()->GetLargestPossibleRegion();
    bool centre = true;
    // Picks the lower middle voxel on even sizes: a size of 5 gives offset 2, a size of 4 gives
    // offset 1. AfterThreadedGenerateData repeats this formula, and the two must agree for the
    // record to describe one voxel.
    for (unsigned int axis = 0; axis < 3; ++axis)
      centre = centre && index[axis] == region.GetIndex(axis) + (static_cast<long>(region.GetSize(axis)) - 1) / 2;
    // The next voxel overwrites the signal arrays of the record, so the centre voxel's data are
    // copied aside while they are current.
    if (centre && !m_Verbose)
    {
      record.firstFitSignal = high.signal;
      record.firstFitBValues = high.bValues;
      const IvimMeasurementSubset all = SelectValidMeasurements(record.signal, record.bValues);
      record.dStarFitSignal = all.signal;
      record.dStarFitBValues = all.bValues;
      m_CenterVoxelSignal = record.signalAll;
    }
  }

  template <class TIn, class TOut>
  void DiffusionIntravoxelIncoherentMotionReconstructionImageFilter<TIn, TOut>::DynamicThreadedGenerateData(
      const OutputImageRegionType &region)
  {
    IvimVoxelFitRecord &record = m_VoxelRecord;
    const int numBaseline = static_cast<int>(record.baselineIndices.size());
    ImageRegionConstIteratorWithIndex<InputImageType> in(this->GetInput(), region);
    ImageRegionIterator<OutputImageType> outF(this->GetOutput(0), region);
    ImageRegionIterator<OutputImageType> outD(this->GetOutput(1), region);
    ImageRegionIterator<OutputImageType> outDStar(this->GetOutput(2), region);

    record.signal.set_size(record.numWeighted);
    record.signalAll.set_size(record.numWeighted);
    for (; !in.IsAtEnd(); ++in, ++outF, ++outD, ++outDStar)
    {
      const typename InputImageType::PixelType pixel = in.Get();

      int s0 = 0;
      if (!record.iteratedSequence)
      {
        int sum = 0;
        for (unsigned int j : record.baselineIndices)
          sum += pixel[j];
        // Integer division drops the fraction: baselines of 1001 and 1002 average to 1001.
        s0 = numBaseline > 0 ? sum / numBaseline : 0;
      }
      for (int k = 0; k < record.numWeighted; ++k)
      {
        const double v = pixel[record.weightedIndices[k]];
        const double baseline = record.iteratedSequence ? pixel[record.baselineIndices[k]] : s0;
        // The small addend keeps the quotient finite for a zero baseline and is negligible
        // otherwise: 500 over a baseline of 1000 stays about 0.5.
        const double a = v / (baseline + 0.0001);
        record.signalAll[k] = a;
        // The threshold applies to the raw intensity, not to the ratio. signalAll keeps the ratio
        // of blanked measurements too, while the fits skip them.
        record.signal[k] = v > m_SignalThreshold ? a : IvimBlankMarker;
      }

      // A voxel with too few valid measurements for its method is written with these zeros.
      double f = 0;
      double d = 0;
      double dStar = 0;
      switch (m_FitMethod)
      {
      case JointFit:
      {
        const IvimMeasurementSubset valid = SelectValidMeasurements(record.signal, record.bValues);
        record.firstFitSignal = valid.signal;
        record.firstFitBValues = valid.bValues;
        // Three unknowns need three residuals. CheckAcquisition counts shells of the acquisition,
        // but blanking can still leave a single voxel with fewer measurements.
        if (valid.count >= 3)
        {
          const vnl_vector<double> x = ivim::Minimize(IVIM_3param(valid.count), valid, {0.1, 0.001, 0.01});
          f = x[0];
          d = x[1];
          dStar = x[2];
        }
        break;
      }
      case FixedDStarFit:
      {
        const IvimMeasurementSubset valid = SelectValidMeasurements(record.signal, record.bValues);
        record.firstFitSignal = valid.signal;
        record.firstFitBValues = valid.bValues;
        if (valid.count >= 2)
        {
          const vnl_vector<double> x = ivim::Minimize(IVIM_fixdstar(valid.count, m_FixedDStar), valid, {0.1, 0.001});
          f = x[0];
          d = x[1];
          // The fixed value is reported only when the fit ran; otherwise the D* map gets 0 like
          // the other two.
          dStar = m_FixedDStar;
        }
        break;
      }
      case HighBThenDStarFit:
      case LinearHighBThenDStarFit:
        FitHighBThenDStar(m_FitMethod == LinearHighBThenDStarFit, f, d, dStar);
        break;
      case RegularizedFit:
        FitRegularizedStart(in.GetIndex());
        break;
      default:
        break;
      }

      // The fitted fraction is kept before clamping, so the record still shows when a fit left the
      // range 0 to 1. D and D* are written without clamping.
      record.fUnclamped = f;
      if (f < 0)
        f = 0;
      else if (f > 1)
        f = 1;
      record.f = f;
      record.d = d;
      record.dStar = dStar;
      outF.Set(static_cast<TOut>(f));
      outD.Set(static_cast<TOut>(d));
      outDStar.Set(static_cast<TOut>(dStar));
    }
    if (m_Verbose)
      std::cout << "One Thread finished reconstruction" << std::endl;
  }

  // Does work for the regularised fit only; the other methods have already written their final
  // maps in the voxel loop.
  template <class TIn, class TOut>
  void DiffusionIntravoxelIncoherentMotionReconstructionImageFilter<TIn, TOut>::AfterThreadedGenerateData()
  {
    if (m_FitMethod != RegularizedFit)
      return;

    using DriverType = RegularizedIVIMReconstructionFilter<double, double, float>;
    auto driver = DriverType::New();
    driver->SetInput(m_InitialParameterImage);
    driver->SetReferenceImage(m_HighBSignalImage);
    // These b-values must be in the same order as the components of the reference image, which
    // both follow highBIndices.
    driver->SetBValues(m_VoxelRecord.highBValues);
    driver->SetNumberIterations(m_RegularizationIterations);
    driver->SetNumberOfWorkUnits(1);
    driver->SetLambda(m_RegularizationLambda);
    driver->Update();
    const ParameterImageType *result = driver->GetOutput();

    const auto largest = this->GetInput()->GetLargestPossibleRegion();
    typename InputImageType::IndexType centre;
    for (unsigned int axis = 0; axis < 3; ++axis)
      centre[axis] = largest.GetIndex(axis) + (static_cast<long>(largest.GetSize(axis)) - 1) / 2;

    // The maps are written where they are buffered; the driver covers the whole image.
    const OutputImageRegionType region = this->GetOutput(0)->GetRequestedRegion();
    ImageRegionConstIteratorWithIndex<ParameterImageType> it(result, region);
    ImageRegionIterator<OutputImageType> outF(this->GetOutput(0), region);
    ImageRegionIterator<OutputImageType> outD(this->GetOutput(1), region);
    ImageRegionIterator<OutputImageType> outDStar(this->GetOutput(2), region);
    for (; !it.IsAtEnd(); ++it, ++outF, ++outD, ++outDStar)
    {
      // The components are f, D and D*, in the order of the start image; f is clamped as in the
      // voxel loop.
      const typename ParameterImageType::PixelType c = it.Get();
      double f = c[0];
      if (f < 0)
        f = 0;
      else if (f > 1)
        f = 1;
      outF.Set(static_cast<TOut>(f));
      outD.Set(static_cast<TOut>(c[1]));
      outDStar.Set(static_cast<TOut>(c[2]));
      // After the voxel loop the record holds the values of the last voxel visited. Here the
      // results and signalAll are set to the centre voxel, to match the fit arrays
      // FitRegularizedStart saved for it.
      if (!m_Verbose && it.GetIndex() == centre)
      {
        m_VoxelRecord.f = f;
        m_VoxelRecord.d = c[1];
        m_VoxelRecord.dStar = c[2];
        m_VoxelRecord.signalAll = m_CenterVoxelSignal;
        VORN_INFO << "setting " << f << ";" << c[1] << ";" << c[2];
      }
    }
  }

  template <class TIn, class TOut>
  void DiffusionIntravoxelIncoherentMotionReconstructionImageFilter<TIn, TOut>::PrintSelf(std::ostream &os,
                                                                                          Indent indent) const
  {
    Superclass::PrintSelf(os, indent);
    if (m_GradientDirectionContainer)
    {
      os << indent << "GradientDirectionContainer: ";
      m_GradientDirectionContainer->Print(os, indent);
      os << std::endl;
    }
    else
      os << indent << "GradientDirectionContainer: (Gradient directions not set)" << std::endl;
  }
} // namespace itk

#endif
