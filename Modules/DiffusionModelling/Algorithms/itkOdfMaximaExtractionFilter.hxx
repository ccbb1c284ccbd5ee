#ifndef itkOdfMaximaExtractionFilter_hxx
#define itkOdfMaximaExtractionFilter_hxx

#include "itkFilledImageOnGrid.h"
#include "itkModelColour.h"
#include "itkOdfMaximaExtractionFilter.h"
#include "itkOrientationDistributionFunction.h"
#include "vornDiffusionModellingHelperFunctions.h"
#include "vornDynamicWork.h"
#include "vornLog.h"

#include <itkImageScanlineConstIterator.h>
#include <itkMultiThreaderBase.h>
#include <itkMacro.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <iostream>
#include <limits>
#include <numeric>
#include <sstream>

namespace itk
{
  template <class PixelType, int ShOrder, int NrOdfDirections>
  OdfMaximaExtractionFilter<PixelType, ShOrder, NrOdfDirections>::OdfMaximaExtractionFilter()
  {
    this->SetNumberOfRequiredInputs(1);
  }

  template <class PixelType, int ShOrder, int NrOdfDirections>
  void OdfMaximaExtractionFilter<PixelType, ShOrder, NrOdfDirections>::SetMaskImage(ItkUcharImgType::Pointer mask)
  {
    if (m_MaskImage == mask)
      return;
    m_MaskImage = mask;
    m_MaskMadeHere = false;
    this->Modified();
  }

  template <class PixelType, int ShOrder, int NrOdfDirections>
  void OdfMaximaExtractionFilter<PixelType, ShOrder, NrOdfDirections>::PrepareSamplingSphere()
  {
    // Both tables are built once per process and kept.
    OrientationDistributionFunction<float, NrOdfDirections>::InitializeDirections();
    OrientationDistributionFunction<float, NrOdfDirections>::GetAdjacentDirections(0);
  }

