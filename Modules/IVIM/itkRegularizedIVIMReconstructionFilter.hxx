/*
 * Runs a chain of update steps in which each output image becomes the next input. A private copy
 * of the input starts the chain, so it is also the result when the iteration count is zero or
 * negative. Reference image, b-values, lambda and work units are handed unchanged to each new
 * step, and the last image is copied voxel by voxel into this filter's own output.
 */
#ifndef itkRegularizedIVIMReconstructionFilter_hxx
#define itkRegularizedIVIMReconstructionFilter_hxx

#include "itkRegularizedIVIMReconstructionFilter.h"
#include "itkRegularizedIVIMReconstructionSingleIteration.h"

#include <itkCastImageFilter.h>
#include <itkImageRegionConstIterator.h>
#include <itkImageRegionIterator.h>

#include <iostream>

namespace itk
{
  template <class TIn, class TOut, class TRef>
  void RegularizedIVIMReconstructionFilter<TIn, TOut, TRef>::GenerateInputRequestedRegion()
  {
    Superclass::GenerateInputRequestedRegion();
    // Influence spreads with the steps: a new D reads the variation of its neighbours, which read
    // D one voxel further out, so 10 steps can reach 20 voxels along an axis.
    if (auto *input = const_cast<InputImageType *>(this->GetInput()))
      input->SetRequestedRegionToLargestPossibleRegion();
  }

  template <class TIn, class TOut, class TRef>
  void RegularizedIVIMReconstructionFilter<TIn, TOut, TRef>::GenerateData()
  {
    using CopyType = CastImageFilter<InputImageType, InputImageType>;
    auto copy = CopyType::New();
    copy->SetInput(this->GetInput());
    copy->Update();
    typename InputImageType::Pointer current = copy->GetOutput();

    using StepType = RegularizedIVIMReconstructionSingleIteration<TIn, TIn, TRef>;
    typename StepType::Pointer step;
    for (int i = 0; i < m_NumberIterations; ++i)
    {
      // Only the previous step's output stays alive, as the input of this one.
      step = StepType::New();
      step->SetInput(current);
      step->SetReferenceImage(m_ReferenceImage);
      step->SetBValues(m_BValues);
      step->SetLambda(m_Lambda);
      step->SetNumberOfWorkUnits(this->GetNumberOfWorkUnits());
      step->UpdateLargestPossibleRegion();
      current = step->GetOutput();
      // Cut loose from its step, the image counts as finished data, and updating the next step
      // does not reach back to the previous one.
      current->DisconnectPipeline();
      std::cout << "Iteration " << i + 1 << "/" << m_NumberIterations << std::endl;
    }
    step = nullptr;

    OutputImageType *output = this->GetOutput();
    output->SetOrigin(current->GetOrigin());
    output->SetSpacing(current->GetSpacing());
    output->SetDirection(current->GetDirection());
    output->SetLargestPossibleRegion(current->GetLargestPossibleRegion());
    output->SetBufferedRegion(current->GetLargestPossibleRegion());
    // Allocate sizes the buffer from the buffered region, so the regions must be set before it.
    output->Allocate();
    ImageRegionConstIterator<InputImageType> from(current, current->GetLargestPossibleRegion());
    ImageRegionIterator<OutputImageType> to(output, current->GetLargestPossibleRegion());
    for (; !from.IsAtEnd(); ++from, ++to)
      to.Set(from.Get());
  }
} // namespace itk

#endif
