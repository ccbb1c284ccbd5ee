/*
 * Fits one tensor per voxel to the logarithm of the signal attenuation, working on a copy of the
 * DWI that it repairs in place. GenerateData checks the input, builds the design matrix and then
 * runs the passes in a fixed order; they share a Volume of raw pointers and the per-update
 * members. The mask steers them: 0 is a voxel left out, 1 one that is accepted, 2 one still to be
 * checked or repaired. Fit, check and correction repeat while the number of failing voxels falls,
 * and a last fit gives the output.
 */
#ifndef itkTensorReconstructionWithEigenvalueCorrectionFilter_hxx
#define itkTensorReconstructionWithEigenvalueCorrectionFilter_hxx

#include "itkTensorReconstructionWithEigenvalueCorrectionFilter.h"
#include "vornBValueShells.h"

#include <itkImageDuplicator.h>
#include <itkSymmetricSecondRankTensor.h>
#include <vnl/algo/vnl_symmetric_eigensystem.h>

#include <cmath>
#include <iostream>
#include <limits>
#include <sstream>
#include <vector>

namespace itk
{
  namespace TensorReconstructionDetail
  {
    /** Runs f(v) for every voxel index v in [0, count) on the OpenMP threads, in chunks that idle threads draw
     *  (the voxels that need work may lie in a few slices). */
    template <class F>
    void ForEachVoxel(long long count, F &&f)
    {
#pragma omp parallel for schedule(dynamic, 256)
      // f runs for different voxels at the same time, so it may write only to data of voxel v. It
      // must not let an exception out, because OpenMP cannot carry one out of a parallel region.
      for (long long v = 0; v < count; ++v)
        f(v);
    }

    // The caller passes its own file and line, so the exception points to the failed check and not
    // to this helper.
    [[noreturn]] inline void Fail(const std::string &text, const char *file, unsigned int line)
    {
      throw ExceptionObject(file, line, text, "TensorReconstructionWithEigenvalueCorrectionFilter");
    }
  } // namespace TensorReconstructionDetail

  // NaN stands for a b-value that was never set. It fails the test for a positive value in
  // GenerateData, so an update without SetReferenceBValue is refused.
  template <class TDiffusionPixelType, class TTensorPixelType>
  TensorReconstructionWithEigenvalueCorrectionFilter<TDiffusionPixelType, TTensorPixelType>::
      TensorReconstructionWithEigenvalueCorrectionFilter()
      : m_ReferenceBValue(std::numeric_limits<float>::quiet_NaN())
  {
    this->SetNumberOfRequiredInputs(1);
  }

  template <class TDiffusionPixelType, class TTensorPixelType>
  void TensorReconstructionWithEigenvalueCorrectionFilter<TDiffusionPixelType, TTensorPixelType>::SetGradientImage(
      const GradientDirectionContainerType *directions, const GradientImagesType *dwi)
  {
    if (directions == nullptr || dwi == nullptr)
      TensorReconstructionDetail::Fail("SetGradientImage needs a gradient container and a DWI.", __FILE__, __LINE__);

    // Checked before anything is stored, so that a refused pair cannot leave a container that does not match the
    // input of an earlier call.
    const unsigned int numberOfDirections = directions->Size();
    // Baseline volumes are not counted separately: they need their own entries in the container. A
    // DWI with one baseline and six weighted volumes has 7 components and needs 7 directions.
    // GenerateData tells the two kinds apart by b-value.
    const unsigned int numberOfBaselines = 0;
    const unsigned int components = dwi->GetNumberOfComponentsPerPixel();
    if (components != numberOfDirections + numberOfBaselines)
    {
      std::ostringstream text;
      text << numberOfDirections << " gradients + " << numberOfBaselines
           << "baselines = " << numberOfDirections + numberOfBaselines << " directions specified but image has "
           << components << " components.";
      TensorReconstructionDetail::Fail(text.str(), __FILE__, __LINE__);
    }

    m_GradientDirectionContainer = directions;
    m_NumberOfBaselineImages = numberOfBaselines;
    m_NumberOfGradientDirections = numberOfDirections;
    // Goes through ProcessObject because the declared input type is a scalar image while the DWI
    // is a vector image. The cast is needed since the pipeline stores its inputs as non-const.
    this->ProcessObject::SetNthInput(0, const_cast<GradientImagesType *>(dwi));
    // A new container with the same DWI must still re-run the fit.
    this->Modified();
  }