  template <class PixelType, int ShOrder, int NrOdfDirections>
  void OdfMaximaExtractionFilter<PixelType, ShOrder, NrOdfDirections>::BeforeThreadedGenerateData()
  {
    const InputImageType *input = this->GetInput();
    const auto spacing = input->GetSpacing();
    const auto origin = input->GetOrigin();
    const auto direction = input->GetDirection();
    const auto region = input->GetLargestPossibleRegion();

    // Same tolerances as ITK's check that a filter's inputs share one space.
    const double coordinateTolerance = 1e-6 * spacing[0];
    const double directionTolerance = 1e-6;
    auto sameGeometry = [&](const ItkUcharImgType *image) {
      return image->GetOrigin().GetVnlVector().is_equal(origin.GetVnlVector(), coordinateTolerance) &&
             image->GetSpacing().GetVnlVector().is_equal(spacing.GetVnlVector(), coordinateTolerance) &&
             image->GetDirection().GetVnlMatrix().is_equal(direction.GetVnlMatrix(), directionTolerance);
    };

    // The all-ones mask of an earlier update only stands for "no mask": make a
    // new one when the input moved or changed its grid.
    if (m_MaskImage && m_MaskMadeHere &&
        (m_MaskImage->GetLargestPossibleRegion() != region || !sameGeometry(m_MaskImage)))
    {
      m_MaskImage = nullptr;
      m_MaskMadeHere = false;
    }

    // The mask is read by voxel index: anything but the input's region, fully
    // in memory, would be read out of bounds.
    if (m_MaskImage)
    {
      const auto maskRegion = m_MaskImage->GetLargestPossibleRegion();
      const auto *pixels = m_MaskImage->GetPixelContainer();
      const bool inMemory = m_MaskImage->GetBufferedRegion() == maskRegion && pixels != nullptr &&
                            pixels->Size() >= maskRegion.GetNumberOfPixels();
      if (maskRegion != region || !inMemory)
      {
        std::ostringstream text;
        text << "The mask image (index " << maskRegion.GetIndex() << ", size " << maskRegion.GetSize()
             << (inMemory ? "" : ", pixels not in memory") << ") does not match the grid of the SH image (index "
             << region.GetIndex() << ", size " << region.GetSize() << ")";
        itkExceptionMacro(<< text.str());
      }
      if (!sameGeometry(m_MaskImage))
        VORN_WARN << "The mask image's origin, spacing or direction differ from the SH image's; "
                     "the mask is applied voxel by voxel and both outputs take the SH image's geometry";
    }

    // Peak image: the input's grid with 3 components per peak along the fourth axis.
    {
      PeakImageType::RegionType peakRegion;
      PeakImageType::SpacingType peakSpacing;
      PeakImageType::PointType peakOrigin;
      PeakImageType::DirectionType peakDirection;
      peakDirection.Fill(0.0);
      for (unsigned int d = 0; d < 3; ++d)
      {
        peakRegion.SetIndex(d, region.GetIndex(d));
        peakRegion.SetSize(d, region.GetSize(d));
        peakSpacing[d] = spacing[d];
        peakOrigin[d] = static_cast<float>(origin[d]);
        for (unsigned int e = 0; e < 3; ++e)
          peakDirection(d, e) = direction(d, e);
      }
      peakRegion.SetIndex(3, 0);
      peakRegion.SetSize(3, 3 * m_MaxNumPeaks);
      peakSpacing[3] = 1.0;
      peakOrigin[3] = 0.0;
      peakDirection(3, 3) = 1.0;

      auto peaks = PeakImageType::New();
      peaks->SetSpacing(peakSpacing);
      peaks->SetOrigin(peakOrigin);
      peaks->SetDirection(peakDirection);
      peaks->SetRegions(peakRegion);
      peaks->Allocate();
      peaks->FillBuffer(0.0f);
      m_PeakImage = peaks;
    }

    if (!m_MaskImage)
    {
      m_MaskImage = FilledImageOnGrid<ItkUcharImgType>(input, 1);
      m_MaskMadeHere = true;
    }
    m_NumDirectionsImage = FilledImageOnGrid<ItkUcharImgType>(input, 0);

    // The basis row by row on every thread (each row depends on its direction
    // alone): for the dense sampling it costs about as much as a thousand voxels.
    const vnl_matrix<double> directions =
      OrientationDistributionFunction<float, NrOdfDirections>::InitializeDirections()->as_matrix();
    const bool mrtrix = m_Toolkit == vorn::ShConvention::MRTRIX;
    constexpr unsigned int Chunk = 512;
    m_ShBasis.set_size(NrOdfDirections, NumberOfCoefficients);
    this->GetMultiThreader()->ParallelizeArray(
      0,
      (NrOdfDirections + Chunk - 1) / Chunk,
      [&](SizeValueType k) {
        const unsigned int first = static_cast<unsigned int>(k) * Chunk;
        const unsigned int count = std::min(Chunk, NrOdfDirections - first);
        m_ShBasis.update(
          vorn::sh::CalcShBasisForDirections(ShOrder, directions.extract(3, count, 0, first), mrtrix), first, 0);
      },
      nullptr);
    m_SampleBasis = odfmaxima::PackBasis(m_ShBasis);
    m_NeighbourStart.assign(1, 0);
    m_NeighbourList.clear();
    for (int i = 0; i < NrOdfDirections; ++i)
    {
      const std::vector<int> neighbours =
        OrientationDistributionFunction<float, NrOdfDirections>::GetAdjacentDirections(i);
      m_NeighbourList.insert(m_NeighbourList.end(), neighbours.begin(), neighbours.end());
      m_NeighbourStart.push_back(static_cast<int>(m_NeighbourList.size()));
    }
    m_Preselection = odfmaxima::BuildPreselection(m_NeighbourStart.data(), m_NeighbourList.data(), NrOdfDirections);

    VORN_INFO << "Starting peak extraction";
    VORN_INFO << "SH order: " << ShOrder;
    VORN_INFO << "Maximum peaks: " << m_MaxNumPeaks;
    VORN_INFO << "Relative threshold: " << m_PeakThreshold;
    VORN_INFO << "Absolute threshold: " << m_AbsolutePeakThreshold;
    VORN_INFO << "Angular threshold: " << m_AngularThreshold;

    // Every voxel is refined on its own and written to its own place, so the
    // work units share nothing but this display.
    // Under the lock like every use, so that the hand-over to and from the work
    // units is visible to thread checkers that do not see into ITK's pool.
    std::lock_guard<std::mutex> lock(m_ProgressMutex);
    m_Progress = std::make_unique<vorn::ConsoleProgress>(
      "Peak extraction", this->GetOutput()->GetRequestedRegion().GetNumberOfPixels());
  }

  template <class PixelType, int ShOrder, int NrOdfDirections>
  void OdfMaximaExtractionFilter<PixelType, ShOrder, NrOdfDirections>::AfterThreadedGenerateData()
  {
    std::lock_guard<std::mutex> lock(m_ProgressMutex);
    m_Progress.reset();
  }

