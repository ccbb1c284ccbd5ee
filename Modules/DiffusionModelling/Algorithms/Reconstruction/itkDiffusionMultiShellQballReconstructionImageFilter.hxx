/*
 * Turns each DWI voxel that passes the baseline threshold into SH coefficients and a sampled ODF
 * by multiplying its ln(-ln(signal / baseline)) values with a matrix built once per update.
 * SetGradientImage copies the directions, settles the b-value map and allocates the member images.
 * BeforeThreadedGenerateData then picks the mode from that map and fills the shared matrices,
 * which the workers only read while each writes its own region. Three shells are first merged,
 * direction by direction, into one transformed signal by a bi-exponential model. Index lists keep
 * one order throughout: column i of the reconstruction matrix belongs to entry i of the list it
 * was built from.
 */
#ifndef itkDiffusionMultiShellQballReconstructionImageFilter_hxx
#define itkDiffusionMultiShellQballReconstructionImageFilter_hxx

#include "itkDiffusionMultiShellQballReconstructionImageFilter.h"

#include "vornBValueShells.h"
#include "itkPointShell.h"
#include "vornDiffusionImageHelperFunctions.h"
#include "vornDiffusionModellingHelperFunctions.h"
#include "vornLog.h"

#include <itkImageRegionConstIterator.h>
#include <itkImageRegionIterator.h>
#include <vnl/algo/vnl_matrix_inverse.h>
#include <vnl/vnl_c_vector.h>
#include <vnl/vnl_matrix_fixed.h>

#include <cmath>
#include <iterator>
#include <locale>
#include <sstream>

namespace itk
{
// Shorthand for the template header that the out-of-class definitions below repeat. Both macros
// are undefined at the end, so they do not leak into code that includes this header.
#define VORN_MSQBALL_TEMPLATE                                                                                          \
  template <class TReferenceImagePixelType,                                                                            \
            class TGradientImagePixelType,                                                                             \
            class TOdfPixelType,                                                                                       \
            int VShOrder,                                                                                              \
            int VNumberOfOdfDirections>
#define VORN_MSQBALL_CLASS                                                                                             \
  DiffusionMultiShellQballReconstructionImageFilter<TReferenceImagePixelType,                                          \
                                                    TGradientImagePixelType,                                           \
                                                    TOdfPixelType,                                                     \
                                                    VShOrder,                                                          \
                                                    VNumberOfOdfDirections>

  VORN_MSQBALL_TEMPLATE
  VORN_MSQBALL_CLASS::DiffusionMultiShellQballReconstructionImageFilter()
  {
    // Input 0 is the DWI, which SetGradientImage connects; ITK refuses an update while a required
    // input is absent.
    this->SetNumberOfRequiredInputs(1);
  }

  VORN_MSQBALL_TEMPLATE
  typename VORN_MSQBALL_CLASS::GradientImagesType *VORN_MSQBALL_CLASS::GetGradientImage()
  {
    // The superclass is typed for a scalar reference image, while input 0 holds a VectorImage, so
    // the input is fetched untyped and cast. The cast yields null for an absent input or one of
    // another type.
    return dynamic_cast<GradientImagesType *>(this->ProcessObject::GetInput(0));
  }

  VORN_MSQBALL_TEMPLATE
  void VORN_MSQBALL_CLASS::SetThreshold(ReferencePixelType threshold)
  {
    // Modified is called only on a real change, so that setting the same value again does not make
    // the next Update recompute everything.
    if (m_Threshold != threshold)
    {
      m_Threshold = threshold;
      this->Modified();
    }
  }

  VORN_MSQBALL_TEMPLATE
  void VORN_MSQBALL_CLASS::SetLambda(double lambda)
  {
    if (m_Lambda != lambda)
    {
      m_Lambda = lambda;
      this->Modified();
    }
  }

  VORN_MSQBALL_TEMPLATE
  void VORN_MSQBALL_CLASS::SetBValueMap(const BValueMap &map)
  {
    // A new map changes the result: the next Update must not hand out the old one.
    if (map != m_BValueMap)
      this->Modified();
    // An empty map stored here counts as no map: SetGradientImage tests for emptiness as well as
    // for the derived flag and then derives one from the directions.
    m_BValueMap = map;
    m_BValueMapDerived = false;
  }

  VORN_MSQBALL_TEMPLATE
  void VORN_MSQBALL_CLASS::CheckBValueMap(unsigned int numberOfDirections)
  {
    // std::map keeps its keys in ascending order, so the baseline entry, key 0, can only be the
    // first one. The rest of the class relies on this: begin() is the baseline and the entries
    // after it are the shells by rising b-value. The emptiness test has to come first because
    // begin() of an empty map must not be dereferenced.
    if (m_BValueMap.empty() || m_BValueMap.begin()->first != 0 || m_BValueMap.begin()->second.empty())
      itkExceptionMacro(<< "DiffusionMultiShellQballReconstructionImageFilter : GradientIndxMap with no b-Zero "
                           "indecies found: check input BValueMap");
    // A list with repeated indices can be longer than the number of directions even when each
    // index is valid. Refusing it keeps the unsigned difference of directions and baselines in
    // SetGradientImage from wrapping around.
    if (m_BValueMap.begin()->second.size() > numberOfDirections)
      itkExceptionMacro(<< "The b-value map lists " << m_BValueMap.begin()->second.size()
                        << " baseline volumes, but there are only " << numberOfDirections << " gradient directions.");
    // These indices later address both the direction container and the channels of a voxel without
    // a further range check, so this loop is what keeps those accesses in bounds.
    for (const auto &shell : m_BValueMap)
      for (unsigned int index : shell.second)
        if (index >= numberOfDirections)
          itkExceptionMacro(<< "The b-value map lists volume " << index << " under b = " << shell.first
                            << ", but there are only " << numberOfDirections << " gradient directions.");
  }