  template <class TDiffusionPixelType, class TTensorPixelType>
  void TensorReconstructionWithEigenvalueCorrectionFilter<TDiffusionPixelType,
                                                          TTensorPixelType>::GenerateInputRequestedRegion()
  {
    // The repairs read neighbours anywhere in the image: the whole DWI is needed.
    if (DataObject *input = this->ProcessObject::GetInput(0))
      input->SetRequestedRegionToLargestPossibleRegion();
  }

  template <class TDiffusionPixelType, class TTensorPixelType>
  void
  TensorReconstructionWithEigenvalueCorrectionFilter<TDiffusionPixelType,
                                                     TTensorPixelType>::EnlargeOutputRequestedRegion(DataObject *output)
  {
    Superclass::EnlargeOutputRequestedRegion(output);
    // GenerateData does not look at the requested region, so the output asks for everything that
    // will be computed.
    output->SetRequestedRegionToLargestPossibleRegion();
  }

  // Averages the components marked 1 in m_B0Mask. For mask (1, 0, 0, 1) and values (100, 40, 30,
  // 120) the result is 110. The mask and its count must come from the same update, and the count
  // must not be 0; GenerateData ensures both before the first pass.
  template <class TDiffusionPixelType, class TTensorPixelType>
  double TensorReconstructionWithEigenvalueCorrectionFilter<TDiffusionPixelType, TTensorPixelType>::MeanBaseline(
      const GradientPixelType *values) const
  {
    double sum = 0.0;
    for (unsigned int j = 0; j < m_B0Mask.size(); ++j)
      if (m_B0Mask[j] == 1)
        sum += values[j];
    return sum / m_NumberOfBaselines;
  }

  // Averages one component over the up to 26 voxels around the given one; a corner voxel of a
  // larger volume has only 7. Only positive values count, so one neighbour of 80 among zeros gives
  // 80. Neighbours outside the mask contribute as well. Returns false and leaves mean untouched
  // when no neighbour has a positive value.
  template <class TDiffusionPixelType, class TTensorPixelType>
  bool TensorReconstructionWithEigenvalueCorrectionFilter<TDiffusionPixelType, TTensorPixelType>::NeighbourMean(
      const GradientPixelType *snapshot, const Volume &volume, long long voxel, unsigned int component, double &mean)
      const
  {
    // Undoes the index formula x + sx * (y + sy * z). With sx = sy = 10, voxel 234 is x 4, y 3, z
    // 2.
    const long long x = voxel % volume.sx;
    const long long y = (voxel / volume.sx) % volume.sy;
    const long long z = voxel / (volume.sx * volume.sy);
    double sum = 0.0;
    unsigned int count = 0;
    for (long long nz = z - 1; nz <= z + 1; ++nz)
      for (long long ny = y - 1; ny <= y + 1; ++ny)
        for (long long nx = x - 1; nx <= x + 1; ++nx)
        {
          // The test must use coordinates and not the linear index: x = -1 would otherwise give a
          // valid index at the end of the previous row.
          if (nx < 0 || ny < 0 || nz < 0 || nx >= volume.sx || ny >= volume.sy || nz >= volume.sz)
            continue;
          const long long n = nx + volume.sx * (ny + volume.sy * nz);
          if (n == voxel)
            continue;
          const double value = snapshot[n * volume.numberOfComponents + component];
          if (value > 0)
          {
            sum += value;
            ++count;
          }
        }
    if (count == 0)
      return false;
    mean = sum / count;
    return true;
  }

