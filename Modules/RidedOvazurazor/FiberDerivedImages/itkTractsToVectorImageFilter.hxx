/*
 * Collects weighted unit directions per mask voxel, reduces them to a few peaks by angular
 * clustering and writes the peaks and their count into two images. GenerateData makes a mask if
 * none is set, files segment directions under a linear voxel number, then visits the voxels and
 * calls ClusterDirections on each filled list. Directions and weights of a voxel lie in two lists
 * that grow in step, since the clustering pairs them by position. ClusterDirections calls itself
 * on its own means until a level keeps all its entries apart. Scaling by the global maximum waits
 * for the last voxel, because that maximum is not known earlier.
 */
#ifndef itkTractsToVectorImageFilter_hxx
#define itkTractsToVectorImageFilter_hxx

#include "itkTractsToVectorImageFilter.h"
#include "vornException.h"
#include "vornLog.h"
#include "vornNumericTypes.h"
#include "vornTractogramImageGrid.h"

#include <itkImageRegionIterator.h>
#include <itkImageRegionIteratorWithIndex.h>

#include <boost/timer/progress_display.hpp>

#include <algorithm>
#include <cmath>
#include <iostream>

namespace itk
{
  namespace
  {
    /** Passes of one cluster after which its mean is taken as it stands. */
    constexpr unsigned int MaxClusterPasses = 1000;
  } // namespace

  // Replaces m_MaskImage, so GetMaskImage returns the generated mask afterwards. The fill with 1
  // lets every voxel pass the zero test in GenerateData.
  template <class PixelType>
  void TractsToVectorImageFilter<PixelType>::GenerateMask()
  {
    m_MaskImage = UcharImageType::New();
    vorn::InitializeTractogramImage(m_MaskImage.GetPointer(),
                                    m_FiberBundle.GetPointer(),
                                    static_cast<const UcharImageType *>(nullptr),
                                    1.0f,
                                    vorn::TractogramGridRule::CornerInclusive,
                                    "TractsToVectorImageFilter");
    m_MaskImage->FillBuffer(1);
  }

