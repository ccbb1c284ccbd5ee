/*
 * Computes a diffusion-weighted signal for every tensor voxel, one component per gradient
 * direction. An update first sets the output's vector length, then runs BeforeThreadedGenerateData
 * on one thread: it checks the gradient list and b-value, rebuilds the cached baseline image if it
 * is out of date, and installs a new output image. After that, DynamicThreadedGenerateData runs on
 * several regions at once. It only reads the gradient list, the tensors and the baseline, and
 * writes only to its own region, so no locking is needed.
 */
#ifndef itkTensorImageToDiffusionImageFilter_hxx
#define itkTensorImageToDiffusionImageFilter_hxx

#include "itkTensorImageToDiffusionImageFilter.h"
#include "itkTensorToL2NormImageFilter.h"

#include <itkImageRegionConstIterator.h>
#include <itkImageRegionIterator.h>
#include <itkRescaleIntensityImageFilter.h>
#include <itkVariableLengthVector.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <sstream>
#include <vector>

namespace itk
{
  // The null check must come before the size is read. An empty list passes here and is refused
  // later, in BeforeThreadedGenerateData. The output is marked modified only when its length
  // really changes, so repeated calls do not make it look newer.
  template <class TInputScalarType, class TOutputScalarType>
  void TensorImageToDiffusionImageFilter<TInputScalarType, TOutputScalarType>::UpdateOutputInformation()
  {
    Superclass::UpdateOutputInformation();
    if (m_GradientList.IsNull())
      throw ExceptionObject(__FILE__,
                            __LINE__,
                            "Error: gradient list is not set, cannot generate DWI.",
                            "TensorImageToDiffusionImageFilter");
    OutputImageType *output = this->GetOutput();
    if (output->GetVectorLength() != m_GradientList->Size())
    {
      output->SetVectorLength(m_GradientList->Size());
      output->Modified();
    }
  }

  template <class TInputScalarType, class TOutputScalarType>
  void TensorImageToDiffusionImageFilter<TInputScalarType, TOutputScalarType>::GenerateInputRequestedRegion()
  {
    // The output always covers the input's largest region, and so does the baseline.
    if (DataObject *input = this->ProcessObject::GetInput(0))
      input->SetRequestedRegionToLargestPossibleRegion();
  }

  // Norms are mapped linearly onto the baseline range. With norms from 0.001 to 0.003 and the
  // default range 0 to 10000, a norm of 0.002 becomes about 5000.
  template <class TInputScalarType, class TOutputScalarType>
  void
  TensorImageToDiffusionImageFilter<TInputScalarType, TOutputScalarType>::MakeBaselineImage(const InputImageType *input)
  {
    auto norm = TensorToL2NormImageFilter<InputImageType, NormImageType>::New();
    norm->SetInput(input);
    norm->Update();
    typename NormImageType::Pointer normImage = norm->GetOutput();

    // A non-positive-definite tensor can have a NaN norm. It must neither steer the rescale nor reach the conversion
    // to the integer sample type: such voxels get the smallest finite norm for the rescale and baseline 0 after it.
    float *norms = normImage->GetBufferPointer();
    // Offsets collected in this buffer are used again on the rescaled image below, so both buffers
    // must have the same layout.
    const SizeValueType count = normImage->GetBufferedRegion().GetNumberOfPixels();
    std::vector<SizeValueType> notFinite;
    float smallest = std::numeric_limits<float>::max();
    for (SizeValueType i = 0; i < count; ++i)
    {
      if (std::isfinite(norms[i]))
        smallest = std::min(smallest, norms[i]);
      else
        notFinite.push_back(i);
    }
    // With no finite norm at all, smallest would still be the largest float, so the whole image is
    // set to 0 instead.
    if (notFinite.size() == count)
      smallest = 0;
    for (SizeValueType i : notFinite)
      norms[i] = smallest;

    auto rescale = RescaleIntensityImageFilter<NormImageType, BaselineImageType>::New();
    rescale->SetInput(normImage);
    rescale->SetOutputMinimum(m_BaselineMinimum);
    rescale->SetOutputMaximum(m_BaselineMaximum);
    rescale->Update();
    typename BaselineImageType::Pointer baseline = rescale->GetOutput();
    // Detaches the image from the local rescale filter, since it is kept as a member after that
    // filter is gone.
    baseline->DisconnectPipeline();
    TOutputScalarType *values = baseline->GetBufferPointer();
    // With a minimum above 0 these voxels would otherwise carry that minimum as signal. A baseline
    // of 0 makes the signal loop leave all their components at 0.
    for (SizeValueType i : notFinite)
      values[i] = 0;

    m_BaselineImage = baseline;
  }