  template <class PixelType, int ShOrder, int NrOdfDirections>
  double OdfMaximaExtractionFilter<PixelType, ShOrder, NrOdfDirections>::CollectPeakCandidates(
    const float *samples,
    std::vector<vnl_vector_fixed<double, 3>> &candidates,
    double threshold,
    std::vector<float> *values)
  {
    const unsigned int n = NrOdfDirections;
    const double scale = m_ScaleByGfa ? ModelColour::Gfa(samples, n) : 1.0;

    const auto &directions = *OrientationDistributionFunction<float, NrOdfDirections>::m_Directions;
    const int *start = m_NeighbourStart.data();
    const int *list = m_NeighbourList.data();
    const double limit = 0.9 * threshold;
    const double absoluteLimit = 0.9 * m_AbsolutePeakThreshold;
    // For a float s, s > limit exactly when s exceeds the largest float not
    // above limit: the first pass compares in float.
    float floatLimit = static_cast<float>(limit);
    if (static_cast<double>(floatLimit) > limit)
      floatLimit = std::nextafter(floatLimit, -std::numeric_limits<float>::infinity());

    // The directions taken so far, ascending. A direction is passed over when
    // it neighbours one of them; since a taken direction has no higher
    // neighbour, that can only happen to a direction that ties with it.
    std::vector<int> taken;
    constexpr unsigned int Block = 1024;
    int selected[Block];
    for (unsigned int first = 0; first < n; first += Block)
    {
      const unsigned int found = odfmaxima::PreselectMaxima(
        samples, m_Preselection, n, first, std::min(Block, n - first), floatLimit, selected);
      for (unsigned int f = 0; f < found; ++f)
      {
        const int i = selected[f];
        const float si = samples[i];
        if (!(static_cast<double>(si) * scale > absoluteLimit))
          continue;
        // Every neighbour, without a branch each: whether one is higher is
        // hard to foretell, the loads are cheap.
        bool higher = false, tie = false;
        for (int k = start[i]; k < start[i + 1]; ++k)
        {
          const float sa = samples[list[k]];
          higher |= sa > si;
          tie |= (list[k] < i) & (sa == si);
        }
        if (higher)
          continue;
        if (tie)
        {
          bool besideTaken = false;
          for (int k = start[i]; k < start[i + 1] && !besideTaken; ++k)
            besideTaken = list[k] < i && samples[list[k]] == si && std::binary_search(taken.begin(), taken.end(), list[k]);
          if (besideTaken)
            continue;
        }
        vnl_vector_fixed<double, 3> d(directions(0, i), directions(1, i), directions(2, i));
        candidates.push_back(d.normalize());
        if (values)
          values->push_back(si);
        taken.push_back(i);
      }
    }
    return scale;
  }

  template <class PixelType, int ShOrder, int NrOdfDirections>
  void OdfMaximaExtractionFilter<PixelType, ShOrder, NrOdfDirections>::GenerateData()
  {
    this->AllocateOutputs();
    this->BeforeThreadedGenerateData();

    // A unit is one row of voxels along x; each writes only its own voxels,
    // so the outputs do not depend on the thread count or on the order.
    vorn::ParallelizeRowsDynamically<3>(
      this->GetMultiThreader(),
      this->GetNumberOfWorkUnits(),
      this->GetOutput()->GetRequestedRegion(),
      [this](const OutputImageRegionType &row) { ExtractRegion(row); },
      // Each thread's last call is on an empty region: it only reports.
      [this] { DynamicThreadedGenerateData(OutputImageRegionType()); });
    this->AfterThreadedGenerateData();
  }

  template <class PixelType, int ShOrder, int NrOdfDirections>
  void OdfMaximaExtractionFilter<PixelType, ShOrder, NrOdfDirections>::DynamicThreadedGenerateData(
    const OutputImageRegionType &region)
  {
    ExtractRegion(region);
    VORN_INFO << "One thread finished extraction";
  }