  VORN_MSQBALL_TEMPLATE
  void VORN_MSQBALL_CLASS::SetGradientImage(const GradientDirectionContainerType *directions,
                                            const GradientImagesType *dwi,
                                            float bValue)
  {
    if (directions == nullptr)
      itkExceptionMacro(<< "No gradient directions given.");
    if (dwi == nullptr)
      itkExceptionMacro(<< "No gradient image (DWI) given.");

    // Set before the map is derived, because the b-value of a direction is computed from its
    // length and this reference value.
    m_BValue = bValue;
    m_NumberOfBaselineImages = 0;

    // A private copy is needed because ConvertDirectionsToSpherical normalises directions in
    // place. Sharing the container would destroy the lengths, and with them the b-values, in the
    // caller's data.
    auto copy = GradientDirectionContainerType::New();
    for (auto it = directions->Begin(); it != directions->End(); ++it)
      copy->push_back(it.Value());
    m_GradientDirectionContainer = copy;
    const unsigned int n = static_cast<unsigned int>(m_GradientDirectionContainer->Size());

    // A derived map belongs to the directions it came from; new directions get their own.
    if (m_BValueMap.empty() || m_BValueMapDerived)
    {
      itkWarningMacro(<< "DiffusionMultiShellQballReconstructionImageFilter : no GradientIndexMapAvalible");
      // Clearing the map and setting the flag before the loop means that an exception below leaves
      // an empty, derived map, so the next call derives it afresh. The derivation belongs here and
      // not in the update: there the directions get normalised and their lengths no longer tell
      // the shells apart.
      m_BValueMap.clear();
      m_BValueMapDerived = true;
      for (unsigned int i = 0; i < n; ++i)
      {
        // With the squared length as scale, a direction of length 0.5 and a reference of 1000 give
        // b = 250, and a zero vector gives 0, a baseline. A NaN or infinite component has no shell
        // and is refused before grouping.
        const double x = vorn::BValueOfDirection(m_GradientDirectionContainer->ElementAt(i), m_BValue);
        if (!std::isfinite(x))
          itkExceptionMacro(<< "Gradient direction " << i << " gives the b-value " << x
                            << ", which cannot be sorted into a shell.");
      }
      // Baselines and jittered shells as everywhere in the toolkit.
      m_BValueMap = vorn::GroupShells(m_GradientDirectionContainer, m_BValue);
      // One sentence of the shells found (a record per direction, the number
      // alone, would say nothing of what it is).
      std::ostringstream shells;
      // The classic locale keeps b-values free of digit grouping, so 1000 is not written as 1,000
      // under another global locale.
      shells.imbue(std::locale::classic());
      for (auto shell = m_BValueMap.begin(); shell != m_BValueMap.end(); ++shell)
        shells << (shell == m_BValueMap.begin() ? "" : ", ") << "b = " << shell->first << ": "
               << shell->second.size() << (shell->second.size() == 1 ? " direction" : " directions");
      VORN_INFO << "Shells of the gradient directions, from their lengths: " << shells.str();
    }

    // A derived map needs this as much as one set by the caller: directions without any baseline
    // among them are refused here.
    CheckBValueMap(n);

    // With 64 directions, 4 of them baselines, this leaves 60 gradient directions. The subtraction
    // cannot go below zero after the check above.
    const unsigned int baselines = static_cast<unsigned int>(m_BValueMap.begin()->second.size());
    m_NumberOfGradientDirections = n - baselines;
    m_NumberOfBaselineImages = baselines;

    // Direction i is read from channel i, so the counts have to agree exactly, baselines included.
    if (dwi->GetVectorLength() != n)
      itkExceptionMacro(<< m_NumberOfGradientDirections << " gradients + " << m_NumberOfBaselineImages
                        << "baselines = " << m_NumberOfGradientDirections + m_NumberOfBaselineImages
                        << " directions specified but image has " << dwi->GetVectorLength() << " components.");

    // The pipeline stores inputs as non-const data objects, hence the cast. The workers read the
    // voxels through const iterators.
    this->ProcessObject::SetNthInput(0, const_cast<GradientImagesType *>(dwi));

    const std::string inputClass = this->ProcessObject::GetInput(0)->GetNameOfClass();
    if (inputClass != "VectorImage")
      itkExceptionMacro(<< "There is only one Gradient image. I expect that to be a VectorImage. But its of type: "
                        << inputClass);

    // Zero-filled, so that voxels outside a smaller requested region hold no stale memory.
    auto onDwiGrid = [dwi](auto image)
    {
      // CopyInformation brings over spacing, origin and orientation. The buffer spans the largest
      // possible region, so worker iterators over any part of the output region stay inside it.
      image->CopyInformation(dwi);
      image->SetRegions(dwi->GetLargestPossibleRegion());
      image->Allocate(true);
      return image;
    };
    // These two are members and not pipeline outputs, so nothing else allocates them. Each call
    // makes new images: a pointer fetched earlier keeps the old result, while a second Update
    // without this call writes into the same images again.
    m_BZeroImage = onDwiGrid(BZeroImageType::New());
    m_CoefficientImage = onDwiGrid(CoefficientImageType::New());

    // New directions, b-value or member images: the next Update must fill them, even for the same DWI.
    this->Modified();
  }

  VORN_MSQBALL_TEMPLATE
  void VORN_MSQBALL_CLASS::FillShBasisMatrix(const vnl_matrix<double> *sphericalCoordinates,
                                             vnl_matrix<double> *basis,
                                             int order)
  {
    // The number of rows of basis decides how many directions are evaluated. sphericalCoordinates
    // must have at least that many columns, and basis at least (order + 1)(order + 2) / 2 columns,
    // 15 for order 4, because the computed block is copied in at the top left corner.
    if (basis->rows() == 0 || order < 0)
      return;
    const vnl_matrix<double> angles = sphericalCoordinates->extract(2, basis->rows());
    basis->update(vorn::sh::ComputeSphericalHarmonicsBasis(angles, static_cast<unsigned int>(order)), 0, 0);
  }

  VORN_MSQBALL_TEMPLATE
  void VORN_MSQBALL_CLASS::ConvertDirectionsToSpherical(vnl_matrix<double> *sphericalCoordinates,
                                                        const std::vector<unsigned int> &indices)
  {
    // Normalising changes the shared container, so this must run only in the single-threaded
    // preparation. Converting an index again, as happens when the targets and the shells overlap,
    // only normalises a unit vector once more.
    for (unsigned int i = 0; i < indices.size(); ++i)
    {
      GradientDirectionType &g = m_GradientDirectionContainer->ElementAt(indices[i]);
      vnl_c_vector<double>::normalize(g.data_block(), 3);
      double s[3];
      vorn::gradients::Cart2Sph(g[0], g[1], g[2], s);
      (*sphericalCoordinates)(0, i) = s[0];
      (*sphericalCoordinates)(1, i) = s[1];
      (*sphericalCoordinates)(2, i) = s[2];
    }
  }