  template <class TInputScalarType, class TOutputScalarType>
  void TensorImageToDiffusionImageFilter<TInputScalarType, TOutputScalarType>::BeforeThreadedGenerateData()
  {
    if (m_GradientList.IsNull() || m_GradientList->Size() == 0)
      throw ExceptionObject(__FILE__, __LINE__, "Error: gradient list is empty, cannot generate DWI.", "Unknown");
    // The negated comparison also refuses NaN, which a plain test for a negative value would let
    // through.
    if (!(m_BValue >= 0))
    {
      std::ostringstream text;
      text << "Error: b-value " << m_BValue << " is not a non-negative number, cannot generate DWI.";
      throw ExceptionObject(__FILE__, __LINE__, text.str(), "TensorImageToDiffusionImageFilter");
    }

    const InputImageType *input = this->GetInput();
    const ModifiedTimeType inputTime = std::max(input->GetMTime(), input->GetUpdateMTime());
    if (m_BaselineImage.IsNull() || m_BaselineSource != input || m_BaselineSourceTime != inputTime ||
        m_BaselineSourceMinimum != m_BaselineMinimum || m_BaselineSourceMaximum != m_BaselineMaximum)
    {
      // Dropped before the rebuild, so that if MakeBaselineImage throws, the next update finds no
      // image and tries again. The source fields are recorded only after it succeeds.
      m_BaselineImage = nullptr;
      MakeBaselineImage(input);
      m_BaselineSource = input;
      m_BaselineSourceTime = inputTime;
      m_BaselineSourceMinimum = m_BaselineMinimum;
      m_BaselineSourceMaximum = m_BaselineMaximum;
    }

    auto output = OutputImageType::New();
    output->SetOrigin(input->GetOrigin());
    output->SetSpacing(input->GetSpacing());
    output->SetDirection(input->GetDirection());
    // SetRegions also sets the requested region, from which the threads' regions are split, so the
    // whole image is computed.
    output->SetRegions(input->GetLargestPossibleRegion());
    output->SetVectorLength(m_GradientList->Size());
    output->Allocate();
    this->SetNthOutput(0, output);
  }

  template <class TInputScalarType, class TOutputScalarType>
  void TensorImageToDiffusionImageFilter<TInputScalarType, TOutputScalarType>::DynamicThreadedGenerateData(
      const OutputImageRegionType &region)
  {
    OutputImageType *output = this->GetOutput();
    const unsigned int n = m_GradientList->Size();

    ImageRegionIterator<OutputImageType> out(output, region);
    ImageRegionConstIterator<InputImageType> in(this->GetInput(), region);
    ImageRegionConstIterator<BaselineImageType> base(m_BaselineImage, region);

    VariableLengthVector<TOutputScalarType> values(n);
    std::vector<unsigned int> baselineIndices;
    for (; !out.IsAtEnd(); ++out, ++in, ++base)
    {
      if (this->GetAbortGenerateData())
      {
        ProcessAborted aborted(__FILE__, __LINE__);
        aborted.SetDescription("TensorImageToDiffusionImageFilter aborted.");
        throw aborted;
      }
      const InputPixelType d = in.Get();
      const TOutputScalarType s0 = base.Get();
      values.Fill(0);
      baselineIndices.clear();
      if (s0 > 0)
      {
        for (unsigned int i = 0; i < n; ++i)
        {
          // g is a copy, so normalising it leaves the list shared by the threads unchanged.
          GradientType g = m_GradientList->ElementAt(i);
          const double norm = g.two_norm();
          // Dividing by a zero length would give NaN, so such directions are set aside and receive
          // s0 after the loop.
          if (norm < DBL_EPSILON)
          {
            baselineIndices.push_back(i);
            continue;
          }
          g /= norm;
          // The sum order and the float rounding of the direction products are part of the result.
          const float q = 2 * d[1] * static_cast<float>(g[0] * g[1]) + d[0] * static_cast<float>(g[0] * g[0]) +
                          d[3] * static_cast<float>(g[1] * g[1]) + 2 * d[2] * static_cast<float>(g[0] * g[2]) +
                          2 * d[4] * static_cast<float>(g[1] * g[2]) + d[5] * static_cast<float>(g[2] * g[2]);
          // A NaN fails this test too and leaves 0. The cast drops the fraction for integer
          // samples: with s0 1000, b-value 1000, q 0.001 and a direction of length 0.5, the
          // exponent is -0.25 and 778.8 is stored as 778.
          if (q >= 0)
            values[i] = static_cast<TOutputScalarType>(s0 * std::exp(-(m_BValue * norm * norm) * q));
        }
        for (unsigned int i : baselineIndices)
          values[i] = s0;
      }
      out.Set(values);
    }
  }
} // namespace itk

#endif
