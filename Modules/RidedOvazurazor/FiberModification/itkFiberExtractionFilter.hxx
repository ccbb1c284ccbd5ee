/*
 * Sorts the fibers of a tractogram into accepted and rejected ones by ROI images and builds new
 * tractograms from both groups. GenerateData() picks one of three extraction methods; each
 * collects fiber ids first and turns them into tractograms only after its loop over the fibers.
 * The two methods that look at fiber ends share TestFiberEnds(), which puts the current ROI on
 * m_Interpolator before it calls back; IsPositive() and LabelAt() read their image from there and
 * so depend on that order. m_Positives and m_PositiveLabels run in parallel: entry i of one names
 * entry i of the other.
 */
#ifndef itkFiberExtractionFilter_hxx
#define itkFiberExtractionFilter_hxx

#include "itkFiberExtractionFilter.h"
#include "vornException.h"
#include "vornLog.h"
#include "vornTractogramImageGrid.h"

#include <itkMath.h>
#include <vtkFloatArray.h>

#include <boost/timer/progress_display.hpp>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <map>

namespace itk
{

  template <class PixelType>
  FiberExtractionFilter<PixelType>::FiberExtractionFilter()
  {
    m_Interpolator = InterpolatorType::New();
  }

  template <class PixelType>
  void FiberExtractionFilter<PixelType>::SetRoiImages(const std::vector<ItkFloatImgType *> &rois)
  {
    // The extraction loops dereference the ROI pointers without a test, so this check is what
    // keeps null out of m_RoiImages. It covers the whole list before the assignment, so a null in
    // last place cannot leave a partly replaced list.
    for (ItkFloatImgType *roi : rois)
      if (roi == nullptr)
      {
        VORN_INFO << "ROI image is NULL!";
        return;
      }
    m_RoiImages = rois;
  }

  template <class PixelType>
  std::string FiberExtractionFilter<PixelType>::RoiName(std::size_t k) const
  {
    // The name list may be shorter than the ROI list: with the single name "left", ROI 0 is "left"
    // and ROI 1 becomes "Roi1".
    return k < m_RoiImageNames.size() ? m_RoiImageNames[k] : "Roi" + std::to_string(k);
  }

  template <class PixelType>
  vorn::FiberBundle::Pointer FiberExtractionFilter<PixelType>::CreateBundleFromIds(const std::vector<unsigned int> &ids)
  {
    auto weights = vtkSmartPointer<vtkFloatArray>::New();
    // The ids index m_FiberBundle, so they must come from a loop over that same bundle. The call
    // also fills weights for the selected fibers, which are then handed to the new bundle.
    vtkSmartPointer<vtkPolyData> polyData = m_FiberBundle->GeneratePolyDataByIds(ids, weights);
    vorn::FiberBundle::Pointer bundle = vorn::FiberBundle::New(polyData);
    bundle->SetFiberWeights(weights);
    return bundle;
  }

  template <class PixelType>
  void FiberExtractionFilter<PixelType>::GenerateData()
  {
    if (m_FiberBundle.IsNull())
      vornThrow() << "FiberExtractionFilter: no fiber bundle set.";
    vorn::FiberBundle::Pointer fib = m_FiberBundle;
    // Returning here leaves both output lists untouched, so an empty input yields not even an
    // empty negative tractogram.
    if (fib->GetNumFibers() == 0)
    {
      VORN_INFO << "No fibers in tractogram!";
      return;
    }

    if (m_Mode == OVERLAP)
      this->ExtractOverlap(fib);
    else if (m_Mode == ENDPOINTS)
    {
      // The input type matters in ENDPOINTS mode only; OVERLAP compares voxel values with
      // m_Threshold whatever the type is.
      if (m_InputType == LABEL_IMAGE)
        this->ExtractLabels(fib);
      else
        this->ExtractEndpoints(fib);
    }

    // Every output keeps the input's TrackVis space.
    const vorn::FiberBundle::TrackVis_header header = fib->GetTrackVisHeader();
    // This has to come after the extraction, because the bundles are created there, including the
    // joined one that replaces the per-ROI positives.
    for (auto &negative : m_Negatives)
      negative->SetTrackVisHeader(header);
    for (auto &positive : m_Positives)
      positive->SetTrackVisHeader(header);
  }

