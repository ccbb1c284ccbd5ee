/*
 * Picks voxels of a diffusion-weighted image whose signal can serve as a prototype and hands them
 * to AddPrototype. Three per-voxel maps drive the choice: a tensor gives anisotropy and direction,
 * order-2 coefficients give the signal shape, and an ADC map gives a second filter. Maps that
 * arrive null are computed and left in the caller's pointers, so a later call with the same
 * pointers skips the fits. The scan over voxels starts once all maps exist and match the image
 * grid.
 */
#ifndef vornRawShModel_hxx
#define vornRawShModel_hxx

// Sampling prototypes runs the tensor fit and the ADC filter: only its callers
// compile it (include this file), the model itself is compiled once into the
// simulation library.

#include "vornRawShModel.h"

#include "itkDiffusionTensorFitImageFilter.h"
#include "vornBValueShells.h"
#include "vornDiffusionPropertyHelper.h"
#include "vornException.h"
#include "vornImageCast.h"
#include "vornLog.h"

#include <itkAdcImageFilter.h>
#include <itkImageRegionConstIteratorWithIndex.h>
#include <itkImageRegionIterator.h>
#include <itkVectorImage.h>

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>

namespace vorn
{
  // The result tells whether m_B0Signals holds anything at the end, so entries from before the
  // call count too, and true does not prove that this call added one. A null image returns false,
  // while a gradient, grid or volume count mismatch throws.
  template <class ScalarType>
  bool RawShModel<ScalarType>::SampleKernels(Image *dwi,
                                             ItkUcharImgType *mask,
                                             typename TensorImageType::Pointer &tensorImage,
                                             typename ShCoefficientImageType::Pointer &coefficientImage,
                                             typename ItkDoubleImgType::Pointer &adcImage)
  {
    if (dwi == nullptr)
      return false;

    using ItkDwiType = itk::VectorImage<short, 3>;
    using GradientContainerType = DiffusionPropertyHelper::GradientDirectionsContainerType;
    ItkDwiType::Pointer itkDwi;
    CastToItkImage(dwi, itkDwi);
    const unsigned int numVolumes = itkDwi->GetNumberOfComponentsPerPixel();
    const GradientContainerType::Pointer gradients = DiffusionPropertyHelper::GetGradientContainer(dwi);
    // The loops below use a volume number as an index into the gradients, so the two counts must
    // agree. The null test comes first because Size() would otherwise be called through a null
    // pointer.
    if (gradients.IsNull() || gradients->Size() != numVolumes)
      vornThrow() << "Cannot sample prototype signals: the image is no diffusion-weighted image (it has " << numVolumes
                  << " volumes and " << (gradients.IsNull() ? 0 : gradients->Size()) << " gradient directions).";
    const float bValue = DiffusionPropertyHelper::GetReferenceBValue(dwi);
    const itk::ImageRegion<3> region = itkDwi->GetLargestPossibleRegion();
    // The mask and derived images handed in must lie on the DWI's grid: they
    // are read voxel by voxel at the DWI's indices.
    const auto requireGrid = [&region](const itk::ImageBase<3> *image, const char *what)
    {
      // The buffer is compared as well as the full extent because GetPixel reads the buffer
      // without a bounds check. An image of the right size with only some of its slices loaded is
      // refused here.
      if (image->GetLargestPossibleRegion() != region ||
          image->GetBufferedRegion().GetNumberOfPixels() != region.GetNumberOfPixels())
        vornThrow() << "Cannot sample prototype signals: the " << what << " image (index "
                    << image->GetLargestPossibleRegion().GetIndex() << ", size "
                    << image->GetLargestPossibleRegion().GetSize()
                    << ") does not lie on the grid of the diffusion-weighted image (index " << region.GetIndex()
                    << ", size " << region.GetSize() << ").";
    };
    // The mask is checked before the costly fits. The other three images may not exist yet, so
    // their check waits until after they are filled in.
    if (mask != nullptr)
      requireGrid(mask, "mask");

    // A volume is a baseline by its b-value (reference b-value x |g|²), as
    // everywhere in the toolkit: scanners store baselines at b = 5 or 15.
    const auto isBaseline = [&](const GradientContainerType *directions, unsigned int i)
    { return IsBaselineBValue(BValueOfDirection(directions->ElementAt(i), bValue)); };

    if (tensorImage.IsNull())
    {
      // Every volume at its own b-value: a multi-shell DWI or one with small-b
      // baselines gets the tensor the signal has.
      using TensorFilterType = itk::DiffusionTensorFitImageFilter<short, double>;
      const typename TensorFilterType::Pointer filter = TensorFilterType::New();
      filter->SetBValue(bValue);
      filter->SetGradientImage(gradients, itkDwi);
      filter->Update();
      tensorImage = filter->GetOutput();
    }

    if (coefficientImage.IsNull())
    {
      // Least-squares fit of the raw diffusion-weighted signal in the model's
      // own order-2 basis, so that a prototype evaluated along its direction
      // gives back the signal it came from.
      std::vector<unsigned int> weighted;
      // Row r of the fit belongs to volume weighted[r], not to volume r. With 7 volumes and one
      // baseline at 0, weighted is {1, ..., 6} and row 0 reads volume 1.
      for (unsigned int i = 0; i < numVolumes; ++i)
        if (!isBaseline(gradients, i))
          weighted.push_back(i);
      // An order-2 basis has 1 + 5 = 6 functions, so fewer than 6 measurements would leave the
      // coefficients undetermined.
      if (weighted.size() < 6)
        vornThrow() << "Cannot sample prototype signals: the image has " << weighted.size()
                    << " diffusion-weighted volumes, at least 6 are needed.";
      Eigen::MatrixXd basis(weighted.size(), 6);
      for (std::size_t r = 0; r < weighted.size(); ++r)
      {
        const auto g = gradients->ElementAt(weighted[r]).normalize();
        // Rounding can leave a component a hair above 1, where acos gives NaN. One such angle
        // would spoil the whole fit matrix, hence the clamp.
        const double theta = std::acos(std::clamp(g[2], -1.0, 1.0));
        const double phi = std::atan2(g[1], g[0]);
        for (int j = 0; j < 6; ++j)
          basis(r, j) = ShBasis(j, theta, phi);
      }
      // Solving against the identity yields the 6 x n least-squares matrix once. Each voxel then
      // costs a single matrix-vector product instead of a new decomposition.
      const Eigen::MatrixXd fit =
          basis.colPivHouseholderQr().solve(Eigen::MatrixXd::Identity(weighted.size(), weighted.size()));

      coefficientImage = ShCoefficientImageType::New();
      coefficientImage->CopyInformation(itkDwi);
      coefficientImage->SetRegions(region);
      coefficientImage->Allocate();
      // Both iterators cover the same region in the same order, so advancing them together keeps
      // input and output on the same voxel.
      itk::ImageRegionConstIterator<ItkDwiType> in(itkDwi, region);
      itk::ImageRegionIterator<ShCoefficientImageType> out(coefficientImage, region);
      Eigen::VectorXd signal(weighted.size());
      for (; !in.IsAtEnd(); ++in, ++out)
      {
        const ItkDwiType::PixelType pixel = in.Get();
        for (std::size_t r = 0; r < weighted.size(); ++r)
          signal[r] = pixel[weighted[r]];
        const Eigen::VectorXd c = fit * signal;
        itk::Vector<float, 6> value;
        for (int j = 0; j < 6; ++j)
          value[j] = static_cast<float>(c[j]);
        out.Set(value);
      }
    }

    if (adcImage.IsNull())
    {
      using AdcFilterType = itk::AdcImageFilter<short, double>;
      const typename AdcFilterType::Pointer filter = AdcFilterType::New();
      filter->SetInput(itkDwi);
      filter->SetGradientDirections(gradients);
      filter->SetBValue(bValue);
      filter->Update();
      adcImage = filter->GetOutput();
    }

    // From here on the maps are read with DWI indices, so the check covers maps handed in as well
    // as those just computed.
    requireGrid(tensorImage, "tensor");
    requireGrid(coefficientImage, "coefficient");
    requireGrid(adcImage, "ADC");

    // The baseline volume: the first whose acquired b-value counts as 0.
    const GradientContainerType::Pointer original = DiffusionPropertyHelper::GetOriginalGradientContainer(dwi);
    const GradientContainerType *baselineSource = original.IsNotNull() ? original.GetPointer() : gradients.GetPointer();
    unsigned int baselineIndex = 0;
    for (unsigned int i = 0; i < baselineSource->Size(); ++i)
      if (isBaseline(baselineSource, i))
      {
        baselineIndex = i;
        break;
      }
    // The index also stays 0 when no baseline is found. This test covers an original gradient list
    // longer than the image, whose first baseline could lie past the last volume.
    if (baselineIndex >= numVolumes)
      baselineIndex = 0;

    // The largest baseline value inside the mask, or in the whole image without one, is the common
    // scale of the prototypes, which keeps their relative brightness. It cannot be 0 where it
    // divides: a usable voxel has a baseline above 0, and that voxel was part of this maximum.
    double brightest = 0;
    for (itk::ImageRegionConstIteratorWithIndex<ItkDwiType> it(itkDwi, region); !it.IsAtEnd(); ++it)
      if (mask == nullptr || mask->GetPixel(it.GetIndex()) != 0)
        brightest = std::max(brightest, static_cast<double>(it.Get()[baselineIndex]));

    VORN_INFO << "Sampling signal kernels.";
    unsigned int sampled = 0;
    for (itk::ImageRegionConstIteratorWithIndex<TensorImageType> it(tensorImage,
                                                                    tensorImage->GetLargestPossibleRegion());
         !it.IsAtEnd();
         ++it)
    {
      const itk::Index<3> index = it.GetIndex();
      if (mask != nullptr && mask->GetPixel(index) == 0)
        continue;
      const ItkDwiType::PixelType pixel = itkDwi->GetPixel(index);
      const short baseline = pixel[baselineIndex];
      bool usable = true;
      // One volume at or below 0, or above the chosen baseline, rejects the voxel. With a baseline
      // of 400, a volume of 401 is enough, even if that volume is another baseline.
      for (unsigned int i = 0; i < numVolumes && usable; ++i)
        usable = pixel[i] > 0 && pixel[i] <= baseline;
      if (!usable)
        continue;

      const itk::DiffusionTensor3D<double> tensor = it.Get();
      const double xx = tensor[0], xy = tensor[1], xz = tensor[2], yy = tensor[3], yz = tensor[4], zz = tensor[5];
      // The anisotropy comes from the trace t and the sum of squares s, without an eigenvalue
      // analysis. For diag(0.002, 0.0005, 0.0005), s is 4.5e-6 and t * t is 9e-6, so fa = sqrt(4.5
      // / 9) = 0.71. The guards avoid 0 / 0 for a zero tensor and the root of a negative rounding
      // error for an isotropic one.
      const double s = xx * xx + yy * yy + zz * zz + 2 * (xy * xy + xz * xz + yz * yz);
      const double t = xx + yy + zz;
      const double fa = (s > 0 && 3 * s - t * t > 0) ? std::sqrt((3 * s - t * t) / (2 * s)) : 0;
      const double adc = adcImage->GetPixel(index);

      // Both ranges exclude their limits, so an fa of 0 fails a range that starts at 0. Once the
      // model is full the scan runs on without adding, so the prototypes are the first matching
      // voxels in scan order.
      if (m_B0Signals.size() < m_MaxNumKernels && m_FaRange.first < fa && fa < m_FaRange.second &&
          m_AdcRange.first < adc && adc < m_AdcRange.second)
      {
        const itk::Vector<float, 6> c = coefficientImage->GetPixel(index);
        vnl_vector<double> coefficients(6);
        for (unsigned int j = 0; j < 6; ++j)
          coefficients[j] = c[j] / brightest;

        typename itk::DiffusionTensor3D<double>::EigenValuesArrayType eigenValues;
        typename itk::DiffusionTensor3D<double>::EigenVectorsMatrixType eigenVectors;
        tensor.ComputeEigenAnalysis(eigenValues, eigenVectors);
        GradientType direction;
        // Row 2 goes with the largest eigenvalue, so this is the axis of strongest diffusion.
        for (unsigned int i = 0; i < 3; ++i)
          direction[i] = eigenVectors(2, i); // rows, eigenvalues ascending
        direction.Normalize();

        // Baseline and coefficients are divided by the same number, so the attenuation between
        // them is that of the voxel.
        AddPrototype(coefficients, baseline / brightest, direction);
        ++sampled;
        VORN_INFO << "KERNEL: [" << index[0] << ", " << index[1] << ", " << index[2] << "] (" << sampled << ")";
      }
    }
    return !m_B0Signals.empty();
  }
} // namespace vorn

#endif
