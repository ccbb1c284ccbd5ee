/*
 * Groups the fibers of a tractogram whose distance, averaged over a list of metrics, stays under
 * given thresholds, and builds a bundle and a mean fiber for each group kept. GenerateData drives
 * a run: it turns the fibers into equally sized point matrices, clusters them from coarse to fine
 * or assigns them to given centroids, merges near duplicates and fills the outputs. Clusters name
 * fibers by their index in m_ResampledFibers, so that list must be filled before a clustering step
 * and stay unchanged while threads read it. A cluster holds the sum of its fibers, and its mean is
 * derived from that.
 */
#include "vornTractClusteringFilter.h"

#include "vornException.h"
#include "vornLog.h"
#include "vornLookupTable.h"
#include "vornNumericTypes.h"

#include <vtkCellArray.h>
#include <vtkFloatArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyLine.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <iostream>
#include <numeric>
#include <string>

namespace
{
  /** Keeps the first exception thrown inside an OpenMP loop: nothing may
   *  leave a parallel region, so the loop body catches, the remaining
   *  iterations skip their work and the exception is thrown again after the
   *  loop. */
  class LoopFailure
  {
  public:
    // Polled at the start of each iteration, because an OpenMP loop cannot be left with break;
    // atomic since other threads may be setting the flag.
    bool Failed() const { return m_Failed.load(); }

    // Must be called from inside a catch block, where std::current_exception still refers to the
    // active exception. The critical section lets one thread at a time test and set m_Error, so
    // later failures do not replace the first.
    void Capture()
    {
#pragma omp critical
      {
        if (!m_Error)
          m_Error = std::current_exception();
      }
      m_Failed = true;
    }

    // Reads m_Error without a lock, so it belongs after the loop, when the implicit barrier has
    // ended all writes.
    void RethrowIfFailed() const
    {
      if (m_Error)
        std::rethrow_exception(m_Error);
    }

  private:
    std::exception_ptr m_Error;
    std::atomic<bool> m_Failed{false};
  };

  /** Search state for the nearest cluster: a candidate replaces the best only
   *  when strictly nearer, so ties go to the one met first. */
  struct Nearest
  {
    // Also an upper limit: a candidate at 99999 or more, or a NaN, fails the comparison in Offer
    // and index stays -1, which callers treat as no match.
    float distance = 99999;
    int index = -1;
    bool flipped = false;

    void Offer(float d, int i, bool flip)
    {
      if (d < distance)
      {
        distance = d;
        index = i;
        flipped = flip;
      }
    }
  };
} // namespace

// The filter owns the metrics in its list, so a metric may appear there only once and must not be
// deleted by the code that supplied it.
vorn::TractClusteringFilter::~TractClusteringFilter()
{
  for (ClusteringMetric *metric : m_Metrics)
    delete metric;
}

// Mean of all metric values, for example 3 and 5 give 4. Each metric overwrites flipped, so the
// last one in the list decides the point order reported to the caller. The list must not be empty
// or hold null, which GenerateData checks before any clustering.
float vorn::TractClusteringFilter::Distance(const vnl_matrix<float> &a, const vnl_matrix<float> &b, bool &flipped) const
{
  float sum = 0;
  for (const ClusteringMetric *metric : m_Metrics)
    sum += metric->CalculateDistance(a, b, flipped);
  return sum / m_Metrics.size();
}

// Adds matrix point by point to sum, which must already have the same size. With reversed set and
// 12 points, column 0 of the sum receives column 11 of the matrix, so fibers stored in opposite
// directions add up along the same course instead of averaging towards their middle.
void vorn::TractClusteringFilter::AddToSum(vnl_matrix<float> &sum, const vnl_matrix<float> &matrix, bool reversed)
{
  const unsigned int n = matrix.cols();
  for (unsigned int j = 0; j < n; ++j)
  {
    const unsigned int source = reversed ? n - 1 - j : j;
    for (unsigned int r = 0; r < matrix.rows(); ++r)
      sum(r, j) += matrix(r, source);
  }
}

// Requires n > 0; callers handle clusters without fibers separately.
vnl_matrix<float> vorn::TractClusteringFilter::Centroid(const Cluster &cluster)
{
  return cluster.centroid_sum / static_cast<float>(cluster.n);
}

