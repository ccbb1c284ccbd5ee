#ifndef vornStreamlineFeatureExtractor_h
#define vornStreamlineFeatureExtractor_h

#include "vornFiberBundle.h"

#include <opencv2/core.hpp>
#include <opencv2/ml.hpp>
#include <vnl/vnl_matrix.h>

#include <vector>

namespace vorn
{
  /** The learning core of interactive dissection. Every streamline of a
   *  tractogram is described by its distances to a list of prototype
   *  streamlines (extended by the labelled examples themselves); a random
   *  forest trained on the labelled streamlines predicts the others and rates
   *  how uncertain each prediction is, so the least certain ones can be
   *  offered for labelling next.
   *
   *  Every tractogram handed over must be resampled to m_NumPoints points per
   *  fiber. The caller reads the three result members directly. One extractor
   *  serves one thread at a time; the feature and prediction loops run on
   *  OpenMP threads of their own. */
  class StreamlineFeatureExtractor
  {
  public:
    /** [0]: test fibers predicted positive (no defined order); [1]: the most
     *  uncertain test fibers, most uncertain first. */
    std::vector<std::vector<unsigned int>> m_Prediction;
    /** Per prediction row, its fiber in the test tractogram. */
    std::vector<unsigned int> m_Index;
    /** Per prediction row, the entropy (bits) of the forest's vote. */
    std::vector<float> m_Entropy;
    cv::Ptr<cv::ml::RTrees> m_Classifier;
    /** Points per fiber matrix; the caller resamples every tractogram to it. */
    unsigned int m_NumPoints = 40;
    int m_ActiveCycle = 0;
    itk::SmartPointer<FiberBundle> m_TractogramPrediction;
    itk::SmartPointer<FiberBundle> m_TractogramGroundtruth;
    itk::SmartPointer<FiberBundle> m_TractogramPlus;
    itk::SmartPointer<FiberBundle> m_TractogramMinus;
    itk::SmartPointer<FiberBundle> m_TractogramTest;
    itk::SmartPointer<FiberBundle> m_TractogramPrototypes;
    std::vector<vnl_matrix<float>> m_DistancesPlus;
    std::vector<vnl_matrix<float>> m_DistancesMinus;
    std::vector<vnl_matrix<float>> m_DistancesTest;

    StreamlineFeatureExtractor();
    ~StreamlineFeatureExtractor();

    void SetTractogramPlus(const itk::SmartPointer<FiberBundle> &bundle);
    void SetTractogramMinus(const itk::SmartPointer<FiberBundle> &bundle);
    void SetTractogramTest(const itk::SmartPointer<FiberBundle> &bundle);
    void SetTractogramPrototypes(const itk::SmartPointer<FiberBundle> &bundle);
    void SetTractogramPrediction(const itk::SmartPointer<FiberBundle> &bundle);
    void SetTractogramGroundtruth(const itk::SmartPointer<FiberBundle> &bundle);
    void SetActiveCycle(int &cycle);

    /** One 3 x m_NumPoints matrix per fiber (x, y, z rows; columns past the
     *  fiber's last point 0). Throws std::runtime_error when the fibers differ
     *  in point count or have more than m_NumPoints points. A fiber marked
     *  deleted in the bundle gives a zero matrix at its index. */
    std::vector<vnl_matrix<float>> TractToMatrixFibers(itk::SmartPointer<FiberBundle> bundle);
    /** Prototypes, then negatives, then positives. */
    std::vector<vnl_matrix<float>> MergeTractogram(std::vector<vnl_matrix<float>> prototypes,
                                                   std::vector<vnl_matrix<float>> positives,
                                                   std::vector<vnl_matrix<float>> negatives);
    /** Per fiber a 1 x 2P row: the minimum average direct-flip distance to
     *  each of the P prototypes, then the endpoint distance to each. Every
     *  matrix must have the shape of the first fiber's (else
     *  std::invalid_argument). */
    std::vector<vnl_matrix<float>> CalculateDmdf(std::vector<vnl_matrix<float>> fibers,
                                                 std::vector<vnl_matrix<float>> prototypes);
    /** The test fibers that take part in prediction, ascending; fibers marked
     *  deleted in the test tractogram never do. */
    std::vector<unsigned int> GetIndex(std::vector<vnl_matrix<float>> distances);
    /** A new bundle of copies of the listed test fibers, in list order; with
     *  remove the listed fibers are marked deleted (not compacted) in the test
     *  tractogram. Throws std::out_of_range, before building or marking
     *  anything, for an index that is not a fiber of the test tractogram. */
    itk::SmartPointer<FiberBundle> CreatePrediction(std::vector<unsigned int> &index, bool remove);

    /** One learning cycle: features, pre-filter, training, prediction. Throws
     *  std::invalid_argument, before any member changes, when a bundle is
     *  missing or there is no positive or no negative example. */
    void GenerateData();
    void TrainModel();
    /** Throws std::out_of_range when there are no test features. */
    std::vector<std::vector<unsigned int>> Predict();
    /** Positions of the `count` largest values, largest first (ties: the
     *  larger position first), without the first `skip` of them. */
    std::vector<unsigned int> Sort(std::vector<float> values, int count, int skip);
    /** One list of up to 250 uncertain test fibers (entropy >= threshold) in
     *  farthest-first order of their features. Throws std::out_of_range when
     *  no entropy reaches the threshold. */
    std::vector<std::vector<unsigned int>> GetDistanceData(float &threshold);
  };
} // namespace vorn

#endif