  // Composes the matrix F * D * (B^T B + lambda Q)^-1 * B^T, up to a constant factor. It fits SH
  // coefficients to the transformed signal by regularised least squares and applies the two
  // diagonal, order-dependent operators to them. The result has NCoeffs rows and one column per
  // entry of directionIndices, so a signal vector must list its values in that same order.
  VORN_MSQBALL_TEMPLATE
  void VORN_MSQBALL_CLASS::BuildReconstructionMatrices(const std::vector<unsigned int> &directionIndices)
  {
    const unsigned int n = static_cast<unsigned int>(directionIndices.size());
    // Fewer directions than coefficients leave the fit underdetermined. Order 4 needs 15
    // directions, order 8 needs 45.
    if (n < NCoeffs)
      itkExceptionMacro(<< "At least (L+1)(L+2)/2 gradient directions for each shell are required; current : "
                        << static_cast<int>(n));

    // Repeated measurements of one direction carry no new information; they should have been averaged.
    for (auto shell = std::next(m_BValueMap.begin()); shell != m_BValueMap.end(); ++shell)
    {
      const std::vector<unsigned int> &v = shell->second;
      // The comparison is exact and covers the shells of the whole map, not just directionIndices.
      // It runs over ordered pairs, so one repeated pair warns twice. The warning does not stop
      // the update.
      for (unsigned int p = 0; p < v.size(); ++p)
        for (unsigned int q = 0; q < v.size(); ++q)
        {
          if (p == q)
            continue;
          const GradientDirectionType &a = m_GradientDirectionContainer->ElementAt(v[p]);
          const GradientDirectionType &b = m_GradientDirectionContainer->ElementAt(v[q]);
          if (a[0] == b[0] && a[1] == b[1] && a[2] == b[2])
            itkWarningMacro(<< "Some of the Diffusion Gradients equal each other. Corresponding image data should be "
                               "averaged before calling this filter.");
        }
    }

    vnl_matrix<double> B(n, NCoeffs, 0.0);
    vnl_matrix<double> Q(NCoeffs, NCoeffs, 0.0);
    vnl_matrix<double> D(NCoeffs, NCoeffs, 0.0);
    vnl_matrix<double> F(NCoeffs, NCoeffs, 0.0);

    // The angles have to be in place before the basis is evaluated, since FillShBasisMatrix reads
    // its first two rows.
    vnl_matrix<double> S(3, n);
    ConvertDirectionsToSpherical(&S, directionIndices);
    FillShBasisMatrix(&S, &B, VShOrder);
    for (int l = 0; l <= VShOrder; l += 2)
      for (int m = -l; m <= l; ++m)
      {
        // Numbers the coefficients of the even orders without gaps: l = 0 gives 0, l = 2 gives 1
        // to 5, l = 4 gives 6 to 14.
        const int j = l * (l + 1) / 2 + m;
        // The Laplace-Beltrami operator has the eigenvalue -l(l + 1) on order l; D holds it and Q
        // its square. For l = 2 these are -6 and 36. For l = 0 both are 0, so the constant term is
        // not regularised and the first row of the final matrix is zero; WriteReconstruction
        // supplies that coefficient.
        Q(j, j) = static_cast<double>(l * (l + 1)) * static_cast<double>(l * (l + 1));
        D(j, j) = -static_cast<double>(l * (l + 1));
        F(j, j) = vorn::sh::legendre0(l) * 6.283185307179586;
      }

    // A lambda of 0 gives the plain least-squares fit. A larger one damps high orders most,
    // because Q grows with the fourth power of l. The pseudo-inverse still yields a solution when
    // M is singular, for example with directions that do not separate all basis functions.
    const vnl_matrix<double> M = B.transpose() * B + m_Lambda * Q;
    const vnl_matrix<double> Mplus = vnl_matrix_inverse<double>(M).pinverse();
    const vnl_matrix<double> T1 = Mplus * B.transpose();
    const vnl_matrix<double> T2 = D * T1;
    const vnl_matrix<double> T3 = F * T2;
    // The factor equals 1 / (16 pi^2). Everything that does not depend on the voxel is folded into
    // this one matrix, so a worker needs a single product per voxel.
    m_ReconstructionMatrix = std::make_unique<vnl_matrix<double>>(T3 * 0.006332573977646111);

    using DirectionsType = vnl_matrix_fixed<double, 3, VNumberOfOdfDirections>;
    // The unique_ptr takes over the table returned by the point shell and frees it on leaving the
    // method.
    const std::unique_ptr<DirectionsType> table(
        PointShell<VNumberOfOdfDirections, DirectionsType>::DistributePointShell());
    vnl_matrix<double> U(3, VNumberOfOdfDirections);
    for (unsigned int k = 0; k < static_cast<unsigned int>(VNumberOfOdfDirections); ++k)
    {
      double s[3];
      vorn::gradients::Cart2Sph((*table)(0, k), (*table)(1, k), (*table)(2, k), s);
      U(0, k) = s[0];
      U(1, k) = s[1];
      U(2, k) = s[2];
    }
    // One row per fixed ODF direction: multiplying by a coefficient vector samples the SH series
    // on those directions. Its order is the filter's own, whatever orders shell interpolation
    // uses.
    auto odfBasis = std::make_unique<vnl_matrix<double>>(VNumberOfOdfDirections, NCoeffs, 0.0);
    FillShBasisMatrix(&U, odfBasis.get(), VShOrder);
    m_OdfShBasisMatrix = std::move(odfBasis);
  }

  VORN_MSQBALL_TEMPLATE
  bool VORN_MSQBALL_CLASS::ShellDirectionsDiffer()
  {
    // The question arises only for shells of equal size, since it pairs the k-th directions of the
    // three. A yes sends the update to shell interpolation.
    return vorn::gradients::CheckForDifferingShellDirections(m_BValueMap, m_GradientDirectionContainer);
  }

  VORN_MSQBALL_TEMPLATE
  std::vector<unsigned int> VORN_MSQBALL_CLASS::ComputeUniqueDirectionIndices()
  {
    // The result is a list of indices into the direction container, so it can be passed on like
    // the index list of a shell.
    return vorn::gradients::GetAllUniqueDirections(m_BValueMap, m_GradientDirectionContainer);
  }