  template <class PixelType>
  void FiberExtractionFilter<PixelType>::AddNegatives(const std::vector<unsigned int> &negatives)
  {
    // An empty id list still appends a tractogram, so a run that rejects nothing reports one
    // negative output with zero fibers.
    if (!m_NoNegatives)
      m_Negatives.push_back(this->CreateBundleFromIds(negatives));
  }

  template <class PixelType>
  void FiberExtractionFilter<PixelType>::AddRoiPositives(const std::vector<std::vector<unsigned int>> &perRoi)
  {
    if (m_NoPositives)
      return;
    // A ROI with too few fibers is dropped here, before the join, so its fibers are missing from
    // the joined tractogram too. They do not move to the negatives, which were settled earlier.
    // With the default minimum of 0 a ROI without fibers still gives an empty output.
    for (std::size_t k = 0; k < perRoi.size(); ++k)
      if (perRoi[k].size() >= m_MinFibersPerTract)
      {
        m_Positives.push_back(this->CreateBundleFromIds(perRoi[k]));
        m_PositiveLabels.push_back(this->RoiName(k));
      }
    if (!m_SplitByRoi)
    {
      // The join takes all of m_Positives, including a joined result left by an earlier Update().
      // Both lists are then replaced together to keep them the same length. A fiber accepted by
      // two ROIs appears twice in the result.
      vorn::FiberBundle::Pointer joined = vorn::FiberBundle::New()->AddBundles(m_Positives);
      m_Positives = {joined};
      m_PositiveLabels = {""};
    }
  }

  template <class PixelType>
  void FiberExtractionFilter<PixelType>::ExtractOverlap(vorn::FiberBundle::Pointer fib)
  {
    VORN_INFO << "Extracting fibers (min. overlap " << m_OverlapFraction << ")";
    vtkSmartPointer<vtkPolyData> fibers = fib->GetFiberPolyData();
    const unsigned int numFibers = fib->GetNumFibers();
    std::vector<std::vector<unsigned int>> perRoi(m_RoiImages.size());
    std::vector<unsigned int> negatives;
    boost::timer::progress_display progress(numFibers, std::cout);
    for (unsigned int i = 0; i < numFibers; ++i)
    {
      ++progress;
      if (m_RoiImages.empty())
      {
        negatives.push_back(i);
        continue;
      }
      int best = -1;
      // Starting at 0 with a strict comparison below means that a fiber with no length in a ROI is
      // not accepted even when m_OverlapFraction is 0.
      float bestOverlap = 0;
      for (std::size_t k = 0; k < m_RoiImages.size(); ++k)
      {
        const ItkFloatImgType *roi = m_RoiImages[k];
        const auto region = roi->GetBufferedRegion();
        float inside = 0;
        float outside = 0;
        // Each piece pairs a voxel index with the length of the fiber inside that voxel, so the
        // sums are lengths and not point counts. Unevenly spaced points therefore do not distort
        // the fraction.
        vorn::ForEachFiberSegment(roi,
                                  fibers,
                                  i,
                                  [&](const auto &, const auto &, const auto &pieces)
                                  {
                                    for (const auto &piece : pieces)
                                    {
                                      // Length outside the image counts neither as inside nor as
                                      // outside. A fiber from x = -3 to 4.2 in an image that
                                      // starts at -0.5 is judged on its last 4.7 mm only. The test
                                      // must also precede GetPixel(), which does no bounds check.
                                      if (!region.IsInside(piece.first))
                                        continue;
                                      if (roi->GetPixel(piece.first) >= m_Threshold)
                                        inside += piece.second;
                                      else
                                        outside += piece.second;
                                    }
                                  });
        // 0/0 for a fiber without length in the image: never qualifies.
        const float overlap = inside / (inside + outside);
        // Any comparison with NaN is false, which is how the 0/0 case drops out. The strict >
        // keeps the earlier ROI on a tie: overlaps of 1.0 and 1.0 leave best at the first one.
        if (overlap > bestOverlap && overlap >= m_OverlapFraction)
        {
          best = static_cast<int>(k);
          bestOverlap = overlap;
        }
      }
      if (best >= 0)
        perRoi[best].push_back(i);
      else
        negatives.push_back(i);
    }
    this->AddNegatives(negatives);
    this->AddRoiPositives(perRoi);
  }