// Converts each line into a 3 x m_NumPoints matrix. The metrics pair points by column, so fibers
// and centroids both pass through here to get the same number of columns. Row i of the result list
// belongs to fiber i of the bundle.
std::vector<vnl_matrix<float>> vorn::TractClusteringFilter::ResampleFibers(itk::SmartPointer<FiberBundle> bundle)
{
  // Work on a copy: the caller's tractogram is never resampled.
  FiberBundle::Pointer copy = bundle->GetDeepCopy();
  if (m_DoResampling)
    copy->ResampleToNumPoints(m_NumPoints);

  std::vector<vnl_matrix<float>> matrices;
  vtkPolyData *polyData = copy->GetFiberPolyData();
  vtkCellArray *lines = polyData->GetLines();
  const vtkIdType numFibers = lines ? lines->GetNumberOfCells() : 0;
  matrices.reserve(numFibers);
  for (vtkIdType i = 0; i < numFibers; ++i)
  {
    vtkIdType count = 0;
    const vtkIdType *ids = nullptr;
    lines->GetCellAtId(i, count, ids);
    // Can trigger when resampling is off; without the check the copy loop below would write past
    // the last matrix column.
    if (count > static_cast<vtkIdType>(m_NumPoints))
      vornThrow() << "Fiber " << i << " has " << count << " points, more than the " << m_NumPoints
                  << " points per fiber used for clustering; resample the fibers or raise the number of points.";
    vnl_matrix<float> matrix(3, m_NumPoints, 0.0f);
    for (vtkIdType j = 0; j < count; ++j)
    {
      double p[3];
      polyData->GetPoint(ids[j], p);
      for (unsigned int r = 0; r < 3; ++r)
        matrix(r, j) = static_cast<float>(p[r]);
    }
    matrices.push_back(matrix);
  }
  return matrices;
}

// Fraction of the fiber's points that lie on nonzero mask voxels: 9 of 12 points inside give 0.75.
// Points outside the image count as not covered, and without a mask each fiber counts as fully
// covered.
float vorn::TractClusteringFilter::CalcOverlap(const vnl_matrix<float> &fiber) const
{
  if (m_FilterMask.IsNull())
    return 1;
  const auto region = m_FilterMask->GetLargestPossibleRegion();
  unsigned int inside = 0;
  for (unsigned int j = 0; j < m_NumPoints; ++j)
  {
    itk::Point<float, 3> point;
    for (unsigned int r = 0; r < 3; ++r)
      point[r] = fiber(r, j);
    const auto index = m_FilterMask->TransformPhysicalPointToIndex(point);
    if (region.IsInside(index) && m_FilterMask->GetPixel(index) != 0)
      ++inside;
  }
  return static_cast<float>(inside) / m_NumPoints;
}

