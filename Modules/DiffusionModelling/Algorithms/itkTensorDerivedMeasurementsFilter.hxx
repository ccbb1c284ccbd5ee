/*
 * Reduces each tensor to the one scalar chosen by the measure code. The two region overrides make
 * the pipeline ask for the whole image, which GenerateData then allocates and fills in parallel
 * blocks. FA and RA come straight from the tensor's own methods, while the other measures share
 * one eigenvalue computation.
 */
#ifndef itkTensorDerivedMeasurementsFilter_hxx
#define itkTensorDerivedMeasurementsFilter_hxx

#include "itkTensorDerivedMeasurementsFilter.h"

#include <itkImageRegionConstIterator.h>
#include <itkImageRegionIterator.h>
#include <itk_eigen.h>
#include ITK_EIGEN(Eigenvalues)

#include <sstream>

namespace itk
{
  template <class TPixel>
  void TensorDerivedMeasurementsFilter<TPixel>::GenerateInputRequestedRegion()
  {
    // GenerateData reads the input's largest region whatever was requested downstream, so all of
    // it must be buffered first.
    if (DataObject *input = this->ProcessObject::GetInput(0))
      input->SetRequestedRegionToLargestPossibleRegion();
  }

  template <class TPixel>
  void TensorDerivedMeasurementsFilter<TPixel>::EnlargeOutputRequestedRegion(DataObject *output)
  {
    Superclass::EnlargeOutputRequestedRegion(output);
    // A downstream request for part of the image is widened, since the output is always allocated
    // and filled whole.
    output->SetRequestedRegionToLargestPossibleRegion();
  }

  template <class TPixel>
  void TensorDerivedMeasurementsFilter<TPixel>::GenerateData()
  {
    // This check must stay ahead of the switch, whose default branch would otherwise return MD for
    // an unknown code.
    if (m_Measure < FA || m_Measure > MD)
    {
      std::ostringstream text;
      text << "Unknown tensor measure code " << static_cast<int>(m_Measure) << "; valid codes are 0 (FA) to 7 (MD).";
      throw ExceptionObject(__FILE__, __LINE__, text.str(), "TensorDerivedMeasurementsFilter");
    }

    const TensorImageType *input = this->GetInput();
    OutputImageType *output = this->GetOutput();
    const auto region = input->GetLargestPossibleRegion();
    output->SetSpacing(input->GetSpacing());
    output->SetOrigin(input->GetOrigin());
    output->SetDirection(input->GetDirection());
    output->SetRegions(region);
    output->Allocate();

    // One voxel's value depends on its tensor alone: blocks of the image on
    // ITK's threads give the values a single pass gives.
    const Measure measure = m_Measure;
    this->GetMultiThreader()->template ParallelizeImageRegion<3>(
      region,
      [input, output, measure](const typename OutputImageType::RegionType &block) {
        ImageRegionConstIterator<TensorImageType> in(input, block);
        ImageRegionIterator<OutputImageType> out(output, block);
        // ITK's eigen-analysis of a tensor (SymmetricSecondRankTensor::
        // ComputeEigenValues) without its copies: the same solver of ITK's
        // Eigen on the same row-major matrix, eigenvalues ascending.
        using RowMajorMatrix = Eigen::Matrix<TPixel, 3, 3, Eigen::RowMajor>;
        // Declared inside the lambda, so each block has its own solver and matrix and threads
        // share no scratch memory.
        Eigen::SelfAdjointEigenSolver<RowMajorMatrix> solver;
        TPixel m[9];
        for (; !in.IsAtEnd(); ++in, ++out)
        {
          const TensorType tensor = in.Get();
          // FA and RA leave the iteration here, which spares them the eigenvalue solver.
          if (measure == FA)
          {
            out.Set(static_cast<TPixel>(tensor.GetFractionalAnisotropy()));
            continue;
          }
          if (measure == RA)
          {
            out.Set(static_cast<TPixel>(tensor.GetRelativeAnisotropy()));
            continue;
          }
          // The tensor stores six components, the upper triangle row by row; the off-diagonal ones
          // are mirrored to fill the symmetric 3x3 matrix.
          m[0] = tensor[0], m[1] = tensor[1], m[2] = tensor[2];
          m[3] = tensor[1], m[4] = tensor[3], m[5] = tensor[4];
          m[6] = tensor[2], m[7] = tensor[4], m[8] = tensor[5];
          solver.compute(Eigen::Map<const RowMajorMatrix>(m), Eigen::EigenvaluesOnly);
          const auto &ev = solver.eigenvalues();
          // The solver sorts ascending, so the order is reversed to make l1 the largest.
          const TPixel l1 = ev[2], l2 = ev[1], l3 = ev[0];
          switch (measure)
          {
          case AD:
            out.Set(l1);
            break;
          case RD:
            out.Set((l2 + l3) * static_cast<TPixel>(0.5));
            break;
          case CA:
          {
            const TPixel radialSum = l2 + l3;
            // A zero l1 gives 0 instead of a division by zero. Eigenvalues 1.5, 0.6 and 0.3 give 1
            // - 0.9 / 3.0 = 0.7.
            out.Set(l1 == 0 ? TPixel(0) : static_cast<TPixel>(1.0 - radialSum / (2.0 * l1)));
            break;
          }
          case L2:
            out.Set(l2);
            break;
          case L3:
            out.Set(l3);
            break;
          // Only MD can arrive here, as the code was checked and FA and RA have already continued.
          default: // MD
            out.Set((l1 + l2 + l3) / static_cast<TPixel>(3));
            break;
          }
        }
      },
      this);
  }
} // namespace itk

#endif
