#ifndef vornStreamlineClassifierSteps_h
#define vornStreamlineClassifierSteps_h

#include <opencv2/core.hpp>
#include <vnl/vnl_matrix.h>

#include <vector>

namespace vorn
{
  /** Steps of the streamline classifier's learning cycle that work on plain
   *  data; StreamlineFeatureExtractor runs them, tests call them alone. */
  namespace streamline_classifier
  {
    /** Throws std::invalid_argument naming both counts unless each class has
     *  an example: the forest needs two classes, the balancing a divisor. */
    void RequireBothClasses(std::size_t positives, std::size_t negatives);

    /** The forest's training set: positive rows (label 1), negative rows
     *  (label 0), shuffled on cv::theRNG(); when negatives are fewer, the
     *  shuffled set is followed by positives / negatives copies of itself. */
    void BuildTrainingSet(const std::vector<vnl_matrix<float>> &positives,
                          const std::vector<vnl_matrix<float>> &negatives,
                          cv::Mat &samples,
                          cv::Mat &labels);

    /** Entropy in bits of a two-way vote; 0 for a unanimous (or empty) vote. */
    float VoteEntropy(int votesFor0, int votesFor1);

    /** How many uncertain fibers a cycle offers: 500 when more than 500
     *  entropies are at least 0.95, else 100. */
    int UncertainCount(const std::vector<float> &entropies);
  } // namespace streamline_classifier
} // namespace vorn

#endif