// Takes both lists by value because each recursion level removes its own threshold. The last entry
// is applied first: {10, 20, 30} splits at 30, then each result at 20, then at 10. A later level
// only divides the clusters it is given, so fibers separated at one level are not rejoined here.
// The result depends on fiber order, since the first fiber seeds the first cluster and means move
// as fibers join.
std::vector<vorn::TractClusteringFilter::Cluster> vorn::TractClusteringFilter::ClusterStep(
  std::vector<unsigned int> fiberIds, std::vector<float> distances)
{
  if (fiberIds.empty())
    return {};
  if (distances.empty())
    vornThrow() << "No distance thresholds given!";
  const float threshold = distances.back();
  distances.pop_back();

  // One pass in fiber order; each cluster's mean is kept beside it and
  // recomputed (the same float division) whenever a fiber joins.
  std::vector<Cluster> clusters(1);
  clusters[0].centroid_sum = m_ResampledFibers.at(fiberIds[0]);
  clusters[0].fiber_ids.push_back(fiberIds[0]);
  clusters[0].n = 1;
  // A single fiber cannot be divided further, so the remaining thresholds are skipped.
  if (fiberIds.size() == 1)
    return clusters;
  // Runs parallel to clusters: entry c is the current mean of clusters[c], so both must grow
  // together.
  std::vector<vnl_matrix<float>> centroids{clusters[0].centroid_sum};
  for (std::size_t i = 1; i < fiberIds.size(); ++i)
  {
    const vnl_matrix<float> &fiber = m_ResampledFibers.at(fiberIds[i]);
    Nearest nearest;
    for (std::size_t c = 0; c < clusters.size(); ++c)
    {
      bool flipped = false;
      const float d = Distance(fiber, centroids[c], flipped);
      nearest.Offer(d, static_cast<int>(c), flipped);
    }
    // The comparison is strict: a fiber exactly at the threshold starts a new cluster, as does one
    // for which no candidate was accepted.
    if (nearest.index >= 0 && threshold > nearest.distance)
    {
      Cluster &cluster = clusters[nearest.index];
      cluster.fiber_ids.push_back(fiberIds[i]);
      AddToSum(cluster.centroid_sum, fiber, nearest.flipped);
      ++cluster.n;
      centroids[nearest.index] = Centroid(cluster);
    }
    else
    {
      Cluster cluster;
      cluster.centroid_sum = fiber;
      cluster.fiber_ids.push_back(fiberIds[i]);
      cluster.n = 1;
      clusters.push_back(cluster);
      centroids.push_back(fiber);
    }
  }
  if (distances.empty())
    return clusters;

  // Every cluster is clustered again at the next finer threshold; the
  // sub-results are joined in cluster order whatever thread finished first.
  std::vector<std::vector<Cluster>> refined(clusters.size());
  LoopFailure failure;
  const int count = static_cast<int>(clusters.size());
#pragma omp parallel for
  for (int c = 0; c < count; ++c)
  {
    if (failure.Failed())
      continue;
    try
    {
      // Each iteration writes only its own slot of refined. An exception from a deeper level is
      // rethrown there after its own loop and caught again here, so it climbs level by level to
      // the caller.
      refined[c] = ClusterStep(clusters[c].fiber_ids, distances);
    }
    catch (...)
    {
      failure.Capture();
    }
  }
  failure.RethrowIfFailed();

  std::vector<Cluster> result;
  for (const auto &sub : refined)
    AppendCluster(result, sub);
  return result;
}

// Returns one cluster per given centroid, in the same order, plus a final one for the unassigned
// fibers; the caller relies on that last position. The given centroids stay fixed during
// assignment and are not part of the sums, so a cluster's later mean comes from its assigned
// fibers alone.
std::vector<vorn::TractClusteringFilter::Cluster> vorn::TractClusteringFilter::AddToKnownClusters(
  std::vector<unsigned int> fiberIds, std::vector<vnl_matrix<float>> &centroids)
{
  // Only the first threshold is used here, since there is no refinement against given centroids.
  const float threshold = m_Distances.at(0);
  const vnl_matrix<float> zero(3, m_ResampledFibers.at(0).cols(), 0.0f);
  std::vector<Cluster> clusters(centroids.size() + 1);
  for (std::size_t k = 0; k <= centroids.size(); ++k)
  {
    clusters[k].centroid_sum = zero;
    clusters[k].known_centroid = k < centroids.size() ? static_cast<int>(k) : -1;
  }

  // The distances are computed in parallel, one slot per fiber; the fibers
  // then join their clusters in index order, so the member order and the
  // sums do not depend on thread timing.
  std::vector<int> target(fiberIds.size(), -1);
  // Uses char rather than bool because std::vector<bool> packs several flags into one byte, and
  // threads writing neighbouring flags would then race.
  std::vector<char> reversed(fiberIds.size(), 0);
  LoopFailure failure;
  const int count = static_cast<int>(fiberIds.size());
#pragma omp parallel for
  for (int i = 0; i < count; ++i)
  {
    if (failure.Failed())
      continue;
    try
    {
      const vnl_matrix<float> &fiber = m_ResampledFibers.at(fiberIds[i]);
      // A NaN overlap fails this test and leaves the fiber unassigned.
      if (centroids.empty() || !(CalcOverlap(fiber) >= m_OverlapThreshold))
        continue;
      Nearest nearest;
      for (std::size_t k = 0; k < centroids.size(); ++k)
      {
        bool flipped = false;
        const float d = Distance(fiber, centroids[k], flipped);
        nearest.Offer(d, static_cast<int>(k), flipped);
      }
      if (nearest.index >= 0 && threshold > nearest.distance)
      {
        target[i] = nearest.index;
        reversed[i] = nearest.flipped;
      }
    }
    catch (...)
    {
      failure.Capture();
    }
  }
  failure.RethrowIfFailed();

  Cluster &unassigned = clusters.back();
  for (std::size_t i = 0; i < fiberIds.size(); ++i)
  {
    // Covers fibers with too little mask overlap as well as those too far from each centroid.
    // Their sum stays zero, as no mean is formed for this group.
    if (target[i] < 0)
    {
      unassigned.fiber_ids.push_back(fiberIds[i]);
      ++unassigned.n;
      continue;
    }
    Cluster &cluster = clusters[target[i]];
    cluster.fiber_ids.push_back(fiberIds[i]);
    AddToSum(cluster.centroid_sum, m_ResampledFibers[fiberIds[i]], reversed[i] != 0);
    ++cluster.n;
  }
  return clusters;
}

