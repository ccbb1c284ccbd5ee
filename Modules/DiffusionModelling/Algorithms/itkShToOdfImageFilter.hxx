#ifndef itkShToOdfImageFilter_hxx
#define itkShToOdfImageFilter_hxx

#include "itkOrientationDistributionFunction.h"
#include "itkShToOdfImageFilter.h"
#include "vornDiffusionModellingHelperFunctions.h"

#include <itkImageScanlineConstIterator.h>
#include <itkImportImageContainer.h>

#include <Eigen/Core>

#include <cstdlib>

namespace itk
{
  /** A pixel container whose memory comes from calloc: zero, and backed by
   *  pages only where it is written. */
  template <typename TElement>
  class ZeroedImageContainer : public ImportImageContainer<SizeValueType, TElement>
  {
  public:
    using Self = ZeroedImageContainer;
    using Superclass = ImportImageContainer<SizeValueType, TElement>;
    using Pointer = SmartPointer<Self>;
    itkFactorylessNewMacro(Self);
    itkTypeMacro(ZeroedImageContainer, ImportImageContainer);

  protected:
    ZeroedImageContainer() = default;
    ~ZeroedImageContainer() override { DeallocateManagedMemory(); }
    TElement *AllocateElements(SizeValueType size, bool) const override
    {
      void *memory = std::calloc(size, sizeof(TElement));
      if (memory == nullptr && size > 0)
        itkGenericExceptionMacro("Failed to allocate " << size << " pixels of " << sizeof(TElement) << " bytes.");
      return static_cast<TElement *>(memory);
    }
    void DeallocateManagedMemory() override
    {
      if (this->GetContainerManageMemory())
        std::free(this->GetImportPointer());
      this->SetImportPointer(nullptr);
      this->SetCapacity(0);
      this->SetSize(0);
    }
  };

  template <class TPixelType, int ShOrder>
  void ShToOdfImageFilter<TPixelType, ShOrder>::AllocateOutputs()
  {
    if (m_VoxelMask.IsNull())
      return Superclass::AllocateOutputs();
    if (m_VoxelMask->GetBufferedRegion() != this->GetInput()->GetBufferedRegion())
      itkExceptionMacro("The voxel mask does not cover the SH image's voxels.");
    OutputImageType *output = this->GetOutput();
    output->SetBufferedRegion(output->GetRequestedRegion());
    output->SetPixelContainer(ZeroedImageContainer<typename OutputImageType::PixelType>::New());
    output->Allocate();
  }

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
      if (m_VoxelMask.IsNull())
        AmplitudesMap(amplitudes, 252, voxels).noalias() =
          basis.lazyProduct(CoefficientsMap(coefficients, NumberOfCoefficients, voxels));
      else
      {
        // The runs of masked voxels along the row, each one product.
        const unsigned char *mask = &m_VoxelMask->GetPixel(start);
        for (Eigen::Index first = 0; first < voxels;)
        {
          if (mask[first] == 0)
          {
            ++first;
            continue;
          }
          Eigen::Index end = first + 1;
          while (end < voxels && mask[end] != 0)
            ++end;
          AmplitudesMap(amplitudes + 252 * first, 252, end - first).noalias() = basis.lazyProduct(
            CoefficientsMap(coefficients + NumberOfCoefficients * first, NumberOfCoefficients, end - first));
          first = end;
        }
      }
      m_Progress->Advance(row);
      in.NextLine();
    }
  }
} // namespace itk

#endif