  // Gives every voxel its first mask value, 1 or 0, and so must run before any pass that reads the
  // mask. A mean exactly equal to the threshold gives 0.
  template <class TDiffusionPixelType, class TTensorPixelType>
  void TensorReconstructionWithEigenvalueCorrectionFilter<TDiffusionPixelType, TTensorPixelType>::BaselinePass(
      Volume &volume) const
  {
    TensorReconstructionDetail::ForEachVoxel(volume.NumberOfVoxels(),
                                             [&](long long v)
                                             {
                                               const double mean =
                                                   MeanBaseline(volume.signal + v * volume.numberOfComponents);
                                               volume.mask[v] = mean > m_B0Threshold ? 1 : 0;
                                             });
  }

  template <class TDiffusionPixelType, class TTensorPixelType>
  template <class TPicker>
  void TensorReconstructionWithEigenvalueCorrectionFilter<TDiffusionPixelType, TTensorPixelType>::ReplacementPass(
      Volume &volume, short minimumMask, TPicker pick) const
  {
    const unsigned int n = volume.numberOfComponents;
    // Neighbours are read as they were when the pass started, whatever order the threads take the voxels in.
    const std::vector<GradientPixelType> snapshot(volume.signal, volume.signal + volume.NumberOfVoxels() * n);
    // Each call writes only the signal and mask of its own voxel and reads neighbours from the
    // snapshot, so threads do not affect one another.
    TensorReconstructionDetail::ForEachVoxel(volume.NumberOfVoxels(),
                                             [&](long long v)
                                             {
                                               if (volume.mask[v] < minimumMask)
                                                 return;
                                               GradientPixelType *values = volume.signal + v * n;
                                               // The choice is made once, before any component is
                                               // overwritten, so a replaced baseline cannot change
                                               // the verdict on the components after it.
                                               const std::vector<bool> replace = pick(values);
                                               for (unsigned int j = 0; j < n; ++j)
                                               {
                                                 if (!replace[j])
                                                   continue;
                                                 // A failed component does not end the loop: the
                                                 // voxel's other selected components are still
                                                 // replaced, and the failed one is stored as 0. Other
                                                 // voxels may read those values in a later pass.
                                                 double mean = 0;
                                                 if (!NeighbourMean(snapshot.data(), volume, v, j, mean))
                                                 {
                                                   // Nothing to repair it with: the voxel leaves the mask.
                                                   volume.mask[v] = 0;
                                                   mean = 0;
                                                 }
                                                 // For an integer pixel type the fraction is dropped,
                                                 // so a mean of 87.6 is stored as 87. A mean of
                                                 // positive integers is at least 1, so a replacement
                                                 // that was found stays positive.
                                                 values[j] = static_cast<GradientPixelType>(mean);
                                               }
                                             });
  }

  // Replaces zero and negative values in every masked voxel, since the fit takes logarithms.
  // Afterwards each voxel still in the mask has only positive components. The mask is not compared
  // with the baseline threshold again, even where a baseline value was replaced.
  template <class TDiffusionPixelType, class TTensorPixelType>
  void TensorReconstructionWithEigenvalueCorrectionFilter<TDiffusionPixelType, TTensorPixelType>::RepairPass(
      Volume &volume) const
  {
    ReplacementPass(volume,
                    1,
                    [&](const GradientPixelType *values)
                    {
                      std::vector<bool> replace(volume.numberOfComponents);
                      for (unsigned int j = 0; j < volume.numberOfComponents; ++j)
                        replace[j] = values[j] <= 0;
                      return replace;
                    });
  }