// A negative threshold stands for half the first distance threshold, so 10 gives 5; zero turns
// merging off and returns the input unchanged. Survivors keep their relative order and their
// known_centroid.
std::vector<vorn::TractClusteringFilter::Cluster> vorn::TractClusteringFilter::MergeDuplicateClusters2(
  const std::vector<Cluster> &clusters)
{
  if (m_MergeDuplicateThreshold < 0)
    m_MergeDuplicateThreshold = 0.5f * m_Distances.at(0);
  else if (m_MergeDuplicateThreshold == 0)
    return clusters;
  VORN_INFO << "Merging duplicate clusters with distance threshold " << m_MergeDuplicateThreshold;

  // One greedy pass: each cluster joins the nearest earlier survivor under
  // the threshold (ties to the earlier one). A cluster without members has
  // no centroid; it neither joins nor receives.
  std::vector<Cluster> result;
  std::vector<vnl_matrix<float>> centroids;
  for (const Cluster &cluster : clusters)
  {
    if (cluster.n == 0)
    {
      result.push_back(cluster);
      // An empty placeholder keeps centroids aligned with result, so index k means the same
      // cluster in both.
      centroids.emplace_back();
      continue;
    }
    const vnl_matrix<float> centroid = Centroid(cluster);
    std::vector<float> distances(result.size(), 0);
    std::vector<char> flips(result.size(), 0);
    LoopFailure failure;
    const int count = static_cast<int>(result.size());
#pragma omp parallel for
    for (int k = 0; k < count; ++k)
    {
      if (failure.Failed() || result[k].n == 0)
        continue;
      try
      {
        bool flipped = false;
        distances[k] = Distance(centroid, centroids[k], flipped);
        flips[k] = flipped;
      }
      catch (...)
      {
        failure.Capture();
      }
    }
    failure.RethrowIfFailed();

    Nearest nearest;
    // Slots of empty clusters were skipped above and still hold distance 0, which would pass the
    // threshold; the test on n keeps them out. Choosing serially in index order also makes ties
    // independent of thread timing.
    for (int k = 0; k < count; ++k)
      if (result[k].n != 0 && distances[k] < m_MergeDuplicateThreshold)
        nearest.Offer(distances[k], k, flips[k] != 0);
    if (nearest.index < 0)
    {
      result.push_back(cluster);
      centroids.push_back(centroid);
      continue;
    }
    Cluster &target = result[nearest.index];
    for (const unsigned int id : cluster.fiber_ids)
    {
      target.fiber_ids.push_back(id);
      ++target.n;
    }
    // Adding the whole sum weights the new mean by fiber count: clusters of 3 and 1 fibers give a
    // sum over 4. The mean is refreshed at once, so the next cluster is compared with the merged
    // one.
    AddToSum(target.centroid_sum, cluster.centroid_sum, nearest.flipped);
    centroids[nearest.index] = Centroid(target);
  }
  VORN_INFO << "\nNumber of clusters after merging duplicates: " << result.size();
  return result;
}

