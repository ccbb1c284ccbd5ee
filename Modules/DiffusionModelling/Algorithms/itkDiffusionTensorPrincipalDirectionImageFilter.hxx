/*
 * Turns a tensor image into a 4D float image with one main-direction vector per voxel, plus a
 * count image that is 1 where a tensor was processed. A step that runs before the threads checks
 * the mask, settles which mask the run uses, and allocates and zeroes both images. The threaded
 * step relies on all of that and only reads and writes pixels, so voxels it skips keep their
 * zeros.
 */
#ifndef itkDiffusionTensorPrincipalDirectionImageFilter_hxx
#define itkDiffusionTensorPrincipalDirectionImageFilter_hxx

#include "itkDiffusionTensorPrincipalDirectionImageFilter.h"
#include "itkFilledImageOnGrid.h"

#include <itkImageRegionConstIterator.h>
#include <itkImageRegionIterator.h>
#include <itkMath.h>
#include <vnl/vnl_c_vector.h>

#include <cmath>
#include <iostream>
#include <sstream>

namespace itk
{
  template <class TTensorPixelType>
  void DiffusionTensorPrincipalDirectionImageFilter<TTensorPixelType>::GenerateInputRequestedRegion()
  {
    // Both result images span the input's largest region, so the whole input is needed even when
    // less was requested downstream.
    if (DataObject *input = this->ProcessObject::GetInput(0))
      input->SetRequestedRegionToLargestPossibleRegion();
  }

  template <class TTensorPixelType>
  void DiffusionTensorPrincipalDirectionImageFilter<TTensorPixelType>::BeforeThreadedGenerateData()
  {
    const InputImageType *input = this->GetInput();
    const auto spacing = input->GetSpacing();
    const auto origin = input->GetOrigin();
    const auto direction = input->GetDirection();
    const auto region = input->GetLargestPossibleRegion();

    // The mask is read by the input's voxel index: anything but the same index space would read outside it.
    if (m_MaskImage.IsNotNull() &&
        (m_MaskImage->GetLargestPossibleRegion() != region || !m_MaskImage->GetBufferedRegion().IsInside(region)))
    {
      // The buffered size is reported too, because a mask can match in extent and still fail by
      // having only part of it in memory.
      std::ostringstream text;
      text << "The mask image's region (index " << m_MaskImage->GetLargestPossibleRegion().GetIndex() << ", size "
           << m_MaskImage->GetLargestPossibleRegion().GetSize() << ", buffered size "
           << m_MaskImage->GetBufferedRegion().GetSize() << ") does not match the tensor image's region (index "
           << region.GetIndex() << ", size " << region.GetSize() << ").";
      throw ExceptionObject(__FILE__, __LINE__, text.str(), "DiffusionTensorPrincipalDirectionImageFilter");
    }

    // Kept apart from m_MaskImage, so a run without a mask gets a new all-ones mask on the current
    // input's grid and the threads need no null check.
    m_RunMask = m_MaskImage.IsNotNull() ? m_MaskImage : FilledImageOnGrid<ItkUcharImgType>(input, 1);
    this->SetNthOutput(0, FilledImageOnGrid<ItkUcharImgType>(input, 0));

    PeakImageType::SpacingType peakSpacing;
    PeakImageType::PointType peakOrigin;
    PeakImageType::DirectionType peakDirection;
    PeakImageType::SizeType peakSize;
    peakDirection.SetIdentity();
    for (unsigned int i = 0; i < 3; ++i)
    {
      peakSpacing[i] = spacing[i];
      peakOrigin[i] = static_cast<float>(origin[i]);
      peakSize[i] = region.GetSize(i);
      for (unsigned int j = 0; j < 3; ++j)
        peakDirection[i][j] = direction[i][j];
    }
    // The fourth axis counts vector components rather than space: unit spacing, zero origin and,
    // from SetIdentity, no coupling with the three spatial axes.
    peakSpacing[3] = 1.0;
    peakOrigin[3] = 0.0;
    peakSize[3] = 3;
    PeakImageType::RegionType peakRegion;
    peakRegion.SetSize(peakSize); // start index (0, 0, 0, 0)

    auto peaks = PeakImageType::New();
    peaks->SetSpacing(peakSpacing);
    peaks->SetOrigin(peakOrigin);
    peaks->SetDirection(peakDirection);
    peaks->SetRegions(peakRegion);
    peaks->Allocate();
    peaks->FillBuffer(0.0f);
    m_PeakImage = peaks;
  }