  template <class PixelType, int ShOrder, int NrOdfDirections>
  void OdfMaximaExtractionFilter<PixelType, ShOrder, NrOdfDirections>::ExtractRegion(
    const OutputImageRegionType &region)
  {
    if (region.GetNumberOfPixels() == 0)
      return;
    const InputImageType *input = this->GetInput();
    const bool mrtrix = m_Toolkit == vorn::ShConvention::MRTRIX;

    // The voxels of a row are sampled a few at a time, all of them at once:
    // the basis is then read once for the group rather than once per voxel.
    // Each sample is still summed over the coefficients in index order, as
    // one voxel alone.
    constexpr unsigned int Group = 8;
    std::vector<float> samples(std::size_t(Group) * NrOdfDirections);
    std::vector<vnl_vector<float>> coefficients(Group, vnl_vector<float>(NumberOfCoefficients));
    std::array<typename InputImageType::IndexType, Group> indices;
    std::vector<vnl_vector_fixed<double, 3>> candidates;
    PeakImageType::IndexType peakIndex;

    std::array<const float *, Group> groupCoefficients;
    for (unsigned int v = 0; v < Group; ++v)
      groupCoefficients[v] = coefficients[v].data_block();

    auto extractGroup = [&](unsigned int count) {
      odfmaxima::SampleDirections(m_SampleBasis.data(),
                                  NumberOfCoefficients,
                                  NrOdfDirections,
                                  groupCoefficients.data(),
                                  count,
                                  samples.data(),
                                  NrOdfDirections);
      for (unsigned int v = 0; v < count; ++v)
        ExtractVoxel(indices[v],
                     coefficients[v],
                     samples.data() + std::size_t(v) * NrOdfDirections,
                     mrtrix,
                     candidates,
                     peakIndex);
    };

    for (ImageScanlineConstIterator<InputImageType> it(input, region); !it.IsAtEnd(); it.NextLine())
    {
      unsigned int count = 0;
      for (it.GoToBeginOfLine(); !it.IsAtEndOfLine(); ++it)
      {
        const auto index = it.GetIndex();
        if (m_MaskImage->GetPixel(index) == 0)
          continue;
        const auto &pixel = it.Value();
        bool zero = true;
        for (unsigned int j = 0; j < NumberOfCoefficients; ++j)
        {
          coefficients[count][j] = pixel[j];
          zero = zero && pixel[j] == 0;
        }
        // All samples would be 0, below the signal limit: save the sampling.
        if (zero)
          continue;
        indices[count] = index;
        if (++count == Group)
        {
          extractGroup(count);
          count = 0;
        }
      }
      if (count > 0)
        extractGroup(count);
      std::lock_guard<std::mutex> lock(m_ProgressMutex);
      m_Progress->Advance(region.GetSize(0));
    }
  }

  template <class PixelType, int ShOrder, int NrOdfDirections>
  void OdfMaximaExtractionFilter<PixelType, ShOrder, NrOdfDirections>::ExtractVoxel(
    const typename InputImageType::IndexType &index,
    const vnl_vector<float> &coefficients,
    const float *samples,
    bool mrtrix,
    std::vector<vnl_vector_fixed<double, 3>> &candidates,
    PeakImageType::IndexType &peakIndex)
  {
    const double maxSample = odfmaxima::LargestSample(samples, NrOdfDirections);
    if (maxSample < 1e-4)
      return;

    candidates.clear();
    std::vector<float> values;
    const double scale = CollectPeakCandidates(samples, candidates, maxSample * m_PeakThreshold, &values);
    if (candidates.size() > MaxRefinedCandidates)
    {
      // A flat ODF: refine the candidates of the highest samples only, kept
      // in their order of direction (ties go to the lower direction).
      std::vector<std::size_t> order(candidates.size());
      std::iota(order.begin(), order.end(), 0);
      std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return values[a] > values[b]; });
      order.resize(MaxRefinedCandidates);
      std::sort(order.begin(), order.end());
      for (std::size_t k = 0; k < order.size(); ++k)
        candidates[k] = candidates[order[k]];
      candidates.resize(MaxRefinedCandidates);
    }
    double maxValue = 0.0;
    for (auto &candidate : candidates)
      maxValue = std::max(
        maxValue, odfmaxima::RefinePeak(candidate, coefficients, ShOrder, mrtrix, m_Iterations, scale));

    const auto peaks =
      odfmaxima::SelectPeaks(candidates, maxValue, m_PeakThreshold, m_AbsolutePeakThreshold, m_AngularThreshold,
                             m_MaxNumPeaks);
    const unsigned int count = std::min(static_cast<unsigned int>(peaks.size()), m_MaxNumPeaks);

    for (unsigned int d = 0; d < 3; ++d)
      peakIndex[d] = index[d];
    for (unsigned int k = 0; k < count; ++k)
    {
      vnl_vector_fixed<double, 3> p = peaks[k];
      if (m_NormalizationMethod == SINGLE_VEC_NORM)
      {
        const double length = p.magnitude();
        if (length > 0.0)
          p /= length;
      }
      else if (m_NormalizationMethod == MAX_VEC_NORM)
      {
        // No positive peak value (a GFA scale of 0 under a negative absolute
        // threshold): nothing to divide by, the vectors stay as found.
        if (maxValue > 0.0)
          p /= maxValue;
      }
      if (m_FlipX)
        p[0] = -p[0];
      if (m_FlipY)
        p[1] = -p[1];
      if (m_FlipZ)
        p[2] = -p[2];
      for (unsigned int c = 0; c < 3; ++c)
      {
        peakIndex[3] = 3 * k + c;
        m_PeakImage->SetPixel(peakIndex, static_cast<float>(p[c]));
      }
    }
    m_NumDirectionsImage->SetPixel(index, static_cast<unsigned char>(count));
  }
} // namespace itk

#endif