  // Chooses the mode and builds all matrices before the workers start. The number of map entries,
  // baseline included, decides: 2 entries are a single shell, 4 are three shells if they are
  // equidistant, and the remaining cases end in an exception.
  VORN_MSQBALL_TEMPLATE
  void VORN_MSQBALL_CLASS::BeforeThreadedGenerateData()
  {
    m_ReconstructionMode = SingleShell;
    if (m_GradientDirectionContainer.IsNull())
      itkExceptionMacro(<< "No gradient directions: call SetGradientImage before the update.");
    // The map may have been replaced since SetGradientImage checked it.
    CheckBValueMap(static_cast<unsigned int>(m_GradientDirectionContainer->Size()));

    const std::size_t entries = m_BValueMap.size();
    if (entries == 1)
      itkExceptionMacro(<< "No diffusion-weighted shell: the b-value map lists only b = 0 volumes; one shell, or "
                           "three equidistant shells, are needed.");

    if (entries == 2)
    {
      // ReconstructSingleShell reads the same list from the map, so the columns of the matrix and
      // the entries of its signal vector match.
      const std::vector<unsigned int> shell = std::next(m_BValueMap.begin())->second;
      BuildReconstructionMatrices(shell);
      return;
    }

    if (entries == 4)
    {
      auto it = std::next(m_BValueMap.begin());
      const unsigned int b1 = it->first;
      const std::vector<unsigned int> shell1 = it->second;
      ++it;
      const unsigned int b2 = it->first;
      const std::vector<unsigned int> shell2 = it->second;
      ++it;
      const unsigned int b3 = it->first;
      const std::vector<unsigned int> shell3 = it->second;

      // b, 2b and 3b, each within the shell tolerance: scanners jitter their shells.
      if (vorn::AreEquidistantShells(0, b1, b2, b3))
      {
        // The flag survives from one update to the next, so a former interpolation must be cleared
        // before the new layout is judged.
        m_InterpolateShells = false;
        if (shell1.size() == shell2.size() && shell2.size() == shell3.size())
        {
          // Without interpolation the model combines the k-th signals of the three shells as one
          // direction, which is valid only when the k-th directions agree.
          m_InterpolateShells = ShellDirectionsDiffer();
          if (!m_InterpolateShells)
          {
            m_ReconstructionMode = ThreeEquidistantShells;
            // The directions agree, so those of the first shell stand for all three.
            BuildReconstructionMatrices(shell1);
            return;
          }
          VORN_INFO << "Shell interpolation: gradient direction differ more than one 1 degree";
        }
        else
        {
          m_InterpolateShells = true;
          VORN_INFO << "Shell interpolation: shells with different numbers of directions";
        }

        m_ReconstructionMode = ThreeEquidistantShells;
        const std::vector<unsigned int> *shells[3] = {&shell1, &shell2, &shell3};
        int orders[3];
        int coefficients[3];
        for (unsigned int k = 0; k < 3; ++k)
        {
          // The highest order up to 12 that the shell's directions support, never below the filter's own order.
          int order = 12;
          // A shell of 30 directions in a filter of order 4 steps from 12 (91 coefficients) over
          // 10 (66) and 8 (45) to 6 (28), which fits. A shell of 10 stops at 4 although that takes
          // 15 coefficients; the pseudo-inverse then returns the fit of smallest norm.
          while (order > VShOrder && (order + 1) * (order + 2) / 2 > static_cast<int>(shells[k]->size()))
            order -= 2;
          orders[k] = order;
          coefficients[k] = (order + 1) * (order + 2) / 2;
        }

        const std::vector<unsigned int> targets = ComputeUniqueDirectionIndices();
        // The workers take this count as the length of the resampled signals, so it has to equal
        // the number of columns of the matrix built from targets below.
        m_NumberOfTargetDirections = static_cast<unsigned int>(targets.size());
        std::unique_ptr<vnl_matrix<double>> *targetBases[3] = {
            &m_ShellTargetBasis1, &m_ShellTargetBasis2, &m_ShellTargetBasis3};
        std::unique_ptr<vnl_matrix<double>> *pseudoInverses[3] = {
            &m_ShellPseudoInverse1, &m_ShellPseudoInverse2, &m_ShellPseudoInverse3};
        // Each shell has its own order, so the target directions get one basis per shell. Its
        // column count must match the rows of that shell's pseudo-inverse, as the two are
        // multiplied in ReconstructThreeShells.
        for (unsigned int k = 0; k < 3; ++k)
        {
          vnl_matrix<double> coordinates(3, m_NumberOfTargetDirections);
          ConvertDirectionsToSpherical(&coordinates, targets);
          auto basis = std::make_unique<vnl_matrix<double>>(m_NumberOfTargetDirections, coefficients[k], 0.0);
          FillShBasisMatrix(&coordinates, basis.get(), orders[k]);
          *targetBases[k] = std::move(basis);
        }
        // The fit of each shell uses a plain pseudo-inverse; m_Lambda acts only in the final
        // reconstruction matrix.
        for (unsigned int k = 0; k < 3; ++k)
        {
          const unsigned int nk = static_cast<unsigned int>(shells[k]->size());
          vnl_matrix<double> coordinates(3, nk);
          ConvertDirectionsToSpherical(&coordinates, *shells[k]);
          vnl_matrix<double> basis(nk, coefficients[k], 0.0);
          FillShBasisMatrix(&coordinates, &basis, orders[k]);
          *pseudoInverses[k] = std::make_unique<vnl_matrix<double>>(vnl_matrix_inverse<double>(basis).pinverse());
        }

        // The combined signal lives on the target directions, so the final fit is built from them.
        // It throws when the union has fewer directions than the filter's order needs, whatever
        // the orders of the single shells.
        BuildReconstructionMatrices(targets);

        VORN_INFO << "Reconstruction information: Multishell Reconstruction filter - Interpolation";
        for (unsigned int k = 0; k < 3; ++k)
        {
          VORN_INFO << "Shell " << k + 1;
          VORN_INFO << "  SHOrder: " << orders[k];
          VORN_INFO << "  Number of Coeffs: " << coefficients[k];
          VORN_INFO << "  Number of Gradientdirections: " << static_cast<unsigned int>(shells[k]->size());
        }
        VORN_INFO << "Overall";
        VORN_INFO << "  SHOrder: " << VShOrder;
        VORN_INFO << "  Number of Coeffs: " << (VShOrder + 1.0) * (VShOrder + 2.0) / 2.0;
        VORN_INFO << "  Number of Gradientdirections: " << m_NumberOfTargetDirections;
        return;
      }
    }

    // Neither worker handles this layout; an update that wrote nothing must not look like a result.
    m_ReconstructionMode = UnsupportedShells;
    std::ostringstream found;
    // Same reason as for the shell summary in SetGradientImage: b-values are printed without digit
    // grouping.
    found.imbue(std::locale::classic());
    for (auto it = m_BValueMap.begin(); it != m_BValueMap.end(); ++it)
      found << (it == m_BValueMap.begin() ? "" : ", ") << it->first;
    itkExceptionMacro(<< "Unsupported shell layout: b-values " << found.str()
                      << " found; supported are b = 0 with one shell, or b = 0 with three equidistant shells (b, "
                         "2b, 3b).");
  }