  template <class PixelType>
  bool FiberExtractionFilter<PixelType>::IsPositive(const Point<float, 3> &point)
  {
    // GenerateData() sends label images to ExtractLabels(), so this only triggers if a new caller
    // uses the mask test on label input.
    if (m_InputType != SCALAR_IMAGE)
      vornThrow() << "No valid input type selected!";
    const ItkFloatImgType *image = m_Interpolator->GetInputImage();
    ContinuousIndex<float, 3> index;
    image->TransformPhysicalPointToContinuousIndex(point, index);
    // Must come before any pixel access. For 10 voxels starting at index 0 it admits indices from
    // -0.5 up to but excluding 9.5, which the rounding below maps to 0..9, so the nearest voxel is
    // always in the buffer.
    if (!m_Interpolator->IsInsideBuffer(index))
      return false;
    double value;
    // Interpolation moves the border of a mask only when m_Threshold is not midway between the
    // mask values. Between a voxel of 1 and one of 0, a threshold of 0.25 is reached up to three
    // quarters of the way, while the nearest voxel switches halfway.
    if (m_Interpolate)
      value = m_Interpolator->EvaluateAtContinuousIndex(index);
    else
    {
      Index<3> nearest;
      for (unsigned int d = 0; d < 3; ++d)
        nearest[d] = Math::RoundHalfIntegerUp<IndexValueType>(index[d]);
      value = image->GetPixel(nearest);
    }
    return value >= m_Threshold;
  }

  template <class PixelType>
  template <typename TAccept>
  std::vector<unsigned int> FiberExtractionFilter<PixelType>::TestFiberEnds(vorn::FiberBundle *fib, TAccept &&accept)
  {
    vtkSmartPointer<vtkPolyData> fibers = fib->GetFiberPolyData();
    const unsigned int numFibers = fib->GetNumFibers();
    std::vector<unsigned int> negatives;
    boost::timer::progress_display progress(numFibers, std::cout);
    for (unsigned int i = 0; i < numFibers; ++i)
    {
      ++progress;
      const vtkIdType *ids = nullptr;
      const vtkIdType count = vorn::FiberPointIds(fibers, i, ids);
      bool accepted = false;
      // A fiber with fewer than two points is never offered to accept and so always ends up among
      // the negatives.
      if (count >= 2)
      {
        const Point<float, 3> first = vorn::FiberPointAsFloat(fibers, ids[0]);
        const Point<float, 3> last = vorn::FiberPointAsFloat(fibers, ids[count - 1]);
        for (std::size_t k = 0; k < m_RoiImages.size(); ++k)
        {
          // The callbacks get only the ROI number; the image reaches them through the
          // interpolator, so this must precede accept().
          m_Interpolator->SetInputImage(m_RoiImages[k]);
          // No short cut: every ROI that accepts the fiber gets it.
          accepted = accept(i, k, first, last) || accepted;
        }
      }
      if (!accepted)
        negatives.push_back(i);
    }
    return negatives;
  }

  template <class PixelType>
  void FiberExtractionFilter<PixelType>::ExtractEndpoints(vorn::FiberBundle::Pointer fib)
  {
    VORN_INFO << "Extracting fibers (endpoints in mask)";
    std::vector<std::vector<unsigned int>> perRoi(m_RoiImages.size());
    // The callback files the fiber under each ROI that accepts it, and its return value only
    // decides whether the fiber stays out of the negatives.
    const std::vector<unsigned int> negatives = this->TestFiberEnds(
        fib,
        [&](unsigned int i, std::size_t k, const Point<float, 3> &first, const Point<float, 3> &last)
        {
          const bool a = this->IsPositive(first);
          const bool b = this->IsPositive(last);
          if (!(m_BothEnds ? (a && b) : (a || b)))
            return false;
          perRoi[k].push_back(i);
          return true;
        });
    this->AddNegatives(negatives);
    this->AddRoiPositives(perRoi);
  }

  template <class PixelType>
  long long FiberExtractionFilter<PixelType>::LabelAt(const Point<float, 3> &point) const
  {
    const ItkFloatImgType *image = m_Interpolator->GetInputImage();
    ContinuousIndex<float, 3> index;
    image->TransformPhysicalPointToContinuousIndex(point, index);
    if (!m_Interpolator->IsInsideBuffer(index))
      return 0;
    Index<3> nearest;
    for (unsigned int d = 0; d < 3; ++d)
      nearest[d] = Math::RoundHalfIntegerUp<IndexValueType>(index[d]);
    const double value = static_cast<double>(image->GetPixel(nearest));
    // Truncated to 32 bits; values beyond that range stay beyond every list entry.
    if (std::isnan(value))
      return 0;
    // The clamp comes before the cast because converting a double outside the target's range is
    // undefined. A value of 1e12 becomes 2147483647, still far above 65535, the largest possible
    // list entry. Truncation goes towards zero: 17.9 gives 17 and -0.7 gives 0.
    const double limit = static_cast<double>(std::numeric_limits<int32_t>::max());
    return static_cast<long long>(std::trunc(std::max(-limit - 1, std::min(limit, value))));
  }