// Works in place and, unlike MergeDuplicateClusters2, joins all partners found for one cluster in
// a single step, measured against its mean before any of them is added. Clusters must not be
// empty, as their means are computed without a check.
void vorn::TractClusteringFilter::MergeDuplicateClusters(std::vector<Cluster> &clusters)
{
  if (m_MergeDuplicateThreshold < 0)
    m_MergeDuplicateThreshold = 0.5f * m_Distances.at(0);
  VORN_INFO << "Merging duplicate clusters with distance threshold " << m_MergeDuplicateThreshold;

  if (m_MergeDuplicateThreshold > vorn::eps)
  {
    std::size_t i = 0;
    while (true)
    {
      std::cout << std::string(101, ' ') << '\r' << "Number of clusters: " << clusters.size() << '\r' << std::flush;
      if (clusters.size() <= i)
        break;

      // Look for partners of cluster k = i, then of the following clusters,
      // until one has any.
      std::size_t k = i;
      std::vector<std::size_t> merge;
      std::vector<char> flags;
      while (true)
      {
        const vnl_matrix<float> centroid = Centroid(clusters[k]);
        const int first = static_cast<int>(i) + 1;
        const int last = static_cast<int>(clusters.size());
        std::vector<float> distances(clusters.size(), 0);
        std::vector<char> flips(clusters.size(), 0);
        LoopFailure failure;
#pragma omp parallel for
        for (int j = first; j < last; ++j)
        {
          if (failure.Failed() || j == static_cast<int>(k))
            continue;
          try
          {
            bool flipped = false;
            distances[j] = Distance(centroid, Centroid(clusters[j]), flipped);
            flips[j] = flipped;
          }
          catch (...)
          {
            failure.Capture();
          }
        }
        failure.RethrowIfFailed();
        for (int j = first; j < last; ++j)
          if (j != static_cast<int>(k) && m_MergeDuplicateThreshold > distances[j])
          {
            merge.push_back(j);
            flags.push_back(flips[j]);
          }
        // The short circuit leaves k on the cluster that found partners; k advances only after a
        // search without any. Reaching the end with merge still empty finishes the outer loop too.
        if (!merge.empty() || ++k >= clusters.size())
          break;
      }
      if (merge.empty())
        break;

      // Must run before the sort and the erasing below: flags[x] belongs to merge[x], and the
      // indices are valid only while clusters keeps its size.
      for (std::size_t x = 0; x < merge.size(); ++x)
      {
        const Cluster &source = clusters[merge[x]];
        for (const unsigned int id : source.fiber_ids)
        {
          clusters[k].fiber_ids.push_back(id);
          ++clusters[k].n;
        }
        AddToSum(clusters[k].centroid_sum, source.centroid_sum, flags[x] != 0);
      }
      std::sort(merge.begin(), merge.end());
      // Each erasure moves later clusters down by one, hence the offset x: for indices 3 and 5,
      // the second erasure happens at 4. This needs ascending order.
      for (std::size_t x = 0; x < merge.size(); ++x)
        clusters.erase(clusters.begin() + (merge[x] - x));
      ++i;
    }
  }
  VORN_INFO << "\nNumber of clusters after merging duplicates: " << clusters.size();
}

void vorn::TractClusteringFilter::AppendCluster(std::vector<Cluster> &target, const std::vector<Cluster> &source)
{
  target.insert(target.end(), source.begin(), source.end());
}

// Selects from m_Tractogram rather than from the resampled matrices, which relies on the resampled
// copy keeping the number and order of the fibers.
vorn::FiberBundle::Pointer vorn::TractClusteringFilter::ClusterBundle(const std::vector<unsigned int> &fiberIds) const
{
  return FiberBundle::New(m_Tractogram->GeneratePolyDataByIds(fiberIds, vtkSmartPointer<vtkFloatArray>::New()));
}

vorn::FiberBundle::Pointer vorn::TractClusteringFilter::CentroidBundle(const vnl_matrix<float> &centroid) const
{
  auto points = vtkSmartPointer<vtkPoints>::New();
  auto line = vtkSmartPointer<vtkPolyLine>::New();
  for (unsigned int j = 0; j < centroid.cols(); ++j)
    line->GetPointIds()->InsertNextId(points->InsertNextPoint(centroid(0, j), centroid(1, j), centroid(2, j)));
  auto lines = vtkSmartPointer<vtkCellArray>::New();
  lines->InsertNextCell(line);
  auto polyData = vtkSmartPointer<vtkPolyData>::New();
  polyData->SetPoints(points);
  polyData->SetLines(lines);
  FiberBundle::Pointer bundle = FiberBundle::New(polyData);
  bundle->SetFiberColors(255, 255, 255, 255);
  return bundle;
}