  VORN_MSQBALL_TEMPLATE
  void VORN_MSQBALL_CLASS::DynamicThreadedGenerateData(const OutputImageRegionType &outputRegionForThread)
  {
    // Runs concurrently on separate output regions, so the mode and the matrices must not change
    // from here on. The default branch writes nothing; BeforeThreadedGenerateData throws whenever
    // it sets that mode.
    switch (m_ReconstructionMode)
    {
    case ThreeEquidistantShells:
      ReconstructThreeShells(outputRegionForThread);
      break;
    case SingleShell:
      ReconstructSingleShell(outputRegionForThread);
      break;
    default:
      break;
    }
  }

  VORN_MSQBALL_TEMPLATE
  void VORN_MSQBALL_CLASS::AfterThreadedGenerateData()
  {
    VORN_INFO << "Finished reconstruction";
  }

  VORN_MSQBALL_TEMPLATE
  void VORN_MSQBALL_CLASS::ProjectSignal(vnl_vector<double> &signal)
  {
    // Pieces of matching value and slope at 0, 0.01, 0.99 and 1; a NaN stays NaN.
    for (unsigned int i = 0; i < signal.size(); ++i)
    {
      // Samples of the curve: -0.1 becomes 0.005, 0.004 becomes 0.0058, 0.5 stays, 0.996 becomes
      // 0.9942 and 1.2 becomes 0.995. The bounds matter because ln(-ln(x)) is infinite at both 0
      // and 1.
      const double a = signal[i];
      if (a < 0)
        signal[i] = 0.005;
      else if (a < 0.01)
        signal[i] = a * a * 0.5 / 0.01 + 0.005;
      else if (a < 0.99)
        signal[i] = a;
      else if (a < 1)
        signal[i] = 0.995 - (1 - a) * (1 - a) * 0.5 / 0.01;
      else if (a >= 1)
        signal[i] = 0.995;
    }
  }

  // The constraints are what ComputeTransformedSignal relies on. Roots strictly inside (0, 1) keep
  // ln(-ln(.)) finite, and a gap wider than 2 sigma keeps its divisor away from 0 and the radicand
  // positive. The three vectors must have equal length.
  VORN_MSQBALL_TEMPLATE
  void VORN_MSQBALL_CLASS::ProjectOntoFeasibleSet(vnl_vector<double> &sigma,
                                                  vnl_vector<double> &upperRoot,
                                                  vnl_vector<double> &lowerRoot,
                                                  double delta)
  {
    const double sqrt1_5 = 1.224744871391589;
    const double sqrt6 = 2.449489742783178;
    const double onePlusSqrt1_5 = 2.224744871391589;
    const double onePlusSqrt6 = 3.449489742783178;
    const double threePlusSqrt6 = 5.449489742783178;
    const double twoPlusTwoSqrt6 = 6.898979485566356;
    const unsigned int n = sigma.size();
    const double d = delta;
    const double e = 0.99 * delta;

    // Candidates are the input, its projections onto the four faces, onto the six edges and the four corners; the
    // nearest admissible one is the projection. The order decides ties.
    vnl_vector<double> newSigma(n), newUpper(n), newLower(n);
    for (unsigned int i = 0; i < n; ++i)
    {
      const double s = sigma[i], u = upperRoot[i], l = lowerRoot[i];
      // With delta = 0.01, the input (0, 0.9, 0.5) fails because sigma is too small. The fourth
      // candidate (0.01, 0.9, 0.5) passes at a squared distance of 0.0001 and is the nearest, so
      // only sigma is lifted.
      const double c[15][3] = {
          {s, u, l},
          {s, u, d},
          {s, 1 - d, l},
          {d, u, l},
          {(((s + u) - l) - sqrt6 * d) / 3,
           (((2 * s + 5 * u) + l) + sqrt6 * d) / 6,
           (((u - 2 * s) + 5 * l) - sqrt6 * d) / 6},
          {d, u, d},
          {d, 1 - d, l},
          {d, ((u + l) * 0.5) + onePlusSqrt1_5 * d, ((u + l) * 0.5) - onePlusSqrt1_5 * d},
          {s, 1 - d, d},
          {((2 * u + s) - twoPlusTwoSqrt6 * d) * 0.2, ((4 * u + 2 * s) + onePlusSqrt6 * d) * 0.2, d},
          {(((s - 2 * l) + 2) - twoPlusTwoSqrt6 * d) * 0.2, 1 - d, (((4 * l - 2 * s) + 1) - onePlusSqrt6 * d) * 0.2},
          {d, threePlusSqrt6 * d, d},
          {d, 1 - d, d},
          {d, 1 - d, 1 - threePlusSqrt6 * d},
          {0.5 - onePlusSqrt1_5 * d, 1 - d, d}};

      // Rejected candidates get 1e20 and can never beat the start value 999. If none passes, index
      // stays 0, which is the input itself. An admissible input has distance 0 and wins at once,
      // since later candidates need a strictly smaller distance.
      double best = 999;
      unsigned int index = 0;
      for (unsigned int j = 0; j < 15; ++j)
      {
        const double cs = c[j][0], cu = c[j][1], cl = c[j][2];
        // Twice t is 2 sigma + sqrt(6) e, the required gap between the roots, because 2 sqrt(1.5)
        // = sqrt(6).
        const double t = (sqrt1_5 * e) + cs;
        // The tests use the smaller margin, so candidates lying on a face pass.
        const bool passes = cs > e && (cu - cl) > t + t && cl > e && (1 - e) > cu;
        const double distance = passes ? (((cs - s) * (cs - s)) + ((cu - u) * (cu - u))) + ((cl - l) * (cl - l)) : 1e20;
        if (best > distance)
        {
          best = distance;
          index = j;
        }
      }
      newSigma[i] = c[index][0];
      newUpper[i] = c[index][1];
      newLower[i] = c[index][2];
    }
    sigma = newSigma;
    upperRoot = newUpper;
    lowerRoot = newLower;
  }

