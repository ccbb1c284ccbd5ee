/*
 * Fits spherical harmonics to the diffusion-weighted signal of each voxel through matrices
 * computed once per update. SetGradientImage splits the volumes and stores the DWI; GenerateData
 * then allocates the output, lets BeforeThreadedGenerateData build the matrices and side images,
 * and passes voxel rows to ReconstructRegion. There the signal is normalised, multiplied into
 * coefficients and ODF values, and the ODF normalised in turn. The normalisation method is
 * switched on in NormalizeSignal, BuildReconstructionMatrices and NormalizeOdf, and these three
 * choices have to fit together. The fit list of the gradient split sets the order of both matrix
 * columns and signal samples.
 */
#ifndef itkAnalyticalDiffusionQballReconstructionImageFilter_hxx
#define itkAnalyticalDiffusionQballReconstructionImageFilter_hxx

#include "itkAnalyticalDiffusionQballReconstructionImageFilter.h"
#include "itkOrientationDistributionFunction.h"
#include "vornDiffusionModellingHelperFunctions.h"
#include "vornDynamicWork.h"
#include "vornException.h"

#include <itkImageRegionConstIterator.h>
#include <itkImageRegionIterator.h>
#include <vnl/algo/vnl_svd.h>

#include <cmath>
#include <iostream>
#include <locale>

namespace itk
{
  template <class TR, class TG, class TO, int L, int ND>
  void AnalyticalDiffusionQballReconstructionImageFilter<TR, TG, TO, L, ND>::SetGradientImage(
    const GradientDirectionContainerType *directions, const GradientImagesType *dwi)
  {
    // The member starts at -1, so a negative value means that none was set; zero is accepted.
    if (m_BValue < 0)
      vornThrow() << "B-value needs to be set before gradient image! " << m_BValue;
    if (directions == nullptr || dwi == nullptr)
      itkExceptionMacro(<< "SetGradientImage needs a gradient container and a DWI");

    // Everything is checked on a copy first: a refused gradient set leaves the
    // filter's directions, counts and input as they were.
    const float b = m_BValue;
    // A direction's length scales the b-value by its square: with b = 3000, a vector of length 0.5
    // stands for 0.25 * 3000 = 750, and a zero vector for 0.
    auto split = vorn::qball::SplitGradients(directions, [b](const GradientDirectionType &g) {
      const float norm = static_cast<float>(g.magnitude());
      return vorn::IsBaselineBValue(norm * norm * b);
    });
    if (split.baselines.empty())
      itkExceptionMacro(<< "No baseline image detected (no b-zero image)");
    vorn::qball::CheckComponentCount(split.weighted.size(), split.baselines.size(), dwi->GetNumberOfComponentsPerPixel());

    // No check follows this point, which is what keeps a refused call from leaving a half-changed
    // state.
    m_Gradients = std::move(split);
    m_NumberOfBaselineImages = static_cast<unsigned int>(m_Gradients.baselines.size());
    // The undoubled count; BuildReconstructionMatrices replaces it with the number of fit columns.
    m_NumberOfGradientDirections = static_cast<unsigned int>(m_Gradients.weighted.size());
    // SetNthInput takes a non-const object, hence the cast; the filter itself reads the DWI as
    // const. The call goes through ProcessObject because the DWI is a vector image, not the scalar
    // image type the superclass declares as its input.
    this->ProcessObject::SetNthInput(0, const_cast<GradientImagesType *>(dwi));
  }

  template <class TR, class TG, class TO, int L, int ND>
  auto AnalyticalDiffusionQballReconstructionImageFilter<TR, TG, TO, L, ND>::GetGradientImage() const
    -> const GradientImagesType *
  {
    // The superclass getter would cast to the scalar image type. The dynamic cast here gives null
    // for an input of another type as well.
    return dynamic_cast<const GradientImagesType *>(this->ProcessObject::GetInput(0));
  }

  template <class TR, class TG, class TO, int L, int ND>
  auto AnalyticalDiffusionQballReconstructionImageFilter<TR, TG, TO, L, ND>::GetGradientDirection(unsigned int i) const
    -> GradientDirectionType
  {
    // Before SetGradientImage the count is 0, so every index throws and the modulo below never
    // divides by zero. With 60 weighted volumes doubled to 120, index 75 leads to weighted entry
    // 15.
    if (i >= m_NumberOfGradientDirections)
      itkExceptionMacro(<< "Gradient direction " << i << "does not exist");
    // The doubled fit repeats the directions unchanged.
    return m_Gradients.directions->ElementAt(m_Gradients.weighted[i % m_Gradients.weighted.size()]);
  }