  // Solves each masked voxel by multiplying the precomputed pseudoinverse with its log
  // attenuations. It fits voxels with mask 1 as well as 2; the signal of an accepted voxel no
  // longer changes, so its tensor comes out the same each time. Needs m_PseudoInverse, m_B0Mask
  // and volume.tensors to be set.
  template <class TDiffusionPixelType, class TTensorPixelType>
  void TensorReconstructionWithEigenvalueCorrectionFilter<TDiffusionPixelType, TTensorPixelType>::FitPass(
      Volume &volume) const
  {
    const unsigned int n = volume.numberOfComponents;
    const unsigned int nd = m_PseudoInverse.cols();
    TensorReconstructionDetail::ForEachVoxel(volume.NumberOfVoxels(),
                                             [&](long long v)
                                             {
                                               TensorPixelType &tensor = volume.tensors[v];
                                               // The tensor buffer starts uninitialised, so voxels
                                               // outside the mask must be zeroed here before the
                                               // early return.
                                               tensor.Fill(0);
                                               if (volume.mask[v] <= 0)
                                                 return;
                                               const GradientPixelType *values = volume.signal + v * n;
                                               const double s0 = MeanBaseline(values);
                                               std::vector<double> logAttenuation;
                                               logAttenuation.reserve(nd);
                                               // Attenuations are collected in component order
                                               // without the baselines, which is the order of the
                                               // design matrix rows. Column k of the pseudoinverse
                                               // therefore belongs to entry k.
                                               for (unsigned int j = 0; j < n; ++j)
                                                 if (m_B0Mask[j] == 0)
                                                 {
                                                   // The floor of 0.1 keeps the logarithm finite for a
                                                   // value that is not positive.
                                                   const double s =
                                                       values[j] > 0 ? static_cast<double>(values[j]) : 0.1;
                                                   // For a unit direction at b = 1000, a signal of 368
                                                   // over a baseline of 1000 gives about -1, which
                                                   // means a diffusivity of 1 along that direction in
                                                   // the fit's units of 10^-3 mm²/s.
                                                   logAttenuation.push_back(std::log(s / s0));
                                                 }
                                               double d[6];
                                               for (unsigned int r = 0; r < 6; ++r)
                                               {
                                                 d[r] = 0.0;
                                                 for (unsigned int k = 0; k < nd; ++k)
                                                   d[r] += m_PseudoInverse(r, k) * logAttenuation[k];
                                               }
                                               // d holds (xx, yy, zz, xy, yz, xz); the tensor stores xx, xy, xz, yy,
                                               // yz, zz.
                                               tensor[0] = static_cast<TTensorPixelType>(d[0]);
                                               tensor[1] = static_cast<TTensorPixelType>(d[3]);
                                               tensor[2] = static_cast<TTensorPixelType>(d[5]);
                                               tensor[3] = static_cast<TTensorPixelType>(d[1]);
                                               tensor[4] = static_cast<TTensorPixelType>(d[4]);
                                               tensor[5] = static_cast<TTensorPixelType>(d[2]);
                                             });
  }

  // Checks the voxels with mask 2: a plausible tensor lowers the mask to 1, and a failing one
  // keeps 2 and is counted. Voxels at 1 are skipped, so an accepted voxel is never reopened.
  // Returns the number of failing voxels, however many eigenvalues fail in each.
  template <class TDiffusionPixelType, class TTensorPixelType>
  unsigned int TensorReconstructionWithEigenvalueCorrectionFilter<TDiffusionPixelType, TTensorPixelType>::CheckPass(
      Volume &volume) const
  {
    const long long count = volume.NumberOfVoxels();
    unsigned int failures = 0;
#pragma omp parallel for schedule(dynamic, 256) reduction(+ : failures)
    // Has its own loop instead of ForEachVoxel because the count needs an OpenMP reduction, which
    // gives every thread a private counter and adds them up at the end.
    for (long long v = 0; v < count; ++v)
    {
      if (volume.mask[v] <= 1)
        continue;
      SymmetricSecondRankTensor<double, 3> tensor;
      // Both tensor types store the upper triangle in the same order, so components are copied
      // index by index; the eigenvalues are then computed in double precision.
      for (unsigned int i = 0; i < 6; ++i)
        tensor[i] = volume.tensors[v][i];
      typename SymmetricSecondRankTensor<double, 3>::EigenValuesArrayType eigenValues;
      // All three comparisons that follow must hold, so a NaN eigenvalue counts as a failure.
      tensor.ComputeEigenValues(eigenValues);
      // 0.01 * 10^-3 mm²/s: a smaller eigenvalue is not a plausible diffusivity.
      if (eigenValues[0] > 0.01 && eigenValues[1] > 0.01 && eigenValues[2] > 0.01)
        volume.mask[v] = 1;
      else
        ++failures;
    }
    return failures;
  }