  // Keeps the fractions a and b so that 2a - b stays at about 0.022 or more, which means E2 >
  // E1^2. ComputeBiExponentialParameters divides by that very difference. The inputs must lie
  // strictly between 0 and 1, as ProjectSignal leaves them, so that the sum s is positive.
  VORN_MSQBALL_TEMPLATE
  void
  VORN_MSQBALL_CLASS::ProjectLogSignalFractions(vnl_vector<double> &E1, vnl_vector<double> &E2, vnl_vector<double> &E3)
  {
    for (unsigned int i = 0; i < E1.size(); ++i)
    {
      // A purely mono-exponential decay has log-signals in the ratio 1 : 2 : 3, so a = 1/6, b =
      // 1/3, p = 0.5, q = 1 and v = 2.5. That is region r5: the fractions move to the corner
      // (0.1828, 0.3433). For E1 = 0.5 the signals (0.5, 0.25, 0.125) become about (0.467, 0.240,
      // 0.139), and E2 - E1^2 rises from 0 to about 0.021.
      const double L1 = -std::log(E1[i]), L2 = -std::log(E2[i]), L3 = -std::log(E3[i]);
      const double s = (L1 + L2) + L3;
      const double a = L1 / s;
      const double b = L2 / s;
      const double p = 3 * a, q = 3 * b, u = q - 2 * p, v = p + 2 * q;

      // The fractions (a, b) are projected onto the triangle of admissible decays: its inside (R6), the bands
      // along its three edges (R0, R2, R4) and the corners (R1, R3, R5).
      const bool r0 = q < 1.03 && p > 0.5485410196624968 && p < 0.8729179606750063;
      const bool r1 = u <= -0.7158359213500126 && p >= 0.8729179606750063;
      const bool r2 = v > 2.9329179606750064 && u > -0.7158359213500126 && u < -0.0670820393249937;
      const bool r3 = v >= 2.9329179606750064 && u >= -0.0670820393249937;
      const bool r4 = v > 2.6085410196624967 && v < 2.9329179606750064 && u > -0.0670820393249937;
      const bool r5 = p <= 0.5485410196624968 && v <= 2.6085410196624967;
      const bool r6 = !(r0 || r1 || r2 || r3 || r4 || r5);
      // The flags serve as factors 0 or 1, so each sum below reduces to the term of the one region
      // that applies. In r2 and r4 both fractions move, perpendicular to the edge; in r0 only b
      // does.
      const double f0 = r0, f2 = r2, f4 = r4, f6 = r6;

      double an = 0;
      an += a * f0;
      an += r1 ? 0.2909726535583354 : 0.0;
      an += (((0.8 * a + 0.2) - 0.4 * b) - 0.004472135954999579) * f2;
      an += r3 ? 0.20447213595499958 : 0.0;
      an += ((0.2 * a + 0.4 * b) + 0.008944271909999158) * f4;
      an += r5 ? 0.1828470065541656 : 0.0;
      an += a * f6;

      double bn = 0;
      bn += r0 ? 0.3433333333333333 : 0.0;
      bn += r1 ? 0.3433333333333333 : 0.0;
      bn += (((0.4 - 0.4 * a) + 0.2 * b) - 0.008944271909999158) * f2;
      bn += r3 ? 0.38658359213500126 : 0.0;
      bn += ((0.4 * a + 0.8 * b) - 0.004472135954999579) * f4;
      bn += r5 ? 0.3433333333333333 : 0.0;
      bn += b * f6;

      E1[i] = std::exp(-(an * s));
      E2[i] = std::exp(-(bn * s));
      // The third fraction is the remainder, which is why the product E1 * E2 * E3 is preserved.
      E3[i] = std::exp(-(((1 - an) - bn) * s));
    }
  }

  VORN_MSQBALL_TEMPLATE
  void VORN_MSQBALL_CLASS::ComputeBiExponentialParameters(const vnl_vector<double> &E1,
                                                          const vnl_vector<double> &E2,
                                                          const vnl_vector<double> &E3,
                                                          vnl_vector<double> &sigma,
                                                          vnl_vector<double> &upperRoot,
                                                          vnl_vector<double> &lowerRoot)
  {
    // Solves the three model equations directly: the roots x and y have the sum (E3 - E1 E2) / D
    // and the product (E1 E3 - E2^2) / D, and m is half that sum. For w = 0.5, x = 0.8, y = 0.4
    // the signals are 0.6, 0.4, 0.288; then D = 0.04, sigma = 0.2, m = 0.6 and disc = 0.04, which
    // returns the roots 0.8 and 0.4.
    const unsigned int n = E1.size();
    sigma.set_size(n);
    upperRoot.set_size(n);
    lowerRoot.set_size(n);
    for (unsigned int i = 0; i < n; ++i)
    {
      // D equals w (1 - w) (x - y)^2, the variance of the two-point mixture, so its root sigma
      // measures the spread. It must not be 0, as both lines below divide by it.
      const double D = E2[i] - E1[i] * E1[i];
      const double m = (E3[i] - E2[i] * E1[i]) / (2 * D);
      const double disc = m * m - (E3[i] * E1[i] - E2[i] * E2[i]) / D;
      sigma[i] = D > 0 ? std::sqrt(D) : 0.0;
      // A discriminant that is not positive gives two equal roots at m. ProjectOntoFeasibleSet
      // afterwards separates them.
      const double e = disc > 0 ? std::sqrt(disc) : 0.0;
      upperRoot[i] = m + e;
      lowerRoot[i] = m - e;
    }
  }