  // The parameter checks run before the first allocation, so a rejected setting leaves the images
  // of an earlier run in place.
  template <class PixelType>
  void TractsToVectorImageFilter<PixelType>::GenerateData()
  {
    vorn::RequireFiberBundle(m_FiberBundle, "TractsToVectorImageFilter");
    // The direction image holds 3 x MaxNumDirections values per voxel and the
    // count image 8 bits.
    if (m_MaxNumDirections < 1 || m_MaxNumDirections > 255)
      vornThrow()
          << "TractsToVectorImageFilter: the maximum number of directions per voxel must lie between 1 and 255, not "
          << m_MaxNumDirections << ".";
    // At 90 degrees or more every direction joins every cluster with either
    // sign and the clustering need not settle.
    if (!(m_AngularThreshold > 0) || !std::isfinite(m_AngularThreshold))
      vornThrow() << "TractsToVectorImageFilter: the angular threshold (cosine of the largest angle within a cluster) "
                     "must lie above 0, not "
                  << m_AngularThreshold << "; use an angle below 90 degrees.";

    // Must come before the geometry is read from the mask. The generated mask stays in
    // m_MaskImage, so the next run finds it set and works on the same grid.
    if (m_MaskImage.IsNull())
      this->GenerateMask();

    const auto spacing = m_MaskImage->GetSpacing();
    const auto origin = m_MaskImage->GetOrigin();
    const auto direction = m_MaskImage->GetDirection();
    const auto maskRegion = m_MaskImage->GetLargestPossibleRegion();
    const auto start = maskRegion.GetIndex();
    const auto size = maskRegion.GetSize();
    const unsigned int nx = static_cast<unsigned int>(size[0]);
    const unsigned int ny = static_cast<unsigned int>(size[1]);
    // Voxels are numbered from the mask's first voxel, which need not be index 0.
    auto linearIndex = [&](const Index<3> &index)
    {
      // With nx = ny = 10 and a first voxel of (2,0,0), index (3,1,0) becomes 1 + 10 * (1 + 10 *
      // 0) = 11.
      return static_cast<unsigned int>(index[0] - start[0]) +
             nx *
                 (static_cast<unsigned int>(index[1] - start[1]) + ny * static_cast<unsigned int>(index[2] - start[2]));
    };

    m_DirectionContainer = ContainerType::New();

    m_NumDirectionsImage = UcharImageType::New();
    m_NumDirectionsImage->SetSpacing(spacing);
    m_NumDirectionsImage->SetOrigin(origin);
    m_NumDirectionsImage->SetDirection(direction);
    m_NumDirectionsImage->SetRegions(maskRegion);
    // Zero-filled: voxels without directions are skipped later and keep the count 0.
    m_NumDirectionsImage->Allocate(true);

    typename DirectionImageType::SpacingType spacing4;
    typename DirectionImageType::PointType origin4;
    typename DirectionImageType::DirectionType direction4;
    typename DirectionImageType::RegionType region4;
    // Starting from the identity keeps the fourth axis independent of the spatial ones once the
    // mask's 3x3 direction is copied in.
    direction4.SetIdentity();
    for (unsigned int r = 0; r < 3; ++r)
    {
      spacing4[r] = spacing[r];
      origin4[r] = static_cast<float>(origin[r]);
      for (unsigned int c = 0; c < 3; ++c)
        direction4(r, c) = direction(r, c);
      region4.SetIndex(r, start[r]);
      region4.SetSize(r, size[r]);
    }
    spacing4[3] = 1.0;
    origin4[3] = 0;
    region4.SetIndex(3, 0);
    // With 3 directions the fourth axis has 9 entries, and the second-longest peak takes entries 3
    // to 5.
    region4.SetSize(3, 3 * m_MaxNumDirections);
    m_DirectionImage = DirectionImageType::New();
    m_DirectionImage->SetSpacing(spacing4);
    m_DirectionImage->SetOrigin(origin4);
    m_DirectionImage->SetDirection(direction4);
    m_DirectionImage->SetRegions(region4);
    m_DirectionImage->Allocate(true);

    vtkSmartPointer<vtkPolyData> fibers = m_FiberBundle->GetFiberPolyData();
    const unsigned int numFibers = m_FiberBundle->GetNumFibers();
    m_DirectionsPerVoxel = ContainerType::New();
    std::vector<std::vector<double>> weightsPerVoxel;

    VORN_INFO << "Generating directions from tractogram";
    {
      boost::timer::progress_display progress(numFibers, std::cout);
      for (unsigned int i = 0; i < numFibers; ++i)
      {
        ++progress;
        const float weight = m_FiberBundle->GetFiberWeight(i);
        vorn::ForEachFiberSegment(m_MaskImage.GetPointer(),
                                  fibers,
                                  i,
                                  [&](const auto &p, const auto &q, const auto &pieces)
                                  {
                                    DirectionType dir;
                                    for (unsigned int d = 0; d < 3; ++d)
                                      dir[d] = static_cast<float>(q[d] - p[d]);
                                    // Two equal points have no direction to normalise, so the
                                    // segment is left out in all its voxels.
                                    if (dir[0] == 0 && dir[1] == 0 && dir[2] == 0)
                                      return;
                                    dir.normalize();
                                    for (const auto &piece : pieces)
                                    {
                                      // This test has to come first: GetPixel does not check
                                      // bounds, and an index below start would wrap around in the
                                      // unsigned arithmetic of linearIndex.
                                      if (!maskRegion.IsInside(piece.first))
                                        continue;
                                      if (!m_OnlyUseMaskGeometry && m_MaskImage->GetPixel(piece.first) == 0)
                                        continue;
                                      const unsigned int k = linearIndex(piece.first);
                                      // Both containers grow only to the highest voxel number met
                                      // so far; slots added in between hold null pointers until a
                                      // fiber reaches them.
                                      if (k >= m_DirectionsPerVoxel->Size())
                                        m_DirectionsPerVoxel->Reserve(k + 1);
                                      if (k >= weightsPerVoxel.size())
                                        weightsPerVoxel.resize(k + 1);
                                      if (m_DirectionsPerVoxel->ElementAt(k).IsNull())
                                        m_DirectionsPerVoxel->ElementAt(k) = DirectionContainerType::New();
                                      // Pushing to both lists together keeps each weight at the
                                      // position of its direction. A fiber of weight 2 with a
                                      // length of 0.5 in the voxel adds 1.
                                      weightsPerVoxel[k].push_back(weight * piece.second);
                                      m_DirectionsPerVoxel->ElementAt(k)->push_back(dir);
                                    }
                                  });
      }
    }

    VORN_INFO << "Clustering directions";
    float globalMax = 0;
    {
      boost::timer::progress_display progress(static_cast<unsigned long>(nx) * ny * size[2], std::cout);
      ImageRegionIteratorWithIndex<UcharImageType> it(m_NumDirectionsImage, maskRegion);
      for (; !it.IsAtEnd(); ++it)
      {
        ++progress;
        const Index<3> index = it.GetIndex();
        const unsigned int k = linearIndex(index);
        // Voxels past the highest number filed have no slot and those passed over have a null one,
        // so the size must be tested before ElementAt.
        if (k >= m_DirectionsPerVoxel->Size() || m_DirectionsPerVoxel->ElementAt(k).IsNull() ||
            m_DirectionsPerVoxel->ElementAt(k)->empty())
          continue;

        // This may change the stored list: for a single direction, ClusterDirections scales it in
        // place and returns the same container.
        typename DirectionContainerType::Pointer clustered =
            this->ClusterDirections(m_DirectionsPerVoxel->ElementAt(k), weightsPerVoxel[k]);
        std::vector<DirectionType> peaks(clustered->begin(), clustered->end());
        // A peak's magnitude stands for its cluster weight, so the cut below drops the lightest
        // clusters, and the longest peak is always among those kept.
        std::sort(peaks.begin(),
                  peaks.end(),
                  [](const DirectionType &a, const DirectionType &b) { return a.magnitude() > b.magnitude(); });
        const std::size_t count = std::min<std::size_t>(peaks.size(), m_MaxNumDirections);

        float voxelMax = 0;
        for (std::size_t n = 0; n < count; ++n)
        {
          const float length = static_cast<float>(peaks[n].magnitude());
          voxelMax = std::max(voxelMax, length);
          globalMax = std::max(globalMax, length);
        }
        typename DirectionImageType::IndexType index4;
        for (unsigned int d = 0; d < 3; ++d)
          index4[d] = index[d];
        for (std::size_t n = 0; n < count; ++n)
        {
          DirectionType peak = peaks[n];
          // Peaks of length 4 and 2 become 1 and 0.5 with VoxelWiseMaximum, and 1 and 1 with
          // SingleVector. With GlobalMaximum they are written unscaled here and divided after the
          // loop.
          if (m_NormalizationMethod == VoxelWiseMaximum)
          {
            if (voxelMax > vorn::eps)
              peak /= voxelMax;
          }
          else if (m_NormalizationMethod == SingleVector)
          {
            if (static_cast<float>(peak.magnitude()) > vorn::eps)
              peak.normalize();
          }
          for (unsigned int c = 0; c < 3; ++c)
          {
            index4[3] = static_cast<IndexValueType>(3 * n + c);
            m_DirectionImage->SetPixel(index4, static_cast<float>(peak[c]));
          }
        }
        it.Set(static_cast<unsigned char>(count));
      }
    }

    // Dividing the whole image needs no look at the counts, as unused slots are 0 and stay 0.
    if (m_NormalizationMethod == GlobalMaximum && globalMax > 0)
    {
      ImageRegionIterator<DirectionImageType> it(m_DirectionImage, m_DirectionImage->GetLargestPossibleRegion());
      for (; !it.IsAtEnd(); ++it)
        it.Set(it.Get() / globalMax);
    }
    // globalMax holds lengths taken before any normalisation, so this test works alike for all
    // three methods.
    if (static_cast<double>(globalMax) < 1e-8)
      vornThrow() << "Maximum peak size is 0.0!";
  }

