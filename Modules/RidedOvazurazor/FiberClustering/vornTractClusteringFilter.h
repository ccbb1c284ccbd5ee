#ifndef vornTractClusteringFilter_h
#define vornTractClusteringFilter_h

#include "vornClusteringMetric.h"
#include "vornFiberBundle.h"

#include <itkImage.h>
#include <vnl/vnl_matrix.h>

#include <vector>

namespace vorn
{
  /** Groups the fibers of a tractogram into clusters of similar fibers.
   *
   *  Every fiber becomes a 3 x m_NumPoints matrix (resampled first unless
   *  resampling is off). Without known centroids the fibers are clustered
   *  hierarchically: the coarsest level uses the last distance threshold,
   *  each finer level the one before it within every cluster of the level
   *  above. With known centroids each fiber joins the nearest given centroid
   *  closer than the first threshold, or the unassigned group. Clusters whose
   *  centroids lie close together are then merged, clusters that are too
   *  small or beyond the maximum count are discarded, and the outputs are a
   *  bundle, a one-fiber centroid bundle and the fiber indices per cluster,
   *  coloured by their position on the JET table. The unassigned group comes
   *  last, black and without centroid.
   *
   *  The distance of two fibers is the mean of the metric values (each metric
   *  carries its weight as its scale); the last metric decides whether a
   *  fiber joins a cluster in reversed point order. The filter owns the
   *  metrics handed to SetMetrics and deletes them.
   *
   *  The loops run on OpenMP; results do not depend on the number of
   *  threads. Not reference-counted: callers hold it in a std::shared_ptr. */
  class TractClusteringFilter
  {
  public:
    struct Cluster
    {
      /** Sum of the member matrices, each in the orientation in which it matched. */
      vnl_matrix<float> centroid_sum;
      std::vector<unsigned int> fiber_ids;
      int n = 0;
      /** The given centroid the cluster was made for, -1 for a free cluster. */
      int known_centroid = -1;

      bool operator<(const Cluster &other) const { return n < other.n; }
    };

    TractClusteringFilter() = default;
    ~TractClusteringFilter();
    TractClusteringFilter(const TractClusteringFilter &) = delete;
    TractClusteringFilter &operator=(const TractClusteringFilter &) = delete;

    /** Takes ownership of the metrics; those replaced here are deleted at the
     *  filter's destruction only if they are still in the list then. */
    void SetMetrics(const std::vector<ClusteringMetric *> &metrics) { m_Metrics = metrics; }
    /** Thresholds in ascending order: one clustering level each, coarse
     *  (last) to fine (first). The first is also the threshold for known
     *  centroids and, halved, the default merge threshold. */
    void SetDistances(const std::vector<float> &distances) { m_Distances = distances; }
    void SetNumPoints(unsigned int numPoints) { m_NumPoints = numPoints; }
    void SetDoResampling(bool doResampling) { m_DoResampling = doResampling; }
    void SetOverlapThreshold(float threshold) { m_OverlapThreshold = threshold; }
    void SetFilterMask(const itk::SmartPointer<itk::Image<unsigned char, 3>> &mask) { m_FilterMask = mask; }
    void SetMinClusterSize(unsigned int size) { m_MinClusterSize = static_cast<int>(size); }
    void SetMaxClusters(unsigned int count) { m_MaxClusters = count; }
    /** Negative: half the first distance threshold (stored on the next run);
     *  0: no merging. */
    void SetMergeDuplicateThreshold(float threshold) { m_MergeDuplicateThreshold = threshold; }
    void SetInCentroids(const itk::SmartPointer<FiberBundle> &centroids) { m_InCentroids = centroids; }
    void SetTractogram(const itk::SmartPointer<FiberBundle> &tractogram) { m_Tractogram = tractogram; }

    std::vector<itk::SmartPointer<FiberBundle>> GetOutTractograms() const { return m_OutTractograms; }
    std::vector<itk::SmartPointer<FiberBundle>> GetOutCentroids() const { return m_OutCentroids; }
    std::vector<Cluster> GetOutClusters() const { return m_OutClusters; }
    std::vector<std::vector<unsigned int>> GetOutFiberIndices() const { return m_OutFiberIndices; }
    unsigned int GetDiscardedClusters() const { return m_DiscardedClusters; }
    float GetMergeDuplicateThreshold() const { return m_MergeDuplicateThreshold; }

    void GenerateData();

  protected:
    /** The fibers of a deep copy of the bundle as 3 x m_NumPoints matrices,
     *  columns after a fiber's last point left 0. */
    std::vector<vnl_matrix<float>> ResampleFibers(itk::SmartPointer<FiberBundle> bundle);
    /** Fraction of the fiber's points in a non-zero mask voxel; 1 without mask. */
    float CalcOverlap(const vnl_matrix<float> &fiber) const;

    std::vector<Cluster> ClusterStep(std::vector<unsigned int> fiberIds, std::vector<float> distances);
    std::vector<Cluster> AddToKnownClusters(std::vector<unsigned int> fiberIds,
                                            std::vector<vnl_matrix<float>> &centroids);
    std::vector<Cluster> MergeDuplicateClusters2(const std::vector<Cluster> &clusters);
    /** In-place variant of the duplicate merging, for callers that keep one list. */
    void MergeDuplicateClusters(std::vector<Cluster> &clusters);
    void AppendCluster(std::vector<Cluster> &target, const std::vector<Cluster> &source);

  private:
    /** Mean of the metric values; flipped as the last metric says. */
    float Distance(const vnl_matrix<float> &a, const vnl_matrix<float> &b, bool &flipped) const;
    /** Adds a member matrix, reversed if asked, to a cluster's sum. */
    static void AddToSum(vnl_matrix<float> &sum, const vnl_matrix<float> &matrix, bool reversed);
    static vnl_matrix<float> Centroid(const Cluster &cluster);
    itk::SmartPointer<FiberBundle> CentroidBundle(const vnl_matrix<float> &centroid) const;
    itk::SmartPointer<FiberBundle> ClusterBundle(const std::vector<unsigned int> &fiberIds) const;

    unsigned int m_NumPoints = 12;
    std::vector<float> m_Distances;
    itk::SmartPointer<FiberBundle> m_Tractogram;
    itk::SmartPointer<FiberBundle> m_InCentroids;
    std::vector<itk::SmartPointer<FiberBundle>> m_OutTractograms;
    std::vector<itk::SmartPointer<FiberBundle>> m_OutCentroids;
    std::vector<vnl_matrix<float>> m_ResampledFibers;
    int m_MinClusterSize = 1;
    unsigned int m_MaxClusters = 0;
    unsigned int m_DiscardedClusters = 0;
    float m_MergeDuplicateThreshold = -1;
    std::vector<Cluster> m_OutClusters;
    bool m_DoResampling = true;
    itk::SmartPointer<itk::Image<unsigned char, 3>> m_FilterMask;
    float m_OverlapThreshold = 0;
    std::vector<ClusteringMetric *> m_Metrics;
    std::vector<std::vector<unsigned int>> m_OutFiberIndices;
  };
} // namespace vorn

#endif