  // Works only on voxels that still have mask 2, those that failed the last CheckPass. If one of
  // them has a component without a usable neighbour it leaves the mask, so it is no longer counted
  // and its tensor becomes 0 at the next fit.
  template <class TDiffusionPixelType, class TTensorPixelType>
  void TensorReconstructionWithEigenvalueCorrectionFilter<TDiffusionPixelType, TTensorPixelType>::CorrectionPass(
      Volume &volume) const
  {
    // Baselines are always replaced; a diffusion-weighted value when its attenuation (unsubstituted, before any
    // replacement in the voxel) lies outside the plausible bounds.
    ReplacementPass(volume,
                    2,
                    [&](const GradientPixelType *values)
                    {
                      const double s0 = MeanBaseline(values);
                      // Starting from true selects all baselines; the loop then decides only the
                      // diffusion-weighted components.
                      std::vector<bool> replace(volume.numberOfComponents, true);
                      // j runs over all components, while k counts only the weighted ones, because
                      // the bounds have no entries for baselines.
                      for (unsigned int j = 0, k = 0; j < volume.numberOfComponents; ++j)
                        if (m_B0Mask[j] == 0)
                        {
                          // At b = 1000 the bounds are about 0.0067 and 0.990. With a baseline
                          // mean of 1000, a value of 600 is kept, while 995 and 5 are replaced.
                          const double attenuation = values[j] / s0;
                          replace[j] = attenuation < m_LowerBounds[k] || attenuation > m_UpperBounds[k];
                          ++k;
                        }
                      return replace;
                    });
  }

  // Sets every mask value above the threshold to the given value, which can also lower it: (0, 2)
  // opens all masked voxels for checking, and (1, 1) turns the remaining 2s into 1s.
  template <class TDiffusionPixelType, class TTensorPixelType>
  void TensorReconstructionWithEigenvalueCorrectionFilter<TDiffusionPixelType, TTensorPixelType>::RaiseMask(
      Volume &volume, short threshold, short value)
  {
    TensorReconstructionDetail::ForEachVoxel(volume.NumberOfVoxels(),
                                             [&](long long v)
                                             {
                                               if (volume.mask[v] > threshold)
                                                 volume.mask[v] = value;
                                             });
  }