  template <class TR, class TG, class TO, int L, int ND>
  void AnalyticalDiffusionQballReconstructionImageFilter<TR, TG, TO, L, ND>::CheckEnoughDirections() const
  {
    // Counts the weighted volumes before any doubling, since repeated directions add no
    // information to the fit. Order 4 needs 5 * 6 / 2 = 15 directions, order 8 needs 9 * 10 / 2 =
    // 45.
    if (m_Gradients.weighted.size() < NumberOfShCoefficients)
      itkExceptionMacro(<< "Not enough gradient directions supplied (" << m_Gradients.weighted.size()
                        << "). At least " << NumberOfShCoefficients << " needed for SH-order " << L);
  }

  template <class TR, class TG, class TO, int L, int ND>
  void AnalyticalDiffusionQballReconstructionImageFilter<TR, TG, TO, L, ND>::AllocateOutputs()
  {
    if (m_ComputeOdfs)
    {
      Superclass::AllocateOutputs();
      return;
    }
    // The grid stays; no pixel is kept.
    OdfImageType *output = this->GetOutput();
    // Only the buffered region is emptied. The requested region stays, and GenerateData still
    // takes its voxel rows from it.
    OutputImageRegionType empty = output->GetRequestedRegion();
    empty.SetSize({{0, 0, 0}});
    output->SetBufferedRegion(empty);
    output->Allocate();
  }

  template <class TR, class TG, class TO, int L, int ND>
  void AnalyticalDiffusionQballReconstructionImageFilter<TR, TG, TO, L, ND>::BeforeThreadedGenerateData()
  {
    CheckEnoughDirections();
    const auto *dwi = vorn::qball::CheckedDwi<GradientImagesType>(this->ProcessObject::GetInput(0), m_Gradients);
    // The method is an enum that callers fill from a number, so a value outside the listed codes
    // can arrive here.
    if (m_NormalizationMethod < Standard || m_NormalizationMethod > NonNegativeSolidAngle)
      itkExceptionMacro(<< "Unknown normalization method " << static_cast<int>(m_NormalizationMethod));

    BuildReconstructionMatrices();

    // The side images are made anew on each update, after the matrices have been built without an
    // exception.
    m_B0Image = vorn::qball::ImageOnGrid<BZeroImageType>(dwi);
    // Null when no ODFs are wanted; ReconstructRegion must test m_ComputeOdfs before touching it.
    m_OdfSumImage = m_ComputeOdfs ? vorn::qball::ImageOnGrid<BZeroImageType>(dwi) : nullptr;
    m_CoefficientImage = vorn::qball::ImageOnGrid<CoefficientImageType>(dwi);
  }

