/*
 * Computes a 3-D map whose voxel values are a linear ramp over the voxel index plus one Gaussian
 * bump for each field source. The setters store the output grid and mark the filter modified only
 * on a real change. BeforeThreadedGenerateData checks the source lists and allocates the output,
 * then DynamicThreadedGenerateData fills it region by region. The workers only read the shared
 * source lists and each writes its own region, so they need no lock.
 */
#ifndef itkFieldmapGeneratorFilter_hxx
#define itkFieldmapGeneratorFilter_hxx

#include "itkFieldmapGeneratorFilter.h"

#include "vornLog.h"

#include <itkImageRegionIteratorWithIndex.h>

#include <cmath>
#include <stdexcept>
#include <string>

namespace itk
{
  template <class TOutputImage>
  FieldmapGeneratorFilter<TOutputImage>::FieldmapGeneratorFilter()
  {
    // A unit grid at the origin until the caller sets one; the direction stays
    // all zeros, so a caller that forgets it gets no plausible-looking map.
    m_Spacing.Fill(1.0);
    m_Origin.Fill(0.0);
    m_DirectionMatrix.Fill(0.0);
    // An empty region: without a call to SetImageRegion the output has no voxels at all.
    typename RegionType::IndexType index = {{0, 0, 0}};
    typename RegionType::SizeType size = {{0, 0, 0}};
    m_ImageRegion.SetIndex(index);
    m_ImageRegion.SetSize(size);
    m_Gradient.fill(0.0);
    m_Offset.fill(0.0);
  }

  template <class TOutputImage>
  void FieldmapGeneratorFilter<TOutputImage>::SetSpacing(SpacingType spacing)
  {
    // Setting equal values leaves the modification time alone, so a repeated call does not make
    // the next Update compute the map again.
    for (unsigned int i = 0; i < 3; ++i)
      if (spacing[i] != m_Spacing[i])
      {
        m_Spacing = spacing;
        this->Modified();
        return;
      }
  }

  template <class TOutputImage>
  void FieldmapGeneratorFilter<TOutputImage>::SetOrigin(OriginType origin)
  {
    for (unsigned int i = 0; i < 3; ++i)
      if (origin[i] != m_Origin[i])
      {
        m_Origin = origin;
        this->Modified();
        return;
      }
  }

  template <class TOutputImage>
  void FieldmapGeneratorFilter<TOutputImage>::SetDirectionMatrix(MatrixType matrix)
  {
    for (unsigned int r = 0; r < 3; ++r)
      for (unsigned int c = 0; c < 3; ++c)
        if (matrix[r][c] != m_DirectionMatrix[r][c])
        {
          m_DirectionMatrix = matrix;
          this->Modified();
          return;
        }
  }

  template <class TOutputImage>
  void FieldmapGeneratorFilter<TOutputImage>::SetImageRegion(RegionType region)
  {
    if (region.GetIndex() != m_ImageRegion.GetIndex() || region.GetSize() != m_ImageRegion.GetSize())
    {
      m_ImageRegion = region;
      this->Modified();
    }
  }

  template <class TOutputImage>
  void FieldmapGeneratorFilter<TOutputImage>::BeforeThreadedGenerateData()
  {
    // Short lists would fail the checked reads on the pool's threads, half-way
    // through the map: fail here, before anything is made.
    if (m_Heights.size() < m_WorldPositions.size() || m_Variances.size() < m_WorldPositions.size())
      throw std::out_of_range("FieldmapGeneratorFilter: " + std::to_string(m_WorldPositions.size()) +
                              " field sources but " + std::to_string(m_Heights.size()) + " heights and " +
                              std::to_string(m_Variances.size()) + " variances");
    // A new image is made for every run and replaces output 0. Its regions have to be set before
    // Allocate, which takes the buffer size from them.
    typename OutputImageType::Pointer image = OutputImageType::New();
    image->SetSpacing(m_Spacing);
    image->SetOrigin(m_Origin);
    image->SetDirection(m_DirectionMatrix);
    image->SetLargestPossibleRegion(m_ImageRegion);
    image->SetBufferedRegion(m_ImageRegion);
    image->SetRequestedRegion(m_ImageRegion);
    image->Allocate();
    image->FillBuffer(0.0);
    this->SetNthOutput(0, image);
  }

  template <class TOutputImage>
  void FieldmapGeneratorFilter<TOutputImage>::DynamicThreadedGenerateData(const OutputImageRegionType &region)
  {
    OutputImageType *image = this->GetOutput();
    const bool hasSources = !m_WorldPositions.empty();
    ImageRegionIteratorWithIndex<OutputImageType> it(image, region);
    for (it.GoToBegin(); !it.IsAtEnd(); ++it)
    {
      const typename OutputImageType::IndexType k = it.GetIndex();
      // The ramp works on the voxel index, not on millimetres, and all three offsets are added.
      // With gradient (0.5, 0, 0) and offset (1, 0, 0), index (4, 2, 7) gives 4 * 0.5 + 1 = 3.
      double value = 0;
      for (unsigned int i = 0; i < 3; ++i)
        value = (static_cast<double>(k[i]) * m_Gradient[i] + m_Offset[i]) + value;
      if (hasSources)
      {
        // Sources are given in world coordinates, so the voxel index goes through origin, spacing
        // and direction before distances are taken.
        typename OutputImageType::PointType x;
        image->TransformIndexToPhysicalPoint(k, x);
        for (std::size_t n = 0; n < m_WorldPositions.size(); ++n)
        {
          const WorldPointType &p = m_WorldPositions[n];
          double d2 = 0;
          for (unsigned int i = 0; i < 3; ++i)
            d2 += (p[i] - x[i]) * (p[i] - x[i]);
          const double d = std::sqrt(d2);
          // The bump is height * exp(-d^2 / (2 * variance)). Height 10 and variance 2 at distance
          // 2 add 10 * exp(-1), about 3.68.
          const double height = m_Heights.at(n);
          const double variance = m_Variances.at(n);
          // A source without a positive variance has no extent: it adds nothing
          // (the formula would give 0/0, a NaN, where it stands).
          if (variance > 0)
            value = height * std::exp(-(d * d) / (variance + variance)) + value;
        }
      }
      it.Set(value);
    }
    VORN_INFO << "One thread finished processing";
  }
} // namespace itk

#endif