  template <class PixelType>
  void FiberExtractionFilter<PixelType>::ExtractLabels(vorn::FiberBundle::Pointer fib)
  {
    VORN_INFO << "Extracting fibers by labels";
    // The map creates a key only when a fiber is taken, so unlike the per-ROI methods this one
    // produces no empty positives by default. Outputs come in string order: "3-17" precedes "3-3".
    std::map<std::string, std::vector<unsigned int>> positives;
    auto contains = [](const std::vector<unsigned short> &list, long long label)
    { return std::find(list.begin(), list.end(), label) != list.end(); };

    const std::vector<unsigned int> negatives = this->TestFiberEnds(
        fib,
        [&](unsigned int i, std::size_t k, const Point<float, 3> &first, const Point<float, 3> &last)
        {
          const long long s = this->LabelAt(first);
          const long long e = this->LabelAt(last);

          // c is the match score of the fiber, from 0 to 2; the acceptance rule below asks for 2
          // with m_BothEnds and at least 1 without. m_Labels takes precedence over the start and
          // end lists, and with no list at all any nonzero label counts as a match.
          int c = 0;
          if (!m_Labels.empty())
          {
            for (const unsigned short label : m_Labels)
            {
              c += (label == s) + (label == e);
              if (c >= 2)
              {
                c = 2;
                break;
              }
            }
          }
          else if (m_StartLabels.empty() && m_EndLabels.empty())
            c = (s != 0) + (e != 0);
          else
          {
            // This has to happen before take is computed, so that the first fiber is already
            // judged by the stricter rule.
            if (!m_StartLabels.empty() && !m_EndLabels.empty())
              m_BothEnds = true;
            if (m_PairedStartEndLabels)
            {
              // The check runs inside the callback, so unequal lists only raise the exception once
              // a fiber of two or more points meets a ROI. It is thrown before any output of this
              // run is added.
              if (m_StartLabels.size() != m_EndLabels.size())
                vornThrow() << "Start and end label lists must have same size if paired labels are used";
              // A pair matches in either direction and as a whole: with pairs 1-5 and 2-6, ends 6
              // and 2 score 2 while ends 1 and 6 score 0. Without pairing, ends 1 and 6 would
              // score 2.
              for (std::size_t j = 0; j < m_StartLabels.size() && c == 0; ++j)
                if ((m_StartLabels[j] == s && m_EndLabels[j] == e) || (m_StartLabels[j] == e && m_EndLabels[j] == s))
                  c = 2;
            }
            else
              c = (contains(m_StartLabels, s) || contains(m_StartLabels, e)) +
                  (contains(m_EndLabels, s) || contains(m_EndLabels, e));
          }

          std::string key;
          if (m_SplitLabels)
            key = std::to_string(std::min(s, e)) + "-" + std::to_string(std::max(s, e));
          if (m_SplitByRoi)
            key = this->RoiName(k) + "_" + key;

          const bool self = s == e;
          // With m_SkipSelfConnections, a fiber whose ends share a label is taken only if c is 2
          // and m_KeepMatchedSelfConnections is set. For example, labels {3} and ends 3 and 3
          // score 2, so that fiber is skipped or kept by the second switch alone.
          const bool take =
              m_BothEnds ? c == 2 && (!m_SkipSelfConnections || !self || m_KeepMatchedSelfConnections)
                         : c >= 1 && (!m_SkipSelfConnections || !self || (c == 2 && m_KeepMatchedSelfConnections));
          if (take)
            positives[key].push_back(i);
          return take;
        });
    this->AddNegatives(negatives);
    if (m_NoPositives)
      return;
    // Groups below the minimum vanish from the output without joining the negatives.
    for (const auto &entry : positives)
      if (entry.second.size() >= m_MinFibersPerTract)
      {
        m_Positives.push_back(this->CreateBundleFromIds(entry.second));
        m_PositiveLabels.push_back(entry.first);
      }
  }
} // namespace itk

#endif