  template <class TR, class TG, class TO, int L, int ND>
  void AnalyticalDiffusionQballReconstructionImageFilter<TR, TG, TO, L, ND>::BuildReconstructionMatrices()
  {
    m_NumberOfCoefficients = static_cast<int>(NumberOfShCoefficients);
    CheckEnoughDirections();
    // Only a warning: equal directions stay in the fit, each with its own column.
    if (vorn::qball::HasEqualDirections(m_Gradients.directions))
      itkWarningMacro(<< "Some of the Diffusion Gradients equal each other. Corresponding image data should be "
                         "averaged before calling this filter.");

    // Directions all on one half of the sphere enter the fit twice; the
    // split itself never changes, so repeated updates never double again.
    m_Gradients.SetDoubled(vorn::qball::OnHalfSphere(m_Gradients.directions, m_Gradients.weighted));
    const unsigned int n = static_cast<unsigned int>(m_Gradients.fit.size());
    // Lets GetGradientDirection accept the whole doubled range after an update.
    m_NumberOfGradientDirections = n;

    // Column k belongs to volume fit[k]. ReconstructRegion fills its signal vector in the same
    // order, and the two must stay in step.
    vnl_matrix<double> fitDirections(3, n);
    for (unsigned int k = 0; k < n; ++k)
      fitDirections.set_column(k, m_Gradients.directions->ElementAt(m_Gradients.fit[k]).as_ref());
    const vnl_matrix<float> basis = vorn::sh::CalcShBasisForDirections(L, fitDirections, true);

    const unsigned int nc = NumberOfShCoefficients;
    vnl_matrix<float> lap(nc, nc, 0.0f), legendre(nc, nc, 0.0f);
    for (int l = 0; l <= L; l += 2)
      for (int m = -l; m <= l; ++m)
      {
        // Numbers the coefficients without gaps: l = 0 takes index 0, l = 2 takes 1 to 5 and l = 4
        // takes 6 to 14.
        const int j = l * (l + 1) / 2 + m;
        lap(j, j) = static_cast<float>(-l * (l + 1));
        legendre(j, j) = static_cast<float>(vorn::sh::legendre0(l));
      }

    const vnl_matrix<float> basisT = basis.transpose();
    // Normal equations of the fit with a penalty of Lambda * (l(l + 1))^2 on the diagonal: nothing
    // for l = 0, 36 Lambda for l = 2, 400 Lambda for l = 4. High orders are damped most, and
    // Lambda = 0 leaves plain least squares.
    const vnl_matrix<float> normal = basisT * basis + static_cast<float>(m_Lambda) * (lap * lap);
    vnl_svd<float> svd(normal, 0.0);
    // One row per coefficient and one column per fit sample; multiplied by a signal vector it
    // gives the coefficients directly.
    m_CoefficientReconstructionMatrix = svd.pinverse() * basisT;

    switch (m_NormalizationMethod)
    {
      case Standard:
      case LogB0PerBValue:
      case DivideByB0:
      case NoNormalization:
        m_CoefficientReconstructionMatrix = legendre * m_CoefficientReconstructionMatrix;
        break;
      // The Laplacian entry for l = 0 is zero, so the first row of the matrix vanishes.
      // Coefficient 0 of this method therefore comes entirely from the constant added in
      // ReconstructRegion.
      case SolidAngle:
        // 1/(8 pi) as a float, applied to P before Lap.
        m_CoefficientReconstructionMatrix = ((0.039788734f * legendre) * lap) * m_CoefficientReconstructionMatrix;
        break;
      // The remaining methods keep the plain fit, so their coefficients describe the normalised
      // signal itself.
      default:
        break;
    }

    const auto &odfDirections = *OrientationDistributionFunction<float, ND>::InitializeDirections();
    m_OdfShBasisMatrix = vorn::sh::CalcShBasisForDirections(L, odfDirections.as_matrix(), true);
    // Goes from signal to ODF in one product, bypassing the coefficients and with them the
    // constant added to the first one. For order 4 and 60 samples, 252 x 15 times 15 x 60 gives
    // 252 x 60.
    m_OdfReconstructionMatrix = m_OdfShBasisMatrix * m_CoefficientReconstructionMatrix;
    m_OdfReconstructionMatrixT = m_OdfReconstructionMatrix.transpose();
    m_CoefficientReconstructionMatrixT = m_CoefficientReconstructionMatrix.transpose();
    m_OdfShBasisMatrixT = m_OdfShBasisMatrix.transpose();
  }

  template <class TR, class TG, class TO, int L, int ND>
  void AnalyticalDiffusionQballReconstructionImageFilter<TR, TG, TO, L, ND>::NormalizeSignal(float *v,
                                                                                             unsigned int n,
                                                                                             int b0) const
  {
    // Works on the samples before the fit. The caller has already excluded b0 = 0, so the
    // divisions below need no test.
    switch (m_NormalizationMethod)
    {
      case Standard:
        for (unsigned int i = 0; i < n; ++i)
          v[i] = static_cast<float>(static_cast<double>(v[i]) / b0);
        break;
      // Samples at or below zero have no finite logarithm and get a fixed value instead.
      case LogB0PerBValue:
      case AdcProfile:
        for (unsigned int i = 0; i < n; ++i)
          v[i] = v[i] > 0 ? static_cast<float>(std::log(static_cast<double>(v[i]))) : -6.9077554f;
        break;
      case SolidAngle:
      case NonNegativeSolidAngle:
      {
        // The ratio is pressed into the range 0.0005 to 0.9995, because the double logarithm below
        // is infinite at 0 and at 1. The quadratic pieces join the unchanged middle part without a
        // jump: at e = 0.001 both formulas give 0.001. A ratio of 1.2 ends up at 0.9995.
        const float d1 = m_Delta1, d2 = m_Delta2;
        for (unsigned int i = 0; i < n; ++i)
        {
          const float e = static_cast<float>(static_cast<double>(v[i]) / b0);
          float x;
          if (e < 0)
            x = d1;
          else if (e < d1)
            x = d1 / 2 + e * e / (2 * d1);
          else if (e < 1 - d2)
            x = e;
          else if (e < 1)
            x = 1 - d2 / 2 - (1 - e) * (1 - e) / (2 * d2);
          else
            x = 1 - d2 / 2;
          // A sample of 500 with b0 = 1000 gives x = 0.5, then -log(x) = 0.693 and a final value
          // of about -0.367.
          v[i] = static_cast<float>(std::log(-std::log(static_cast<double>(x))));
        }
        break;
      }
      // DivideByB0 also ends here: its division is done on the ODF in NormalizeOdf, which is
      // equivalent up to rounding because the fit is linear.
      default:
        break;
    }
  }

