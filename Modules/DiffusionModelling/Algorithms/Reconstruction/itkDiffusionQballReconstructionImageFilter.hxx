/*
 * Runs in two phases: a single-threaded one turns the gradient set into a matrix, and a threaded
 * one applies that matrix voxel by voxel. SetGradientImage must come first, because it stores the
 * split into weighted and baseline entries on which both phases depend. At update,
 * BeforeThreadedGenerateData checks that split, has ComputeReconstructionMatrix fit Gaussian
 * kernels to the gradient directions and average them along each equator, and provides the
 * baseline image. DynamicThreadedGenerateData then only reads the matrix and the split, and each
 * call writes to its own region of the two images.
 */
#ifndef itkDiffusionQballReconstructionImageFilter_hxx
#define itkDiffusionQballReconstructionImageFilter_hxx

#include "itkDiffusionQballReconstructionImageFilter.h"
#include "itkOrientationDistributionFunction.h"

#include <itkImageRegionConstIterator.h>
#include <itkImageRegionIterator.h>
#include <itkNumericTraits.h>

#include <Eigen/SVD>

#include <algorithm>
#include <array>
#include <cmath>
#include <iostream>
#include <limits>
#include <locale>

namespace itk
{
  namespace QballDetail
  {
    /** Angle between two unit vectors, the cosine clamped to [-1, 1]. */
    inline double Angle(const double *a, const double *b)
    {
      // Rounding can push the dot product of two equal unit vectors slightly above 1, where acos
      // returns NaN; one such entry would spoil the whole kernel matrix.
      const double dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
      return std::acos(std::max(-1.0, std::min(1.0, dot)));
    }

    inline double Kernel(double theta, double sigma)
    {
      return std::exp(-theta * theta / (2 * sigma * sigma)) / (sigma * 2.5066282746310002);
    }

    // Eigen's Jacobi SVD rather than vnl's: the narrowest kernels give
    // matrices whose singular values span more than 30 orders of magnitude,
    // on which LINPACK fails to converge (and dumps the matrix to stderr).

    /** Largest over smallest of the min(rows, cols) singular values. */
    inline double ConditionNumber(const Eigen::MatrixXd &a)
    {
      // Without compute flags only the singular values are produced, which is enough here and
      // cheaper, as this runs once per tried width.
      const Eigen::JacobiSVD<Eigen::MatrixXd> svd(a);
      const Eigen::VectorXd &w = svd.singularValues();
      // A smallest singular value of 0 makes the quotient infinite, so such a width can never win
      // the search.
      return w.maxCoeff() / w.minCoeff();
    }

    /** Moore-Penrose pseudo-inverse; no singular value is truncated, only
     *  exact zeros are left out. */
    inline Eigen::MatrixXd PseudoInverse(const Eigen::MatrixXd &a)
    {
      // The thin factors fit any N: for N = 60 the input is 60 x 252, U is 60 x 60, V is 252 x 60
      // and the result is 252 x 60.
      const Eigen::JacobiSVD<Eigen::MatrixXd> svd(a, Eigen::ComputeThinU | Eigen::ComputeThinV);
      Eigen::VectorXd inverse = svd.singularValues();
      for (Eigen::Index k = 0; k < inverse.size(); ++k)
        inverse[k] = inverse[k] > 0 ? 1.0 / inverse[k] : 0.0;
      return svd.matrixV() * inverse.asDiagonal() * svd.matrixU().transpose();
    }
  } // namespace QballDetail

  template <class TR, class TG, class TO, int ND, int NC>
  void DiffusionQballReconstructionImageFilter<TR, TG, TO, ND, NC>::SetGradientImage(
    const GradientDirectionContainerType *directions, const GradientImagesType *dwi)
  {
    if (directions == nullptr || dwi == nullptr)
      itkExceptionMacro(<< "SetGradientImage needs a gradient container and a DWI");
    // Checked on a copy: a refused set leaves directions, counts and input as they were.
    const double b = m_BValue;
    // The b-value is read at this moment, so a later SetBValue does not repeat the split.
    auto split = vorn::qball::SplitGradients(directions, [b](const GradientDirectionType &g) {
      return vorn::IsBaselineBValue(vorn::BValueOfDirection(g, b));
    });
    vorn::qball::CheckComponentCount(split.weighted.size(), split.baselines.size(), dwi->GetNumberOfComponentsPerPixel());

    // From here on the new set is adopted. The direction count is the undoubled one until the next
    // update decides about mirroring.
    m_Gradients = std::move(split);
    m_NumberOfBaselineImages = static_cast<unsigned int>(m_Gradients.baselines.size());
    m_NumberOfGradientDirections = static_cast<unsigned int>(m_Gradients.weighted.size());
    this->ProcessObject::SetNthInput(0, const_cast<GradientImagesType *>(dwi));
    m_InputMode = 1;
  }

