#ifndef itkShToOdfImageFilter_hxx
#define itkShToOdfImageFilter_hxx

#include "itkOrientationDistributionFunction.h"
#include "itkShToOdfImageFilter.h"
#include "vornDiffusionModellingHelperFunctions.h"

#include <itkImageScanlineConstIterator.h>

#include <Eigen/Core>

namespace itk
{
  template <class TPixelType, int ShOrder>
  void ShToOdfImageFilter<TPixelType, ShOrder>::CalcShBasis()
  {
    const auto &directions = *OrientationDistributionFunction<float, 252>::InitializeDirections();
    m_ShBasis =
      vorn::sh::CalcShBasisForDirections(ShOrder, directions.as_matrix(), m_Toolkit == vorn::ShConvention::MRTRIX);
  }

  template <class TPixelType, int ShOrder>
  void ShToOdfImageFilter<TPixelType, ShOrder>::BeforeThreadedGenerateData()
  {
    this->CalcShBasis();
    m_Progress = std::make_unique<vorn::ConsoleProgress>(
      "SH to ODF", this->GetOutput()->GetRequestedRegion().GetNumberOfPixels());
  }

  template <class TPixelType, int ShOrder>
  void ShToOdfImageFilter<TPixelType, ShOrder>::AfterThreadedGenerateData()
  {
    m_Progress.reset();
  }

  template <class TPixelType, int ShOrder>
  void ShToOdfImageFilter<TPixelType, ShOrder>::DynamicThreadedGenerateData(const OutputImageRegionType &region)
  {
    // The amplitudes of a row of voxels are one matrix product: the basis
    // (252 directions x K coefficients) times the row's coefficients (K x
    // voxels, one column per voxel, as the pixels lie in memory), written
    // straight into the row's output pixels (252 x voxels), so the work is
    // blocked by rows of voxels and vectorised over the directions instead of
    // one dependent chain of additions per amplitude. Eigen's coefficient-wise
    // product, not its GEMM: built with OpenMP, the GEMM would start a team of
    // threads for every row from inside ITK's own threads. Every amplitude is
    // the same sum of K products as before, up to the order of addition.
    using BasisMap = Eigen::Map<const Eigen::Matrix<float, 252, NumberOfCoefficients, Eigen::RowMajor>>;
    using CoefficientsMap = Eigen::Map<const Eigen::Matrix<float, NumberOfCoefficients, Eigen::Dynamic>>;
    using AmplitudesMap = Eigen::Map<Eigen::Matrix<float, 252, Eigen::Dynamic>>;
    static_assert(sizeof(typename InputImageType::PixelType) == NumberOfCoefficients * sizeof(float) &&
                    sizeof(typename OutputImageType::PixelType) == 252 * sizeof(float),
                  "the pixels are packed float vectors");
    const BasisMap basis(m_ShBasis.data_block());

    const InputImageType *input = this->GetInput();
    OutputImageType *output = this->GetOutput();
    const SizeValueType row = region.GetSize(0);
    const auto voxels = static_cast<Eigen::Index>(row);
    ImageScanlineConstIterator<InputImageType> in(input, region);
    while (!in.IsAtEnd())
    {
      const typename InputImageType::IndexType start = in.GetIndex();
      const float *coefficients = input->GetPixel(start).GetDataPointer();
      float *amplitudes = output->GetPixel(start).GetDataPointer();
      AmplitudesMap(amplitudes, 252, voxels).noalias() =
        basis.lazyProduct(CoefficientsMap(coefficients, NumberOfCoefficients, voxels));
      m_Progress->Advance(row);
      in.NextLine();
    }
  }
} // namespace itk

#endif