  template <class TR, class TG, class TO, int L, int ND>
  void AnalyticalDiffusionQballReconstructionImageFilter<TR, TG, TO, L, ND>::NormalizeOdf(OdfPixelType &odf,
                                                                                          int b0) const
  {
    switch (m_NormalizationMethod)
    {
      case Standard:
      {
        float sum = 0.0f;
        for (unsigned int i = 0; i < ND; ++i)
          sum += odf[i];
        // An ODF whose sum is zero or negative is left as it is, since dividing would blow it up
        // or flip its signs.
        if (sum > 0)
          for (unsigned int i = 0; i < ND; ++i)
            odf[i] /= sum;
        break;
      }
      case LogB0PerBValue:
      case AdcProfile:
      {
        // NormalizeSignal took the logarithm of the samples for these methods, so the difference
        // is a log ratio. For AdcProfile with b0 = 1000, a fitted value of log(500) and b = 1000,
        // the result is 0.693 / 1000 = 0.000693.
        const float logB0 = static_cast<float>(std::log(static_cast<double>(static_cast<float>(b0))));
        for (unsigned int i = 0; i < ND; ++i)
          odf[i] = (logB0 - odf[i]) / m_BValue;
        break;
      }
      case DivideByB0:
        for (unsigned int i = 0; i < ND; ++i)
          odf[i] = static_cast<float>(odf[i] * (1.0 / b0));
        break;
      // A fixed factor for all directions, which keeps the shape of the ODF; unlike Standard,
      // nothing is divided by the actual sum.
      case SolidAngle:
        for (unsigned int i = 0; i < ND; ++i)
          odf[i] = static_cast<float>(odf[i] * 0.049866550056980846);
        break;
      default:
        break;
    }
  }

  template <class TR, class TG, class TO, int L, int ND>
  void AnalyticalDiffusionQballReconstructionImageFilter<TR, TG, TO, L, ND>::GenerateData()
  {
    // The output is allocated first, then the matrices and side images are made; both must be
    // finished before the first row is handed out.
    this->AllocateOutputs();
    this->BeforeThreadedGenerateData();
    const OutputImageRegionType &region = this->GetOutput()->GetRequestedRegion();
    // The progress one row contributes: in a region of 100 x 50 x 20 voxels it is 100 / 100000 =
    // 0.001, and the 1000 rows add up to 1. An empty region would otherwise divide by zero.
    const float rowShare = region.GetNumberOfPixels() == 0
                             ? 0.0f
                             : static_cast<float>(region.GetSize(0)) / static_cast<float>(region.GetNumberOfPixels());
    vorn::ParallelizeRowsDynamically<3>(
      this->GetMultiThreader(),
      this->GetNumberOfWorkUnits(),
      region,
      [this, rowShare](const OutputImageRegionType &row)
      {
        ReconstructRegion(row);
        this->IncrementProgress(rowShare);
      },
      [] { std::cout << "One Thread finished reconstruction\n" << std::flush; });
    // This override replaces the superclass's GenerateData, so the closing hook has to be called
    // here.
    this->AfterThreadedGenerateData();
  }

  template <class TR, class TG, class TO, int L, int ND>
  void AnalyticalDiffusionQballReconstructionImageFilter<TR, TG, TO, L, ND>::DynamicThreadedGenerateData(
    const OutputImageRegionType &region)
  {
    // GenerateData calls ReconstructRegion directly and does not pass through here; this does the
    // same work for a region handed out in the usual ITK way.
    ReconstructRegion(region);
    std::cout << "One Thread finished reconstruction\n" << std::flush;
  }