  template <class TTensorPixelType>
  void DiffusionTensorPrincipalDirectionImageFilter<TTensorPixelType>::DynamicThreadedGenerateData(
      const OutputImageRegionType &region)
  {
    const InputImageType *input = this->GetInput();
    const auto start = input->GetLargestPossibleRegion().GetIndex();
    ImageRegionIterator<ItkUcharImgType> count(this->GetOutput(), region);
    ImageRegionConstIterator<InputImageType> in(input, region);

    typename TensorType::EigenValuesArrayType eigenValues;
    typename TensorType::EigenVectorsMatrixType eigenVectors;
    for (; !in.IsAtEnd(); ++in, ++count)
    {
      const auto index = in.GetIndex();
      // The loop header still advances both iterators on continue, so count stays on the same
      // voxel as in.
      if (m_RunMask->GetPixel(index) == 0)
        continue;
      const TensorType tensor = in.Get();
      // Elements 0, 3 and 5 are the diagonal of the six stored values; an all-zero tensor stops
      // here and keeps count 0.
      const double trace = static_cast<double>(tensor[0]) + tensor[3] + tensor[5];
      if (trace == 0)
        continue;

      // Eigenvalues ascend and eigenvectors are rows: row 2 belongs to the largest eigenvalue.
      tensor.ComputeEigenAnalysis(eigenValues, eigenVectors);
      float v[3] = {static_cast<float>(eigenVectors[2][0]),
                    static_cast<float>(eigenVectors[2][1]),
                    static_cast<float>(eigenVectors[2][2])};
      vnl_c_vector<float>::normalize(v, 3);

      const float fa = static_cast<float>(tensor.GetFractionalAnisotropy());
      // An FA equal to the threshold is kept. With a threshold of 0.25, an FA of 0.2 gives a zero
      // vector and 0.25 keeps its direction.
      if (m_FaThreshold > fa)
      {
        v[0] = v[1] = v[2] = 0;
      }
      else
      {
        // The vector has unit length here, so scaling makes its length the FA.
        if (!m_NormalizeVectors)
          for (float &c : v)
            c *= fa;
        // An FA of 0 can leave a zero vector, for which the theta formula would divide 0 by 0 and
        // give NaN.
        if (m_UsePolarCoordinates && (v[0] != 0 || v[1] != 0 || v[2] != 0))
        {
          const float r = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
          float phi = static_cast<float>(std::atan2(static_cast<double>(v[1]), static_cast<double>(v[0])));
          const float xy = v[0] * v[0] + v[1] * v[1];
          // Angle from the z axis: (0, 0, 1) divides by zero to infinity, atan gives π/2 and theta
          // is 0; v[2] = 0 gives π/2.
          const float theta =
              static_cast<float>(Math::pi_over_2 - std::atan(v[2] / std::sqrt(static_cast<double>(xy))));
          // atan2 can return π, which may round to a float just above it.
          if (static_cast<double>(phi) > Math::pi)
            phi = static_cast<float>(static_cast<double>(phi) - Math::pi);
          v[0] = r;
          v[1] = phi;
          v[2] = theta;
        }
      }

      PeakImageType::IndexType peakIndex;
      // The peak image's indices start at 0, so the input's start index is taken off: with start
      // 10, voxel 12 goes to 2.
      for (unsigned int i = 0; i < 3; ++i)
        peakIndex[i] = index[i] - start[i];
      for (unsigned int c = 0; c < 3; ++c)
      {
        peakIndex[3] = c;
        m_PeakImage->SetPixel(peakIndex, v[c]);
      }
      // Also reached by voxels under the FA threshold, so a count of 1 can go with a zero vector.
      count.Set(1);
    }
    std::cout << "One Thread finished extraction" << std::endl;
  }
} // namespace itk

#endif