  template <class TR, class TG, class TO, int ND, int NC>
  auto DiffusionQballReconstructionImageFilter<TR, TG, TO, ND, NC>::GetGradientDirection(unsigned int i) const
    -> GradientDirectionType
  {
    // This check also protects the modulo below: with no weighted entries the count is 0 and every
    // index is refused before n = 0 could divide.
    if (i >= m_NumberOfGradientDirections)
      itkExceptionMacro(<< "Gradient direction " << i << "does not exist");
    const unsigned int n = static_cast<unsigned int>(m_Gradients.weighted.size());
    // With 30 weighted entries mirrored to 60, index 35 takes weighted entry 5 and returns it
    // negated.
    const GradientDirectionType &g = m_Gradients.directions->ElementAt(m_Gradients.weighted[i % n]);
    return i < n ? g : GradientDirectionType(-g);
  }

  template <class TR, class TG, class TO, int ND, int NC>
  void DiffusionQballReconstructionImageFilter<TR, TG, TO, ND, NC>::ComputeReconstructionMatrix()
  {
    using namespace QballDetail;
    if (vorn::qball::HasEqualDirections(m_Gradients.directions))
      itkWarningMacro(<< "Some of the Diffusion Gradients equal each other. Corresponding image data should be "
                         "averaged before calling this filter.");

    // Derived afresh from the split at every update, so N never grows.
    m_Gradients.SetDoubled(vorn::qball::OnHalfSphere(m_Gradients.directions, m_Gradients.weighted));
    const unsigned int N = static_cast<unsigned int>(m_Gradients.fit.size());
    // Must be set before the loop over GetGradientDirection below, whose bounds check would
    // otherwise still use the old count and refuse the mirrored half.
    m_NumberOfGradientDirections = N;
    // For N = 60 the root is about 38.8, which gives 39 points per equator.
    if (m_NumberOfEquatorSamplingPoints == 0)
      m_NumberOfEquatorSamplingPoints =
        static_cast<unsigned int>(std::ceil(std::sqrt(25.132741228718345 * static_cast<double>(N))));
    const unsigned int E = m_NumberOfEquatorSamplingPoints;

    // Q: the gradient directions, mirrored ones negated.
    std::vector<std::array<double, 3>> q(N);
    for (unsigned int j = 0; j < N; ++j)
    {
      const GradientDirectionType g = GetGradientDirection(j);
      q[j] = {g[0], g[1], g[2]};
    }
    const auto &table = *OrientationDistributionFunction<float, ND>::InitializeDirections();
    std::vector<std::array<double, 3>> odf(ND);
    for (unsigned int d = 0; d < ND; ++d)
      odf[d] = {table(0, d), table(1, d), table(2, d)};

    // The angles do not depend on the kernel width, so they are computed once and reused for every
    // width tried.
    Eigen::MatrixXd angles(N, ND);
    for (unsigned int j = 0; j < N; ++j)
      for (unsigned int d = 0; d < ND; ++d)
        angles(j, d) = Angle(q[j].data(), odf[d].data());

    // The kernel width with the best-conditioned kernel matrix; the search
    // ends at the fourth step without improvement.
    double bestCondition = std::numeric_limits<double>::max();
    double bestSigma = 0.5235987755982988;
    Eigen::MatrixXd best = Eigen::MatrixXd::Zero(N, ND);
    unsigned int misses = 0;
    double sigma = 0.01;
    // Tries widths from 0.01 to about 0.52 in steps of 0.01.
    for (unsigned int step = 0; step < 52; ++step)
    {
      Eigen::MatrixXd a(N, ND);
      for (unsigned int j = 0; j < N; ++j)
        for (unsigned int d = 0; d < ND; ++d)
          a(j, d) = Kernel(angles(j, d), sigma);
      const double c = ConditionNumber(a);
      std::cout << "Kernel width " << sigma << ": condition number " << c << std::endl;
      // Misses add up over the whole search and are not reset by an improvement: conditions 9, 7,
      // 8, 6, 7, 7, 8 stop at the last 8 and keep the width that gave 6. An infinite or NaN
      // condition compares false and counts as a miss.
      if (c < bestCondition)
      {
        best = a;
        bestCondition = c;
        bestSigma = sigma;
      }
      else if (++misses > 3)
        break;
      sigma += 0.01;
    }
    // Turns N signals into 252 kernel coefficients: w(d, j) is the share of signal j in the
    // coefficient of kernel d.
    const Eigen::MatrixXd w = PseudoInverse(best);
    std::cout << "choosing sigma = " << bestSigma << std::endl;

    // Row i of the matrix: the interpolation weights of the E points on the
    // equator of ODF direction i, summed. Built one direction at a time so
    // that the 252E x 252 interpolation matrix never exists as a whole.
    m_ReconstructionMatrix.set_size(ND, N);
    std::vector<double> f(ND), g(N);
    for (unsigned int i = 0; i < ND; ++i)
    {
      const double x = odf[i][0], y = odf[i][1], s = 1 + odf[i][2];
      const double v[3] = {x, y, s};
      float *row = m_ReconstructionMatrix[i];
      std::fill(row, row + N, 0.0f);
      for (unsigned int k = 0; k < E; ++k)
      {
        // k stops at E - 1, since k = E would sample the starting point a second time.
        const double theta = 6.283185307179586 * k / E;
        const double circle[3] = {std::cos(theta), std::sin(theta), 0.0};
        // R = (a+u)(a+u)^T / s - I, a the z axis, turns the z axis into u;
        // the equator of -z is the base circle itself.
        double point[3] = {circle[0], circle[1], circle[2]};
        // For u = (1, 0, 0), s is 1 and v is (1, 0, 1): the circle point (1, 0, 0) goes to (0, 0,
        // 1) and (0, 1, 0) to (0, -1, 0), both perpendicular to u.
        if (s != 0)
          for (unsigned int r = 0; r < 3; ++r)
          {
            double sum = 0;
            for (unsigned int c = 0; c < 3; ++c)
              sum += (v[r] * v[c] / s - (r == c ? 1.0 : 0.0)) * circle[c];
            point[r] = sum;
          }
        // Must use the width with which the chosen matrix was built, because the coefficients in w
        // belong to kernels of that width.
        for (unsigned int d = 0; d < ND; ++d)
          f[d] = Kernel(Angle(point, odf[d].data()), bestSigma);
        double rowSum = 0;
        for (unsigned int j = 0; j < N; ++j)
        {
          double value = 0;
          for (unsigned int d = 0; d < ND; ++d)
            value += f[d] * w(d, j);
          // Negative weights are dropped and the rest rescaled to a sum of 1, so each equator
          // point is a weighted mean of signals: 0.5, -0.1, 0.7 become about 0.42, 0, 0.58.
          g[j] = value < 0 ? 0.0 : value;
          rowSum += g[j];
        }
        for (unsigned int j = 0; j < N; ++j)
          row[j] += static_cast<float>(g[j] / rowSum);
      }
      // Each of the E points added about 1 to the row, so this division turns the sum into a mean.
      // A signal of 100 in every gradient therefore gives 100 in every ODF direction before
      // normalisation.
      float rowSum = 0.0f;
      for (unsigned int j = 0; j < N; ++j)
        rowSum += row[j];
      for (unsigned int j = 0; j < N; ++j)
        row[j] /= rowSum;
    }
    std::cout << "Reconstruction Matrix computed." << std::endl;
  }