  VORN_MSQBALL_TEMPLATE
  vnl_vector<double> VORN_MSQBALL_CLASS::ComputeTransformedSignal(const vnl_vector<double> &E1,
                                                                  const vnl_vector<double> &E2,
                                                                  const vnl_vector<double> &E3,
                                                                  const vnl_vector<double> &sigma,
                                                                  vnl_vector<double> &upperRoot,
                                                                  vnl_vector<double> &lowerRoot)
  {
    const unsigned int n = E1.size();
    vnl_vector<double> w(n);
    for (unsigned int i = 0; i < n; ++i)
    {
      const double alpha = upperRoot[i], beta = lowerRoot[i], s = sigma[i];
      // From sigma^2 = w (1 - w) (x - y)^2 follows w = 0.5 ± 0.5 sqrt(1 - ratio^2). The projected
      // parameters keep alpha - beta above 2 s, so the ratio stays below 1.
      const double ratio = (2 * s) / (alpha - beta);
      const double g = 0.5 + 0.5 * std::sqrt(1 - ratio * ratio);
      // The spread allows the weights g and 1 - g; the one that reproduces the three shells better wins.
      auto residual = [&](double l)
      {
        return std::fabs(l * (alpha - beta) + (beta - E1[i])) +
               std::fabs(l * (alpha * alpha - beta * beta) + (beta * beta - E2[i])) +
               std::fabs(l * (alpha * alpha * alpha - beta * beta * beta) + (beta * beta * beta - E3[i]));
      };
      // For roots 0.8 and 0.4 with sigma = 0.16 the ratio is 0.8 and g = 0.8. Signals 0.72, 0.544,
      // 0.4224 give g a residual of 0 and 1 - g = 0.2 a clearly larger one, so w = 0.8. Equal
      // residuals choose 1 - g.
      w[i] = residual(g) < residual(1 - g) ? g : 1 - g;
    }
    // This loop overwrites the roots, so it must follow the weight loop, which needs them
    // untransformed.
    for (unsigned int i = 0; i < n; ++i)
    {
      upperRoot[i] = std::log(-std::log(upperRoot[i]));
      lowerRoot[i] = std::log(-std::log(lowerRoot[i]));
    }
    // Continuing the example, the transformed roots are about -1.500 and -0.087, and the weight
    // 0.8 gives a signal of about -1.217.
    vnl_vector<double> F(n);
    for (unsigned int i = 0; i < n; ++i)
      F[i] = lowerRoot[i] + w[i] * (upperRoot[i] - lowerRoot[i]);
    return F;
  }

  VORN_MSQBALL_TEMPLATE
  void VORN_MSQBALL_CLASS::WriteReconstruction(vnl_vector<double> c,
                                               typename OutputImageType::PixelType &odf,
                                               typename CoefficientImageType::PixelType &coefficients) const
  {
    // The l = 0 coefficient is fixed by the normalisation of the ODF to unit integral.
    c[0] = 0.28209479177387814;
    // The coefficients are stored unscaled, with the l = 0 value just set; the factor below
    // applies to the ODF samples only.
    for (unsigned int j = 0; j < NCoeffs; ++j)
      coefficients[j] = static_cast<OdfPixelType>(c[j]);
    const vnl_vector<double> o = (*m_OdfShBasisMatrix) * c;
    for (unsigned int d = 0; d < static_cast<unsigned int>(VNumberOfOdfDirections); ++d)
    {
      odf[d] = static_cast<OdfPixelType>(o[d]);
      // The factor is 4 pi / 252 and so belongs to a table of 252 ODF directions, the count of
      // every explicit instantiation. Another VNumberOfOdfDirections needs its own factor. The
      // sample is rounded to the pixel type before and after scaling, so merging the two lines can
      // change the last digits.
      odf[d] = static_cast<OdfPixelType>(static_cast<double>(odf[d]) * 0.049866550056980846);
    }
  }

  VORN_MSQBALL_TEMPLATE
  void VORN_MSQBALL_CLASS::ReconstructSingleShell(const OutputImageRegionType &region)
  {
    const typename OutputImageType::Pointer output = this->GetOutput();
    const typename GradientImagesType::Pointer dwi = this->GetGradientImage();

    // The four iterators cover the same region and advance together in the loop header, so they
    // point at the same voxel throughout.
    ImageRegionIterator<OutputImageType> odfIt(output, region);
    ImageRegionIterator<BZeroImageType> bZeroIt(m_BZeroImage, region);
    ImageRegionIterator<CoefficientImageType> coefficientIt(m_CoefficientImage, region);
    ImageRegionConstIterator<GradientImagesType> dwiIt(dwi, region);

    const std::vector<unsigned int> shell = std::next(m_BValueMap.begin())->second;
    const std::vector<unsigned int> baseline = m_BValueMap.begin()->second;
    const unsigned int n = static_cast<unsigned int>(shell.size());
    const double numberOfBaselines = static_cast<double>(baseline.size());

    // The buffer is local to the call, hence private to a worker, and is reused for each voxel.
    vnl_vector<double> y(n);
    for (; !dwiIt.IsAtEnd(); ++odfIt, ++bZeroIt, ++coefficientIt, ++dwiIt)
    {
      // Starting from zero makes a voxel that fails the threshold come out as a zero ODF and zero
      // coefficients, replacing what an earlier update wrote there.
      typename OutputImageType::PixelType odf;
      odf.Fill(0);
      typename CoefficientImageType::PixelType coefficients;
      coefficients.Fill(0);
      const typename GradientImagesType::PixelType signal = dwiIt.Get();

      double b0 = 0;
      for (unsigned int index : baseline)
        b0 += static_cast<double>(signal[index]);
      // CheckBValueMap guarantees at least one baseline volume, so the divisor is not 0.
      b0 /= numberOfBaselines;
      // Written before the threshold test, so the baseline image is filled for skipped voxels too.
      bZeroIt.Set(static_cast<float>(b0));

      // The test against 0 is separate because a threshold of 0 would let an empty voxel through
      // to the division below.
      if (b0 != 0 && b0 >= static_cast<double>(m_Threshold))
      {
        for (unsigned int i = 0; i < n; ++i)
          y[i] = static_cast<double>(signal[shell[i]]);
        // Order matters: normalise, clamp, then take the double logarithm. A signal of 500 over a
        // baseline of 1000 gives 0.5 and ln(-ln 0.5), about -0.367.
        y /= b0;
        ProjectSignal(y);
        for (unsigned int i = 0; i < n; ++i)
          y[i] = std::log(-std::log(y[i]));
        WriteReconstruction((*m_ReconstructionMatrix) * y, odf, coefficients);
      }
      odfIt.Set(odf);
      coefficientIt.Set(coefficients);
    }
  }