void vorn::TractClusteringFilter::GenerateData()
{
  // Cleared before the checks, so a run that throws or returns early does not leave clusters of a
  // previous run in these lists.
  m_OutTractograms.clear();
  m_OutCentroids.clear();
  m_OutClusters.clear();
  m_OutFiberIndices.clear();

  if (m_Metrics.empty())
    vornThrow() << "No metric selected!";
  if (m_Tractogram.IsNull())
    vornThrow() << "No tractogram to cluster!";
  if (std::find(m_Metrics.begin(), m_Metrics.end(), nullptr) != m_Metrics.end())
    vornThrow() << "A distance metric of the list is null!";

  m_ResampledFibers = ResampleFibers(m_Tractogram);
  if (m_ResampledFibers.empty())
  {
    VORN_INFO << "No fibers in tractogram!";
    return;
  }
  // Checked only after the empty case, so a tractogram without fibers ends normally even when no
  // thresholds are set.
  if (m_Distances.empty())
    vornThrow() << "No distance thresholds given!";

  std::vector<unsigned int> fiberIds(m_ResampledFibers.size());
  std::iota(fiberIds.begin(), fiberIds.end(), 0u);
  Cluster unassigned;
  std::vector<vnl_matrix<float>> centroids;
  std::vector<Cluster> clusters;
  if (m_InCentroids.IsNotNull())
  {
    centroids = ResampleFibers(m_InCentroids);
    if (centroids.empty())
    {
      VORN_INFO << "No fibers in centroid tractogram!";
      return;
    }
    VORN_INFO << "Clustering with input centroids";
    clusters = AddToKnownClusters(fiberIds, centroids);
    // The last cluster is taken out before merging, so unassigned fibers are neither merged nor
    // counted against the size limits.
    unassigned = clusters.back();
    clusters.pop_back();
    VORN_INFO << "Number of clusters: " << clusters.size();
    // Not sorted: the clusters keep the order of the given centroids.
    clusters = MergeDuplicateClusters2(clusters);
  }
  else
  {
    VORN_INFO << "Clustering fibers";
    clusters = ClusterStep(fiberIds, m_Distances);
    VORN_INFO << "Number of clusters: " << clusters.size();
    clusters = MergeDuplicateClusters2(clusters);
    std::stable_sort(clusters.begin(), clusters.end());
  }
  VORN_INFO << "Clustering finished";

  // The largest (last) cluster first; discarded clusters count towards the cap.
  const std::size_t numClusters = clusters.size();
  m_DiscardedClusters = 0;
  for (std::size_t k = 1; k <= numClusters; ++k)
  {
    const Cluster &cluster = clusters[numClusters - k];
    // A maximum of 0 means no cap. With minimum size 5, maximum 3 and sizes met in the order 2, 9,
    // 8, 7, the 2 is too small, 9 and 8 are kept, and 7 is dropped because it is fourth.
    if (cluster.n < m_MinClusterSize || (m_MaxClusters != 0 && k > m_MaxClusters))
    {
      ++m_DiscardedClusters;
      continue;
    }
    m_OutClusters.push_back(cluster);
    m_OutTractograms.push_back(ClusterBundle(cluster.fiber_ids));
    m_OutFiberIndices.push_back(cluster.fiber_ids);
    // A given centroid that got no fiber has no mean: it stands for itself.
    const bool empty = cluster.n == 0 && cluster.known_centroid >= 0;
    m_OutCentroids.push_back(CentroidBundle(empty ? centroids.at(cluster.known_centroid) : Centroid(cluster)));
  }
  VORN_INFO << "Final number of clusters: " << m_OutTractograms.size() << " (discarded " << m_DiscardedClusters
            << " clusters)";

  const std::size_t numOut = m_OutTractograms.size();
  for (std::size_t j = 0; j < numOut; ++j)
  {
    // Spreads the weights evenly over the output order: five clusters get 0, 0.25, 0.5, 0.75 and
    // 1. A lone cluster gets 1, which avoids dividing zero by zero.
    const float weight = numOut > 1 ? static_cast<float>(j) / (numOut - 1) : 1.0f;
    m_OutTractograms[j]->SetFiberWeights(weight);
    m_OutCentroids[j]->SetFiberWeights(weight);
    m_OutTractograms[j]->ColorFibersByFiberWeights(false, LookupTable::JET);
  }

  // Appended after the weighting, so this black bundle takes no part in the colour scale. It adds
  // no centroid and no cluster entry: m_OutTractograms and m_OutFiberIndices are then one longer
  // than m_OutCentroids and m_OutClusters.
  if (unassigned.n > 0)
  {
    FiberBundle::Pointer bundle = ClusterBundle(unassigned.fiber_ids);
    bundle->SetFiberColors(0, 0, 0, 255);
    m_OutFiberIndices.push_back(unassigned.fiber_ids);
    m_OutTractograms.push_back(bundle);
  }
}