  template <class TR, class TG, class TO, int ND, int NC>
  void DiffusionQballReconstructionImageFilter<TR, TG, TO, ND, NC>::BeforeThreadedGenerateData()
  {
    if (m_Gradients.weighted.empty())
      itkExceptionMacro(<< "Your image contains no diffusion gradients!");
    // Without a baseline no voxel could be reconstructed: refuse rather than
    // deliver an all-zero image.
    if (m_Gradients.baselines.empty())
      itkExceptionMacro(<< "No baseline image detected (no b-zero image)");
    const auto *dwi = vorn::qball::CheckedDwi<GradientImagesType>(this->ProcessObject::GetInput(0), m_Gradients);

    // Rewrites the split and the matrix that all threads read, so it has to finish before they
    // start.
    ComputeReconstructionMatrix();

    m_BZeroImage = vorn::qball::ImageOnGrid<BZeroImageType>(dwi);
  }

  template <class TR, class TG, class TO, int ND, int NC>
  void DiffusionQballReconstructionImageFilter<TR, TG, TO, ND, NC>::DynamicThreadedGenerateData(
    const OutputImageRegionType &region)
  {
    // The cast is unchecked because BeforeThreadedGenerateData has already passed this input
    // through CheckedDwi.
    const auto *dwi = static_cast<const GradientImagesType *>(this->ProcessObject::GetInput(0));
    ImageRegionConstIterator<GradientImagesType> git(dwi, region);
    ImageRegionIterator<OdfImageType> oit(this->GetOutput(), region);
    ImageRegionIterator<BZeroImageType> bit(m_BZeroImage, region);

    const unsigned int n = static_cast<unsigned int>(m_Gradients.fit.size());
    std::vector<float> signal(n);
    OdfPixelType odf;
    for (; !oit.IsAtEnd(); ++git, ++oit, ++bit)
    {
      const auto s = git.Get();
      const int b0 = vorn::qball::BaselineMean(s, m_Gradients.baselines);

      odf.Fill(0.0f);
      // A refused voxel keeps the zero ODF from the fill above. With the default threshold, the
      // lowest value of the pixel type, only a mean baseline of 0 is refused.
      if (b0 != 0 && b0 >= m_Threshold)
      {
        // Entry j must be the component measured along the direction of matrix column j; both
        // orders derive from the same split.
        for (unsigned int j = 0; j < n; ++j)
          signal[j] = static_cast<float>(s[m_Gradients.fit[j]]);
        // The logarithm is taken before the product, so this method averages log signals over the
        // equator rather than taking the log of an average.
        if (m_NormalizationMethod == ZeroBvalueNormalization)
          for (float &value : signal)
            value = std::log(value);
        vorn::qball::MultiplyFloat(m_ReconstructionMatrix, signal.data(), odf.GetDataPointer());

        switch (m_NormalizationMethod)
        {
          case StandardNormalization:
          {
            // Scales to Euclidean length 1, not to a sum of 1: 252 values of 2 have a norm of
            // about 31.7 and become about 0.063 each. A norm near 0 leaves the values unscaled
            // instead of dividing by it.
            double norm = 0;
            for (unsigned int i = 0; i < ND; ++i)
              norm += static_cast<double>(odf[i]) * odf[i];
            norm = std::sqrt(norm);
            if (norm >= 2.220446049250313e-16)
              for (unsigned int i = 0; i < ND; ++i)
                odf[i] = static_cast<float>(odf[i] / norm);
            break;
          }
          case ZeroBvalueNormalization:
          {
            // With b0 = 1000, a b-value of 1000 and all signals at 368, this gives (6.908 - 5.908)
            // / 1000, about 0.001.
            const float logB0 = static_cast<float>(std::log(static_cast<double>(b0)));
            for (unsigned int i = 0; i < ND; ++i)
              odf[i] = (logB0 - odf[i]) / m_BValue;
            break;
          }
          case ZeroNormalization:
            // Expresses the ODF as a fraction of the baseline, 300 over a b0 of 600 giving 0.5.
            // The test on entry has already excluded b0 = 0.
            for (unsigned int i = 0; i < ND; ++i)
              odf[i] = static_cast<float>(odf[i] * (1.0 / b0));
            break;
          default:
            break;
        }
      }
      for (unsigned int i = 0; i < ND; ++i)
        if (std::isnan(odf[i]))
        {
          odf.Fill(0.0f);
          break;
        }
      oit.Set(odf);
      // Written for refused voxels too, so the baseline image has no gaps where the threshold
      // rejected a voxel.
      bit.Set(static_cast<float>(b0));
    }
    // Printed once per processed region, which can be more often than there are threads.
    std::cout << "One Thread finished reconstruction\n" << std::flush;
  }

  template <class TR, class TG, class TO, int ND, int NC>
  void DiffusionQballReconstructionImageFilter<TR, TG, TO, ND, NC>::PrintSelf(std::ostream &os, Indent indent) const
  {
    // The classic locale keeps number formatting independent of the stream's settings; the
    // previous locale is restored at the end.
    const std::locale previous = os.imbue(std::locale::classic());
    Superclass::PrintSelf(os, indent);
    // Prints the address of the matrix, not its values.
    os << indent << "OdfReconstructionMatrix: " << &m_ReconstructionMatrix << std::endl;
    vorn::qball::PrintGradientSettings(
      os, indent, m_Gradients.directions, m_NumberOfGradientDirections, m_NumberOfBaselineImages, m_Threshold, m_BValue);
    os.imbue(previous);
  }
} // namespace itk

#endif