  template <class TDiffusionPixelType, class TTensorPixelType>
  void TensorReconstructionWithEigenvalueCorrectionFilter<TDiffusionPixelType, TTensorPixelType>::GenerateData()
  {
    using TensorReconstructionDetail::Fail;

    // The declared input type is a scalar image, so the DWI has to be fetched from ProcessObject
    // and cast. The cast also gives null when no input is set.
    const auto *input = dynamic_cast<const GradientImagesType *>(this->ProcessObject::GetInput(0));
    if (input == nullptr)
      Fail("Input 0 is not a DWI vector image: set it with SetGradientImage.", __FILE__, __LINE__);
    if (m_GradientDirectionContainer.IsNull())
      Fail("No gradient directions: set them with SetGradientImage.", __FILE__, __LINE__);
    const unsigned int n = m_GradientDirectionContainer->Size();
    // Checked again although SetGradientImage did so: both objects are held by pointer and may
    // have changed since that call.
    if (input->GetNumberOfComponentsPerPixel() != n)
    {
      std::ostringstream text;
      text << "The DWI has " << input->GetNumberOfComponentsPerPixel() << " components but " << n
           << " gradient directions are set.";
      Fail(text.str(), __FILE__, __LINE__);
    }
    // Written as a negation so that the NaN of a value that was never set is refused too.
    if (!(m_ReferenceBValue > 0))
    {
      std::ostringstream text;
      text << "The reference b-value must be set to a positive value before the update (it is " << m_ReferenceBValue
           << ").";
      Fail(text.str(), __FILE__, __LINE__);
    }

    // Directions whose b-value is at most the toolkit's zero-b threshold are baselines; the b-value is formed in
    // single precision on purpose, so that the split matches the stored float b-value of the DWI.
    vnl_vector<short> b0Mask(n);
    std::vector<GradientDirectionType> weighted;
    for (unsigned int i = 0; i < n; ++i)
    {
      const float norm = static_cast<float>(m_GradientDirectionContainer->ElementAt(i).two_norm());
      // The squared length scales the reference b-value: at 1000, a direction of length 0.5 has b
      // = 250, and one of length 0 has b = 0 and is a baseline.
      const float b = norm * norm * m_ReferenceBValue;
      b0Mask[i] = vorn::IsBaselineBValue(b) ? 1 : 0;
      if (b0Mask[i] == 0)
        weighted.push_back(m_GradientDirectionContainer->ElementAt(i));
    }
    const unsigned int nb = n - static_cast<unsigned int>(weighted.size());
    if (nb == 0)
    {
      std::ostringstream text;
      text << "The DWI has no baseline volume (b <= " << vorn::ZeroBValueThreshold
           << " s/mm²): tensors cannot be fitted without one.";
      Fail(text.str(), __FILE__, __LINE__);
    }
    // A symmetric tensor has six unknowns, and each weighted direction supplies one equation.
    if (weighted.size() < 6)
    {
      std::ostringstream text;
      text << "The DWI has " << weighted.size() << " diffusion-weighted directions: a tensor fit needs at least 6.";
      Fail(text.str(), __FILE__, __LINE__);
    }

    // The repair passes overwrite signal values, so they work on a copy and the caller's DWI stays
    // as it was.
    auto duplicator = ImageDuplicator<GradientImagesType>::New();
    duplicator->SetInputImage(input);
    duplicator->Update();
    m_CorrectedDiffusionVolumes = duplicator->GetOutput();
    const auto region = m_CorrectedDiffusionVolumes->GetLargestPossibleRegion();
    // The passes compute buffer offsets from the size of the largest region, so a smaller buffer
    // would be read and written out of bounds.
    if (m_CorrectedDiffusionVolumes->GetBufferedRegion() != region)
      Fail("The DWI's buffered region is not its largest possible region.", __FILE__, __LINE__);

    // Scale the directions to √(b/1000) so that the fit works in units of 10^-3 mm²/s.
    const unsigned int nd = static_cast<unsigned int>(weighted.size());
    // For a reference b-value of 2000 the scale is √2, so a unit direction gets a squared length
    // of 2, its b-value in units of 1000 s/mm². That number goes into bVec.
    const double scale = std::sqrt(static_cast<double>(m_ReferenceBValue) / 1000.0);
    vnl_matrix<double> design(nd, 6);
    vnl_vector<double> bVec(nd);
    for (unsigned int k = 0; k < nd; ++k)
    {
      const GradientDirectionType g = weighted[k] * scale;
      bVec[k] = dot_product(g, g);
      const double x = g[0], y = g[1], z = g[2];
      // One row of the quadratic form in the order xx, yy, zz, xy, yz, xz. The off-diagonal terms
      // count twice because the tensor is symmetric. FitPass relies on this order when it stores
      // the tensor, so the two must change together. The minus sign below comes from ln(S/S0) =
      // -b·gᵀDg.
      const double row[6] = {x * x, y * y, z * z, 2 * x * y, 2 * y * z, 2 * x * z};
      for (unsigned int c = 0; c < 6; ++c)
        design(k, c) = -row[c];
    }
    // The least-squares solution through the normal equations, a matrix of 6 rows and nd columns.
    // The directions are the same for all voxels, so it is computed once per update.
    const vnl_matrix<double> pseudoInverse =
        vnl_symmetric_eigensystem<double>(design.transpose() * design).pinverse() * design.transpose();

    // The mask and the tensors share the DWI's geometry; both are allocated uninitialised, each pass fills them.
    auto allocateLikeDwi = [&](auto image)
    {
      image->SetOrigin(m_CorrectedDiffusionVolumes->GetOrigin());
      image->SetSpacing(m_CorrectedDiffusionVolumes->GetSpacing());
      image->SetDirection(m_CorrectedDiffusionVolumes->GetDirection());
      image->SetRegions(region);
      image->Allocate();
      return image;
    };
    auto mask = allocateLikeDwi(MaskImageType::New());

    // Both members must be set before the first pass, because MeanBaseline reads them.
    m_B0Mask = b0Mask;
    m_NumberOfBaselines = nb;

    // The struct owns nothing: the images behind its pointers are kept alive by
    // m_CorrectedDiffusionVolumes and by the local mask and tensors.
    Volume volume;
    volume.signal = m_CorrectedDiffusionVolumes->GetBufferPointer();
    volume.mask = mask->GetBufferPointer();
    volume.sx = region.GetSize(0);
    volume.sy = region.GetSize(1);
    volume.sz = region.GetSize(2);
    volume.numberOfComponents = n;

    // BaselinePass has to come first, since the mask is uninitialised until then and RepairPass
    // works only on the voxels it selects.
    BaselinePass(volume);
    RepairPass(volume);

    auto tensors = allocateLikeDwi(TensorImageType::New());
    volume.tensors = tensors->GetBufferPointer();

    // Attenuations of apparent diffusion coefficients of 5 and 0.01 (10^-3 mm²/s) bound the plausible signal.
    m_LowerBounds.set_size(nd);
    m_UpperBounds.set_size(nd);
    // The lower bound belongs to the larger coefficient, because the signal falls as diffusion
    // grows.
    for (unsigned int k = 0; k < nd; ++k)
    {
      m_LowerBounds[k] = std::exp(-5 * bVec[k]);
      m_UpperBounds[k] = std::exp(-0.01 * bVec[k]);
    }
    m_PseudoInverse = pseudoInverse;
    m_DesignMatrix = design;
    m_BVec = bVec;

    // Opens every voxel that survived the repair: from 2, CheckPass can accept it and
    // CorrectionPass can change it.
    RaiseMask(volume, 0, 2);

    std::cout << "Initial tensor calculation" << std::endl;
    FitPass(volume);

    std::cout << "Check negatives" << std::endl;
    unsigned int failures = CheckPass(volume);
    // The number includes small positive eigenvalues, such as 0.005, and counts voxels rather than
    // eigenvalues.
    std::cout << "Number of negative eigenvalues: " << failures << std::endl;
    // This first correction comes before the loop, so the loop's first fit already sees replaced
    // values.
    CorrectionPass(volume);

    // The count must fall strictly in every repeated round, so the loop ends.
    bool improved = true;
    // With 40 failures at first and then 25 and 25, the second round is the last, since 25 is not
    // below 25. With 0 failures the body still runs once.
    while (improved)
    {
      std::cout << "Number of negative eigenvalues: " << failures << std::endl;
      FitPass(volume);
      const unsigned int remaining = CheckPass(volume);
      improved = remaining < failures;
      if (improved)
        failures = remaining;
      // Runs after the last round as well, even though that round brought no improvement; the
      // final fit is what turns these replacements into tensors.
      CorrectionPass(volume);
    }

    // Brings the voxels that never passed back to 1, so the finished mask holds only 0 and 1. They
    // stay in the result.
    RaiseMask(volume, 1, 1);
    std::cout << "Final tensors " << std::endl;
    // No check follows this fit, so voxels that failed to the end keep the tensor of their last
    // replaced signal, whatever its eigenvalues.
    FitPass(volume);
    m_MaskImage = mask;

    // Converts from 10^-3 mm²/s to mm²/s, so 0.7 becomes 0.0007. This must stay after the last
    // CheckPass, whose limit of 0.01 is in the fit's units.
    TensorReconstructionDetail::ForEachVoxel(volume.NumberOfVoxels(),
                                             [&](long long v)
                                             {
                                               for (unsigned int i = 0; i < 6; ++i)
                                                 volume.tensors[v][i] =
                                                     volume.tensors[v][i] / static_cast<TTensorPixelType>(1000);
                                             });

    // Hands over the image built in this update as a new output object, so a pointer fetched from
    // GetOutput earlier does not refer to it.
    this->SetNthOutput(0, tensors);
  }
} // namespace itk

#endif