  template <class TR, class TG, class TO, int L, int ND>
  void AnalyticalDiffusionQballReconstructionImageFilter<TR, TG, TO, L, ND>::ReconstructRegion(
    const OutputImageRegionType &region)
  {
    // The unchecked cast relies on BeforeThreadedGenerateData having passed this input through
    // CheckedDwi.
    const auto *dwi = static_cast<const GradientImagesType *>(this->ProcessObject::GetInput(0));
    ImageRegionConstIterator<GradientImagesType> git(dwi, region);
    ImageRegionIterator<BZeroImageType> bit(m_B0Image, region);
    ImageRegionIterator<CoefficientImageType> cit(m_CoefficientImage, region);
    // The ODF iterators only when the ODFs are made (see AllocateOutputs).
    ImageRegionIterator<OdfImageType> oit;
    ImageRegionIterator<BZeroImageType> sit;
    // Without ODFs the output buffer is empty and the sum image null, so these two iterators must
    // not be set up.
    if (m_ComputeOdfs)
    {
      oit = ImageRegionIterator<OdfImageType>(this->GetOutput(), region);
      sit = ImageRegionIterator<BZeroImageType>(m_OdfSumImage, region);
    }

    const unsigned int n = static_cast<unsigned int>(m_Gradients.fit.size());
    // Local to the call and reused from voxel to voxel, so concurrent rows do not share it.
    std::vector<float> signal(n);
    OdfPixelType odf;
    CoefficientPixelType coefficients;
    for (; !git.IsAtEnd(); ++git, ++bit, ++cit)
    {
      const auto s = git.Get();
      const int b0 = vorn::qball::BaselineMean(s, m_Gradients.baselines);

      if (m_ComputeOdfs)
        odf.Fill(0.0f);
      // The buffers still hold the previous voxel's values; cleared, they give a skipped voxel
      // zeros.
      coefficients.Fill(0.0f);
      // Zero is excluded separately because the default threshold is the lowest value of the type
      // and would let it through to the divisions by b0.
      if (b0 != 0 && b0 >= m_Threshold)
      {
        // With doubled directions each weighted volume is read twice, matching the repeated matrix
        // columns.
        for (unsigned int k = 0; k < n; ++k)
          signal[k] = static_cast<float>(s[m_Gradients.fit[k]]);
        NormalizeSignal(signal.data(), n, b0);
        if (m_NormalizationMethod == NonNegativeSolidAngle)
          itkExceptionMacro(<< "Nonnegative Solid Angle not yet implemented");

        vorn::qball::MultiplyFloatTransposed(
          m_CoefficientReconstructionMatrixT, signal.data(), coefficients.GetDataPointer());
        // Has to come before the ODF is sampled, because SolidAngle uses the raised coefficient.
        coefficients[0] = static_cast<float>(coefficients[0] + 0.28209479177387814);
        if (m_ComputeOdfs)
        {
          // SolidAngle evaluates the raised coefficients on the ODF directions; the other methods
          // go straight from the signal and so leave the constant out.
          if (m_NormalizationMethod == SolidAngle)
            vorn::qball::MultiplyFloatTransposed(
              m_OdfShBasisMatrixT, coefficients.GetDataPointer(), odf.GetDataPointer());
          else
            vorn::qball::MultiplyFloatTransposed(m_OdfReconstructionMatrixT, signal.data(), odf.GetDataPointer());
          NormalizeOdf(odf, b0);
        }
      }

      bit.Set(static_cast<float>(b0));
      cit.Set(coefficients);
      if (m_ComputeOdfs)
      {
        float odfSum = 0.0f;
        for (unsigned int i = 0; i < ND; ++i)
          odfSum += odf[i];
        oit.Set(odf);
        // Zero for an ODF that sums to one, and -1 for a voxel skipped above, whose ODF is all
        // zeros.
        sit.Set(odfSum - 1.0f);
        // The loop header advances only the three iterators that are set up in every case.
        ++oit;
        ++sit;
      }
    }
  }

  template <class TR, class TG, class TO, int L, int ND>
  void AnalyticalDiffusionQballReconstructionImageFilter<TR, TG, TO, L, ND>::PrintSelf(std::ostream &os,
                                                                                       Indent indent) const
  {
    Superclass::PrintSelf(os, indent);
    // Numbers are printed in the same form whatever locale the stream carries; the stream's own
    // locale is put back at the end.
    const std::locale previous = os.imbue(std::locale::classic());
    os << indent << "OdfReconstructionMatrix: " << m_OdfReconstructionMatrix << std::endl;
    vorn::qball::PrintGradientSettings(
      os, indent, m_Gradients.directions, m_NumberOfGradientDirections, m_NumberOfBaselineImages, m_Threshold, m_BValue);
    os.imbue(previous);
  }
} // namespace itk

#endif