  VORN_MSQBALL_TEMPLATE
  void VORN_MSQBALL_CLASS::ReconstructThreeShells(const OutputImageRegionType &region)
  {
    const typename OutputImageType::Pointer output = this->GetOutput();
    const typename GradientImagesType::Pointer dwi = this->GetGradientImage();

    ImageRegionIterator<OutputImageType> odfIt(output, region);
    ImageRegionConstIterator<GradientImagesType> dwiIt(dwi, region);
    ImageRegionIterator<BZeroImageType> bZeroIt(m_BZeroImage, region);
    ImageRegionIterator<CoefficientImageType> coefficientIt(m_CoefficientImage, region);

    // Map order is ascending in b, so the three entries after the baseline are b, 2b and 3b, the
    // order in which the model expects E1, E2 and E3.
    auto entry = std::next(m_BValueMap.begin());
    const std::vector<unsigned int> shell1 = (entry++)->second;
    const std::vector<unsigned int> shell2 = (entry++)->second;
    const std::vector<unsigned int> shell3 = entry->second;
    const std::vector<unsigned int> baseline = m_BValueMap.begin()->second;

    const unsigned int N = m_InterpolateShells ? m_NumberOfTargetDirections : static_cast<unsigned int>(shell1.size());
    // Each product maps the measured signals of a shell straight to the target directions, as a
    // matrix of targets by shell size. It is formed once per region and not per voxel. Without
    // interpolation the matrices stay empty and are not used.
    vnl_matrix<double> M1, M2, M3;
    if (m_InterpolateShells)
    {
      M1 = (*m_ShellTargetBasis1) * (*m_ShellPseudoInverse1);
      M2 = (*m_ShellTargetBasis2) * (*m_ShellPseudoInverse2);
      M3 = (*m_ShellTargetBasis3) * (*m_ShellPseudoInverse3);
    }
    const unsigned int nb0 = static_cast<unsigned int>(baseline.size());
    const unsigned int t = nb0 / 3;

    vnl_vector<double> S1(shell1.size()), S2(shell2.size()), S3(shell3.size());
    for (; !dwiIt.IsAtEnd(); ++odfIt, ++dwiIt, ++bZeroIt, ++coefficientIt)
    {
      typename OutputImageType::PixelType odf;
      odf.Fill(0);
      typename CoefficientImageType::PixelType coefficients;
      coefficients.Fill(0);
      const typename GradientImagesType::PixelType signal = dwiIt.Get();

      // With the baselines in three equal groups, shell k is normalised by group k (acquired alongside it).
      double B1, B2, B3, B;
      if (nb0 == 1)
        B1 = B2 = B3 = B = static_cast<double>(signal[baseline[0]]);
      else if (nb0 % 3 != 0)
      {
        double sum = 0;
        for (unsigned int index : baseline)
          sum += static_cast<double>(signal[index]);
        B = sum / nb0;
        B1 = B2 = B3 = B;
      }
      else
      {
        // With 6 baselines t is 2: list positions 0 and 1 normalise the first shell, 2 and 3 the
        // second, 4 and 5 the third. The grouping follows the order of the baseline list in the
        // map.
        double sums[3] = {0, 0, 0};
        for (unsigned int p = 0; p < nb0; ++p)
          sums[p < t ? 0 : (p < 2 * t ? 1 : 2)] += static_cast<double>(signal[baseline[p]]);
        B1 = sums[0] / t;
        B2 = sums[1] / t;
        B3 = sums[2] / t;
        // The groups are equally large, so the mean of their means is the mean of all baselines.
        B = ((B1 + B2) + B3) / 3;
      }
      bZeroIt.Set(static_cast<float>(B));

      // The threshold looks at the overall mean, so a single group may still be 0 here; the
      // divisions below allow for that.
      if (B != 0 && B >= static_cast<double>(m_Threshold))
      {
        for (unsigned int j = 0; j < shell1.size(); ++j)
          S1[j] = static_cast<double>(signal[shell1[j]]);
        for (unsigned int j = 0; j < shell2.size(); ++j)
          S2[j] = static_cast<double>(signal[shell2[j]]);
        for (unsigned int j = 0; j < shell3.size(); ++j)
          S3[j] = static_cast<double>(signal[shell3[j]]);
        S1 /= (B1 == 0 ? 0.01 : B1);
        S2 /= (B2 == 0 ? 0.01 : B2);
        S3 /= (B3 == 0 ? 0.01 : B3);

        // Resampling comes before clamping because an SH fit can overshoot the range from 0 to 1.
        // From here on the three vectors have the same length N and the same directions.
        vnl_vector<double> E1 = m_InterpolateShells ? M1 * S1 : S1;
        vnl_vector<double> E2 = m_InterpolateShells ? M2 * S2 : S2;
        vnl_vector<double> E3 = m_InterpolateShells ? M3 * S3 : S3;
        ProjectSignal(E1);
        ProjectSignal(E2);
        ProjectSignal(E3);
        ProjectLogSignalFractions(E1, E2, E3);

        vnl_vector<double> sigma(N), upperRoot(N), lowerRoot(N);
        ComputeBiExponentialParameters(E1, E2, E3, sigma, upperRoot, lowerRoot);
        // The margin keeps both roots in about [0.01, 0.99] and sigma at about 0.01 or more, which
        // the next step needs for its logarithms and its division.
        ProjectOntoFeasibleSet(sigma, upperRoot, lowerRoot, 0.01);
        const vnl_vector<double> F = ComputeTransformedSignal(E1, E2, E3, sigma, upperRoot, lowerRoot);

        // F lists its values in the order of the directions the matrix was built from: the targets
        // with interpolation, otherwise the first shell.
        WriteReconstruction((*m_ReconstructionMatrix) * F, odf, coefficients);
      }
      coefficientIt.Set(coefficients);
      odfIt.Set(odf);
    }
  }

  VORN_MSQBALL_TEMPLATE
  void VORN_MSQBALL_CLASS::PrintSelf(std::ostream &os, Indent indent) const
  {
    // Numbers in their classic form whatever the stream's locale, which the caller gets back.
    const std::locale previous = os.imbue(std::locale::classic());
    Superclass::PrintSelf(os, indent);
    if (m_GradientDirectionContainer)
    {
      os << indent << "GradientDirectionContainer: ";
      m_GradientDirectionContainer->Print(os, 0);
      os << std::endl;
    }
    else
      os << indent << "GradientDirectionContainer: (Gradient directions not set)" << std::endl;
    os << indent << "NumberOfGradientDirections: " << m_NumberOfGradientDirections << std::endl;
    os << indent << "NumberOfBaselineImages: " << m_NumberOfBaselineImages << std::endl;
    // The cast makes a char-sized pixel type print as a number and not as a character; a
    // fractional threshold loses its decimals in this output.
    os << indent << "Threshold for reference B0 image: " << static_cast<int>(m_Threshold) << std::endl;
    os << indent << "BValue: " << static_cast<double>(m_BValue) << std::endl;
    os.imbue(previous);
  }

#undef VORN_MSQBALL_CLASS
#undef VORN_MSQBALL_TEMPLATE
} // namespace itk

#endif