  // An untouched direction seeds a mean, which is recomputed from all directions within the angle
  // until it settles. A direction can contribute to several clusters, because touched only stops
  // it from becoming a seed. Each cluster uses up at least its seed, so there are at most n
  // clusters and every recursion works on fewer entries.
  template <class PixelType>
  typename TractsToVectorImageFilter<PixelType>::DirectionContainerType::Pointer
  TractsToVectorImageFilter<PixelType>::ClusterDirections(typename DirectionContainerType::Pointer directions,
                                                          std::vector<double> weights)
  {
    const std::size_t n = directions->size();
    if (n == 0)
      return directions;
    if (n == 1)
    {
      directions->ElementAt(0) *= weights[0];
      return directions;
    }

    // Passes of one cluster after which its mean is taken as it stands.
    constexpr unsigned int MaxClusterPasses = 1000;
    // This is a cosine: the default 0.7 accepts directions up to about 45.6 degrees from the mean.
    const double threshold = m_AngularThreshold;
    std::vector<char> touched(n, 0);
    auto means = DirectionContainerType::New();
    std::vector<double> clusterWeights;
    double maxWeight = 0;

    DirectionType mean = directions->ElementAt(0);
    mean.normalize();
    double weight = weights[0];
    touched[0] = 1;
    bool warned = false;
    while (true)
    {
      // The zero vector makes the first dot product 0, so at least one pass runs. Passes end once
      // the mean turns by no more than about 8 degrees (cosine 0.99).
      DirectionType old(0.0);
      const double seedWeight = weight;
      bool matched = false;
      unsigned int passes = 0;
      while (std::fabs(dot_product(mean, old)) < 0.99)
      {
        if (++passes > MaxClusterPasses)
        {
          // A mean that keeps moving (or has vanished) is taken as it stands.
          if (!warned)
            VORN_WARN << "Clustering of fiber directions did not settle after " << MaxClusterPasses
                      << " passes; the last mean is used.";
          warned = true;
          break;
        }
        old = mean;
        mean.fill(0.0);
        // Each pass gathers its members anew, so the weight restarts as well; otherwise members
        // would be counted once per pass.
        weight = seedWeight;
        bool first = true;
        for (std::size_t i = 0; i < n; ++i)
        {
          const DirectionType &candidate = directions->ElementAt(i);
          // The sign of a direction does not matter: a candidate with t = -0.9 is subtracted, so
          // it strengthens the mean instead of cancelling it. Matches enter the mean equally,
          // whatever their weights.
          const double t = dot_product(candidate, old);
          if (t >= threshold)
            mean += candidate;
          else if (-t >= threshold)
            mean -= candidate;
          else
            continue;
          // The seed's weight is the start value, so the pass's first match adds nothing.
          if (!first)
            weight += weights[i];
          touched[i] = 1;
          first = false;
          matched = true;
        }
        // With a threshold above 1 no unit direction matches, not even the seed. The seed is then
        // restored as the mean, and the loop ends because its dot product with old is 1.
        if (matched)
        {
          if (mean.magnitude() > 0)
            mean.normalize();
        }
        else
          mean = old;
      }
      means->push_back(mean);
      clusterWeights.push_back(weight);
      maxWeight = std::max(maxWeight, weight);

      const auto next = std::find(touched.begin(), touched.end(), 0);
      if (next == touched.end())
        break;
      const std::size_t i = static_cast<std::size_t>(next - touched.begin());
      mean = directions->ElementAt(i);
      weight = weights[i];
      touched[i] = 1;
    }

    // As many means as inputs shows that this level merged nothing, which ends the recursion. The
    // means are scaled only now, since another level compares them by dot products and needs unit
    // lengths.
    if (means->size() == n)
    {
      if (maxWeight > 0)
        for (std::size_t k = 0; k < n; ++k)
          means->ElementAt(k) *= clusterWeights[k];
      return means;
    }
    return this->ClusterDirections(means, clusterWeights);
  }
} // namespace itk

#endif
