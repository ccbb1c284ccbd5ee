/*
 * Learns to tell wanted from unwanted fibers and proposes both predicted and uncertain ones.
 * GenerateData turns the bundles into point matrices, describes each fiber by its distances to a
 * merged set of reference fibers, preselects test fibers, trains a random forest and predicts.
 * Matrices and feature rows of the test set share the cell index of the test tractogram, while
 * m_Entropy follows the positions of m_Index. CreatePrediction therefore only marks fibers as
 * deleted, which keeps these indices valid. GetDistanceData works on the results of the last
 * prediction.
 */
#include "vornStreamlineFeatureExtractor.h"

#include "vornLog.h"
#include "vornStreamlineClassifierSteps.h"

#include <vtkCell.h>
#include <vtkCellArray.h>
#include <vtkCellType.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyLine.h>

#include <algorithm>
#include <cmath>
#include <queue>
#include <sstream>
#include <stdexcept>

namespace
{
  vtkIdType CellCount(vorn::FiberBundle *bundle)
  {
    vtkSmartPointer<vtkPolyData> polyData = bundle ? bundle->GetFiberPolyData() : nullptr;
    // Fibers marked deleted are still counted, since a mark does not shorten the cell arrays.
    return polyData ? polyData->GetNumberOfCells() : 0;
  }

  /** Whether cell `id` carries a deletion mark (it then reads back as an empty cell). */
  bool IsMarkedDeleted(vtkPolyData *polyData, vtkIdType id)
  {
    // Marks exist only in a built cell table, so without one no fiber can be marked.
    if (polyData->NeedToBuildCells())
      return false;
    return polyData->GetCellType(id) == VTK_EMPTY_CELL;
  }

  std::string ResampleAdvice(unsigned int numPoints)
  {
    std::ostringstream text;
    text << "A fiber has more than " << numPoints
         << " points! Resample the tractogram first in the preprocessing view and reset the Classifier before restart";
    return text.str();
  }
} // namespace

void vorn::streamline_classifier::RequireBothClasses(std::size_t positives, std::size_t negatives)
{
  if (positives > 0 && negatives > 0)
    return;
  std::ostringstream text;
  text << "The classifier needs at least one positive and one negative example (positives: " << positives
       << ", negatives: " << negatives << ").";
  throw std::invalid_argument(text.str());
}

void vorn::streamline_classifier::BuildTrainingSet(const std::vector<vnl_matrix<float>> &positives,
                                                    const std::vector<vnl_matrix<float>> &negatives,
                                                    cv::Mat &samples,
                                                    cv::Mat &labels)
{
  // Must come first: it guards the front() below and the later division by the number of
  // negatives.
  RequireBothClasses(positives.size(), negatives.size());
  const int width = static_cast<int>(positives.front().size());
  cv::Mat allSamples;
  cv::Mat allLabels;
  auto append = [&](const std::vector<vnl_matrix<float>> &rows, int label)
  {
    for (const vnl_matrix<float> &row : rows)
    {
      if (static_cast<int>(row.size()) != width)
        throw std::invalid_argument("The feature rows of the training set differ in length.");
      // Integer labels make OpenCV treat the response as a class, so the forest votes instead of
      // averaging.
      allLabels.push_back(label);
      // The Mat is only a view of the row's memory and the clone gives the set its own copy. The
      // cast serves the constructor's signature; nothing is written through it.
      allSamples.push_back(cv::Mat(1, width, CV_32F, const_cast<float *>(row.data_block())).clone());
    }
  };
  append(positives, 1);
  append(negatives, 0);

  const int n = allSamples.rows;
  std::vector<int> order(n);
  for (int i = 0; i < n; ++i)
    order[i] = i;
  // One shuffled index list orders samples and labels alike, which keeps every row with its label.
  // The order depends on the state of OpenCV's default generator.
  cv::randShuffle(order, 1.0);

  cv::Mat shuffledSamples;
  cv::Mat shuffledLabels;
  for (int j = 0; j < n; ++j)
  {
    shuffledLabels.push_back(allLabels.row(order[j]));
    shuffledSamples.push_back(allSamples.row(order[j]));
  }

  // The comparison gives a mask with 255 where it holds, so counting its nonzero entries counts
  // the class.
  const int negativeCount = cv::countNonZero(shuffledLabels == 0);
  const int positiveCount = cv::countNonZero(shuffledLabels == 1);
  if (negativeCount < positiveCount)
  {
    // Duplicate the whole shuffled set so the forest sees the rarer class
    // more often relative to the size of the set.
    const int r = positiveCount / negativeCount;
    cv::Mat sampleBlock;
    cv::Mat labelBlock;
    // The division rounds down. With 100 positives and 30 negatives r is 3: three copies follow
    // the 130 original rows, making 520 rows, 400 positive and 120 negative.
    cv::repeat(shuffledSamples, r, 1, sampleBlock);
    cv::repeat(shuffledLabels, r, 1, labelBlock);
    shuffledSamples.push_back(sampleBlock);
    shuffledLabels.push_back(labelBlock);
  }
  samples = shuffledSamples;
  labels = shuffledLabels;
}

float vorn::streamline_classifier::VoteEntropy(int votesFor0, int votesFor1)
{
  const double total = static_cast<double>(votesFor0) + votesFor1;
  const double p = votesFor0 / total;
  const double q = votesFor1 / total;
  const double h = -p * std::log2(p) - q * std::log2(q);
  // A zero share gives 0 times minus infinity, and no votes give 0 / 0; both end as NaN and are
  // returned as 0. A vote of 150 to 150 gives 1, and 75 to 225 about 0.81.
  return std::isnan(h) ? 0.0f : static_cast<float>(h);
}

int vorn::streamline_classifier::UncertainCount(const std::vector<float> &entropies)
{
  // Compared in double, so the float nearest to 0.95, which lies just below it, does not count. A
  // vote of 111 to 189 gives about 0.951 and does.
  const auto uncertain = std::count_if(
    entropies.begin(), entropies.end(), [](float e) { return static_cast<double>(e) >= 0.95; });
  // Exactly 500 still gives 100. The result may exceed the number of entropies; Sort stops when it
  // runs out of values.
  return uncertain > 500 ? 500 : 100;
}

vorn::StreamlineFeatureExtractor::StreamlineFeatureExtractor() = default;

vorn::StreamlineFeatureExtractor::~StreamlineFeatureExtractor() = default;

void vorn::StreamlineFeatureExtractor::SetTractogramPlus(const itk::SmartPointer<FiberBundle> &bundle)
{
  m_TractogramPlus = bundle;
}

void vorn::StreamlineFeatureExtractor::SetTractogramMinus(const itk::SmartPointer<FiberBundle> &bundle)
{
  m_TractogramMinus = bundle;
}

void vorn::StreamlineFeatureExtractor::SetTractogramTest(const itk::SmartPointer<FiberBundle> &bundle)
{
  m_TractogramTest = bundle;
}

void vorn::StreamlineFeatureExtractor::SetTractogramPrototypes(const itk::SmartPointer<FiberBundle> &bundle)
{
  VORN_INFO << "Use individual Prototypes...";
  m_TractogramPrototypes = bundle;
}

void vorn::StreamlineFeatureExtractor::SetTractogramPrediction(const itk::SmartPointer<FiberBundle> &bundle)
{
  m_TractogramPrediction = bundle;
}

void vorn::StreamlineFeatureExtractor::SetTractogramGroundtruth(const itk::SmartPointer<FiberBundle> &bundle)
{
  m_TractogramGroundtruth = bundle;
}

// The value is copied, so later changes of the caller's variable have no effect. Cycle 0 allows
// the stricter threshold that GetIndex uses for large test sets.
void vorn::StreamlineFeatureExtractor::SetActiveCycle(int &cycle)
{
  m_ActiveCycle = cycle;
}

// Gives one 3 x m_NumPoints matrix per cell, with x, y and z as rows and point j in column j.
// Shorter fibers leave their last columns zero. An empty bundle gives an empty list; a null one,
// unequal point counts or too many points throw.
std::vector<vnl_matrix<float>> vorn::StreamlineFeatureExtractor::TractToMatrixFibers(
  itk::SmartPointer<FiberBundle> bundle)
{
  if (!bundle)
    throw std::invalid_argument("No tractogram given to convert into fiber matrices.");

  // The point counts are checked on a copy, which leaves out fibers marked
  // deleted: they read back as empty cells.
  vtkSmartPointer<vtkPolyData> copy = bundle->GetDeepCopy()->GetFiberPolyData();
  const vtkIdType copyCells = copy->GetNumberOfCells();
  if (copyCells > 0)
  {
    // The first fiber sets the count that the others must match, so checking it alone against
    // m_NumPoints covers the whole copy.
    const vtkIdType first = copy->GetCell(0)->GetNumberOfPoints();
    for (vtkIdType i = 1; i < copyCells; ++i)
      if (copy->GetCell(i)->GetNumberOfPoints() != first)
        throw std::runtime_error("Not all cells have an equal number of points! Resample the tractogram first in the "
                                 "preprocessing view and reset the Classifier before restart");
    if (first > static_cast<vtkIdType>(m_NumPoints))
      throw std::runtime_error(ResampleAdvice(m_NumPoints));
  }
  VORN_INFO << "All fibers have equal number of points";

  // The matrices come from the original and not from the copy, so matrix i belongs to cell i. A
  // fiber marked deleted keeps its place as an all-zero matrix.
  vtkSmartPointer<vtkPolyData> polyData = bundle->GetFiberPolyData();
  const vtkIdType cells = polyData->GetNumberOfCells();
  std::vector<vnl_matrix<float>> matrices(cells);
  for (vtkIdType i = 0; i < cells; ++i)
  {
    vnl_matrix<float> matrix(3, m_NumPoints, 0.0f);
    vtkCell *cell = polyData->GetCell(i);
    vtkPoints *points = cell->GetPoints();
    const vtkIdType count = cell->GetNumberOfPoints();
    // Columns past m_NumPoints do not exist, so this check protects the writes below.
    if (count > static_cast<vtkIdType>(m_NumPoints))
      throw std::runtime_error(ResampleAdvice(m_NumPoints));
    for (vtkIdType j = 0; j < count; ++j)
    {
      double p[3];
      points->GetPoint(j, p);
      matrix(0, j) = static_cast<float>(p[0]);
      matrix(1, j) = static_cast<float>(p[1]);
      matrix(2, j) = static_cast<float>(p[2]);
    }
    matrices[i] = matrix;
  }
  return matrices;
}

// The order prototypes, negatives, positives differs from the parameter order and fixes the
// feature columns. With 20 prototypes, 30 negatives and 50 positives, the positives take columns
// 50 to 99 and 150 to 199 of a feature row.
std::vector<vnl_matrix<float>> vorn::StreamlineFeatureExtractor::MergeTractogram(
  std::vector<vnl_matrix<float>> prototypes,
  std::vector<vnl_matrix<float>> positives,
  std::vector<vnl_matrix<float>> negatives)
{
  std::vector<vnl_matrix<float>> merged;
  merged.reserve(prototypes.size() + negatives.size() + positives.size());
  merged.insert(merged.end(), prototypes.begin(), prototypes.end());
  merged.insert(merged.end(), negatives.begin(), negatives.end());
  merged.insert(merged.end(), positives.begin(), positives.end());

  VORN_INFO << "Number of prototypes:";
  VORN_INFO << prototypes.size();
  VORN_INFO << "Number of positive local prototypes:";
  VORN_INFO << std::min<std::size_t>(positives.size(), 50);
  VORN_INFO << "Number of negative local prototypes:";
  VORN_INFO << std::min<std::size_t>(negatives.size(), 50);
  return merged;
}

// Describes each fiber by a row of 2p values for p prototypes: column k is the mean point distance
// to prototype k, column p + k the mean distance of the end points. Both are taken along and
// against the prototype's direction and the smaller one is kept, so the direction in which a fiber
// is stored does not matter.
std::vector<vnl_matrix<float>> vorn::StreamlineFeatureExtractor::CalculateDmdf(
  std::vector<vnl_matrix<float>> fibers,
  std::vector<vnl_matrix<float>> prototypes)
{
  // Sized before the parallel loop, so each thread writes only its own elements and needs no lock.
  std::vector<vnl_matrix<float>> features(fibers.size());
  if (fibers.empty())
    return features;

  const unsigned int n = fibers.front().cols();
  const std::size_t p = prototypes.size();
  const unsigned int m = p > 0 ? prototypes.front().cols() : 0;
  // Every distance below reads column j and column m-1-j of a prototype for
  // j < n: all matrices must share one shape.
  auto sameShape = [&](const vnl_matrix<float> &matrix) { return matrix.rows() == 3 && matrix.cols() == n; };
  // The inner loops use raw pointers without range checks, so a differing shape would read outside
  // a matrix. Without fibers the function has returned before this test.
  if (n == 0 || !std::all_of(fibers.begin(), fibers.end(), sameShape) ||
      !std::all_of(prototypes.begin(), prototypes.end(), sameShape) || (p > 0 && m != n))
    throw std::invalid_argument("The fiber and prototype matrices differ in shape.");

  // Rows x, y, z of a fiber matrix lie one after the other (n values each).
  const long long count = static_cast<long long>(fibers.size());
#pragma omp parallel for schedule(static)
  for (long long f = 0; f < count; ++f)
  {
    const float *fx = fibers[f].data_block();
    const float *fy = fx + n;
    const float *fz = fy + n;
    vnl_matrix<float> row(1, 2 * p, 0.0f);
    float *out = row.data_block();
    for (std::size_t k = 0; k < p; ++k)
    {
      const float *qx = prototypes[k].data_block();
      const float *qy = qx + m;
      const float *qz = qy + m;
      // Distance of fiber point j to prototype point i, in double as the
      // features have always been computed.
      auto distance = [&](unsigned int j, unsigned int i) {
        // Differences are taken in float, squares and root in double, and the result is rounded to
        // float before it is summed. Changing a type here can change the features slightly.
        const float x = fx[j] - qx[i], y = fy[j] - qy[i], z = fz[j] - qz[i];
        return static_cast<float>(
          std::sqrt(static_cast<double>(x) * x + static_cast<double>(y) * y + static_cast<double>(z) * z));
      };
      double directSum = 0;
      double flippedSum = 0;
      // No branch in the loop, so that it runs on vector lanes.
#pragma omp simd reduction(+ : directSum, flippedSum)
      for (unsigned int j = 0; j < n; ++j)
      {
        directSum += distance(j, j);
        // For points at x = 0, 1, 2 and a prototype at 2, 1, 0 the direct sum is 2 + 0 + 2 = 4, a
        // mean of 1.33, while the flipped sum is 0. The feature is 0.
        flippedSum += distance(j, m - 1 - j);
      }
      // A fiber of one point has a single end; the second distance counts as 0, so the end feature
      // is half the point distance.
      const float directEnds[2] = {distance(0, 0), n > 1 ? distance(n - 1, n - 1) : 0.0f};
      const float flippedEnds[2] = {distance(0, m - 1), n > 1 ? distance(n - 1, 0) : 0.0f};
      out[k] = static_cast<float>(std::min(directSum / n, flippedSum / n));
      // The smaller direction is chosen separately from the mean above, so the two features may
      // come from different directions.
      out[p + k] = std::min((directEnds[0] + directEnds[1]) / 2.0f, (flippedEnds[0] + flippedEnds[1]) / 2.0f);
    }
    features[f] = row;
  }
  return features;
}

// Selects the test fibers that go on to prediction: those whose last feature lies strictly below a
// threshold. That last column is the end-point distance to the last fiber of the merged set. Entry
// d of the input has to belong to cell d of the test tractogram.
std::vector<unsigned int> vorn::StreamlineFeatureExtractor::GetIndex(std::vector<vnl_matrix<float>> distances)
{
  std::vector<unsigned int> index;
  if (distances.empty())
    return index;

  const vnl_matrix<float> &last = distances.back();
  // The values behind the threshold are the features in the last row of the last fiber.
  std::vector<float> values;
  if (last.rows() > 0)
    for (unsigned int c = 0; c < last.cols(); ++c)
      values.push_back(last(last.rows() - 1, c));
  if (values.empty())
    return index;

  float threshold;
  if (distances.size() > 80000 && m_ActiveCycle == 0)
  {
    std::sort(values.begin(), values.end());
    // Takes the value one fifth of the way up the sorted list, for example position 20 of 100. The
    // index stays in range because the list is not empty.
    threshold = values[values.size() / 5];
  }
  else
    threshold = *std::max_element(values.begin(), values.end());

  // Fibers marked deleted in the test tractogram (offered for labelling in an
  // earlier cycle) read back as empty cells with all-zero features: never
  // predict or offer them again.
  vtkSmartPointer<vtkPolyData> test = m_TractogramTest ? m_TractogramTest->GetFiberPolyData() : nullptr;
  const vtkIdType testCells = test ? test->GetNumberOfCells() : 0;

  for (std::size_t d = 0; d < distances.size(); ++d)
  {
    const vnl_matrix<float> &row = distances[d];
    bool keep = row.cols() > 0;
    for (unsigned int r = 0; keep && r < row.rows(); ++r)
      if (row(r, row.cols() - 1) >= threshold)
        keep = false;
    if (keep && static_cast<vtkIdType>(d) < testCells && IsMarkedDeleted(test, static_cast<vtkIdType>(d)))
      keep = false;
    if (keep)
      index.push_back(static_cast<unsigned int>(d));
  }
  return index;
}

// Copies the listed test fibers into a new bundle, where fiber k is test fiber index[k]; an index
// listed twice is copied twice. With `remove` the originals are marked deleted afterwards.
itk::SmartPointer<vorn::FiberBundle> vorn::StreamlineFeatureExtractor::CreatePrediction(
  std::vector<unsigned int> &index,
  bool remove)
{
  vtkSmartPointer<vtkPolyData> test = m_TractogramTest ? m_TractogramTest->GetFiberPolyData() : nullptr;
  const vtkIdType cells = test ? test->GetNumberOfCells() : 0;
  // All indices are checked before anything is copied or marked, so a throw leaves the test
  // tractogram unchanged. Without a test tractogram any index throws, while an empty list gives an
  // empty bundle.
  for (unsigned int i : index)
    if (static_cast<vtkIdType>(i) >= cells)
    {
      std::ostringstream text;
      text << "Fiber index " << i << " is not a fiber of the test tractogram (" << cells << " fibers).";
      throw std::out_of_range(text.str());
    }

  auto points = vtkSmartPointer<vtkPoints>::New();
  auto lines = vtkSmartPointer<vtkCellArray>::New();
  // Copying has to finish before the marking below, because a marked fiber reads back as an empty
  // cell without points.
  for (unsigned int i : index)
  {
    vtkCell *cell = test->GetCell(i);
    auto line = vtkSmartPointer<vtkPolyLine>::New();
    const vtkIdType count = cell->GetNumberOfPoints();
    for (vtkIdType j = 0; j < count; ++j)
      line->GetPointIds()->InsertNextId(points->InsertNextPoint(cell->GetPoints()->GetPoint(j)));
    lines->InsertNextCell(line);
  }

  if (remove && !index.empty())
  {
    // Marks only: every fiber of the test tractogram keeps its index.
    if (test->NeedToBuildCells())
      test->BuildCells();
    for (unsigned int i : index)
      test->DeleteCell(i);
  }

  auto polyData = vtkSmartPointer<vtkPolyData>::New();
  polyData->SetPoints(points);
  polyData->SetLines(lines);
  return FiberBundle::New(polyData.Get());
}

// Runs one learning cycle. The inputs are checked before the costly feature work, and the steps
// depend on each other: Predict needs the test features, the index list and the trained forest.
void vorn::StreamlineFeatureExtractor::GenerateData()
{
  if (!m_TractogramPrototypes || !m_TractogramTest)
    throw std::invalid_argument("The classifier needs a prototype and a test tractogram.");
  streamline_classifier::RequireBothClasses(static_cast<std::size_t>(CellCount(m_TractogramPlus)),
                                            static_cast<std::size_t>(CellCount(m_TractogramMinus)));

  std::vector<vnl_matrix<float>> prototypes = TractToMatrixFibers(m_TractogramPrototypes);
  std::vector<vnl_matrix<float>> negatives = TractToMatrixFibers(m_TractogramMinus);
  std::vector<vnl_matrix<float>> positives = TractToMatrixFibers(m_TractogramPlus);
  // The same merged set serves all three feature calculations. Otherwise a column would mean a
  // different reference fiber in training than in prediction.
  std::vector<vnl_matrix<float>> merged = MergeTractogram(prototypes, positives, negatives);

  VORN_INFO << "Calculate Features of Training Data";
  m_DistancesMinus = CalculateDmdf(negatives, merged);
  m_DistancesPlus = CalculateDmdf(positives, merged);

  std::vector<vnl_matrix<float>> test = TractToMatrixFibers(m_TractogramTest);
  VORN_INFO << "Calculate Features of Test Data";
  m_DistancesTest = CalculateDmdf(test, merged);

  m_Index = GetIndex(m_DistancesTest);
  TrainModel();
  // Entry 0 lists the fibers predicted positive, entry 1 the most uncertain ones.
  m_Prediction = Predict();
}

void vorn::StreamlineFeatureExtractor::TrainModel()
{
  cv::Mat samples;
  cv::Mat labels;
  streamline_classifier::BuildTrainingSet(m_DistancesPlus, m_DistancesMinus, samples, labels);
  cv::Ptr<cv::ml::TrainData> data = cv::ml::TrainData::create(samples, cv::ml::ROW_SAMPLE, labels);

  // A new forest replaces the old one on each call, so nothing learned in an earlier cycle carries
  // over except through the bundles.
  m_Classifier = cv::ml::RTrees::create();
  m_Classifier->setMaxDepth(10);
  m_Classifier->setMinSampleCount(2);
  m_Classifier->setTruncatePrunedTree(false);
  m_Classifier->setUse1SERule(false);
  m_Classifier->setUseSurrogates(false);
  // The iteration limit is the only stop criterion, and an iteration adds one tree: the forest has
  // 300 trees and the votes for a fiber sum to 300.
  m_Classifier->setTermCriteria(cv::TermCriteria(cv::TermCriteria::MAX_ITER, 300, 0));
  m_Classifier->setCVFolds(1);

  VORN_INFO << "Start Training";
  m_Classifier->train(data, 0);
}

// Classifies only the fibers in m_Index and returns two lists of test fiber indices, positives and
// uncertain. A fiber can appear in both. An empty m_Index gives two empty lists, whereas missing
// test features or a missing forest throw.
std::vector<std::vector<unsigned int>> vorn::StreamlineFeatureExtractor::Predict()
{
  if (m_DistancesTest.empty())
    throw std::out_of_range("No test fibers to predict.");
  if (!m_Classifier)
    throw std::logic_error("The classifier has not been trained.");

  const int width = static_cast<int>(m_DistancesTest.front().size());
  const int rows = static_cast<int>(m_Index.size());
  cv::Mat samples(rows, width, CV_32F);
  for (int i = 0; i < rows; ++i)
  {
    // Row i of the samples is fiber m_Index[i], not fiber i; every result below is translated back
    // the same way.
    const vnl_matrix<float> &row = m_DistancesTest.at(m_Index[i]);
    if (static_cast<int>(row.size()) != width)
      throw std::invalid_argument("The test feature rows differ in length.");
    std::copy(row.data_block(), row.data_block() + width, samples.ptr<float>(i));
  }

  // Filled to full length beforehand, so each thread can write its own element without a lock.
  std::vector<float> entropies(rows, 0.0f);
  std::vector<unsigned int> positives;
  VORN_INFO << "Predicting on all cores";
  const cv::ml::RTrees *forest = m_Classifier.get();
#pragma omp parallel for schedule(static)
  for (int i = 0; i < rows; ++i)
  {
    const cv::Mat sample = samples.row(i);
    const int label = static_cast<int>(forest->predict(sample, cv::noArray(), 0));
    if (label == 1)
    {
#pragma omp critical
      // The vector is shared and may reallocate, so only one thread at a time may append. The
      // order of the positives depends on how the threads run.
      positives.push_back(m_Index[i]);
    }
    cv::Mat votes;
    forest->getVotes(sample, votes, 0);
    // Row 0 names the classes, row 1 counts the trees that voted for each.
    int a = 0;
    int b = 0;
    for (int c = 0; c < votes.cols; ++c)
    {
      // Classes are found by their label and not by their column; a class without a column keeps 0
      // votes.
      if (votes.at<int>(0, c) == 0)
        a = votes.at<int>(1, c);
      else if (votes.at<int>(0, c) == 1)
        b = votes.at<int>(1, c);
    }
    entropies[i] = streamline_classifier::VoteEntropy(a, b);
  }
  // Entry i belongs to fiber m_Index[i], so this list and m_Index must come from the same cycle
  // when GetDistanceData reads them.
  m_Entropy = entropies;

  VORN_INFO << "Done";
  VORN_INFO << "--------------";
  VORN_INFO << "Number of fibers in prediction: " << positives.size();
  VORN_INFO << "Entropy vector size:" << entropies.size();
  VORN_INFO << "--------------";

  std::vector<unsigned int> uncertain;
  // Sort returns positions in the entropy list, most uncertain first, which m_Index turns into
  // test fiber indices.
  for (unsigned int r : Sort(entropies, streamline_classifier::UncertainCount(entropies), 0))
    uncertain.push_back(m_Index[r]);
  return {positives, uncertain};
}

// Returns the positions of the largest values in falling order. `skip` counts within `count`: 5
// and 2 give the third to the fifth largest, so at most three positions. For the values 0.2, 0.9,
// 0.9 a count of 2 gives positions 2 and 1.
std::vector<unsigned int> vorn::StreamlineFeatureExtractor::Sort(std::vector<float> values, int count, int skip)
{
  std::vector<unsigned int> positions;
  if (count <= 0)
    return positions;
  // Max-heap by value; equal values give the larger position first.
  std::priority_queue<std::pair<float, unsigned int>> heap;
  for (unsigned int p = 0; p < values.size(); ++p)
    heap.push({values[p], p});
  for (int i = 0; i < count && !heap.empty(); ++i)
  {
    if (i >= skip)
      positions.push_back(heap.top().second);
    heap.pop();
  }
  return positions;
}

// Orders up to 250 of the fibers with an entropy of at least `threshold` so that the early ones
// differ strongly from each other. The threshold is only read. The result is a single list of test
// fiber indices inside the outer vector.
std::vector<std::vector<unsigned int>> vorn::StreamlineFeatureExtractor::GetDistanceData(float &threshold)
{
  const auto c = std::count_if(m_Entropy.begin(), m_Entropy.end(), [&](float e) { return e >= threshold; });
  // The cap limits the n x n distance table to 62500 entries and the nested search below, whose
  // cost grows with the cube of n.
  const int n = static_cast<int>(std::min<long>(c, 250));
  if (n == 0)
    throw std::out_of_range("No fiber is at least as uncertain as the threshold.");

  // The n largest entropies all reach the threshold, because n is no larger than the number that
  // do.
  const std::vector<unsigned int> ranked = Sort(m_Entropy, n, 0);
  std::vector<unsigned int> candidates(n);
  for (int i = 0; i < n; ++i)
    candidates[i] = m_Index.at(ranked[i]);

  const std::size_t width = m_DistancesTest.front().size();
  vnl_matrix<float> distance(n, n, 0.0f);
  for (int i = 0; i < n; ++i)
  {
    const vnl_matrix<float> &a = m_DistancesTest.at(candidates[i]);
    for (int j = i + 1; j < n; ++j)
    {
      const vnl_matrix<float> &b = m_DistancesTest.at(candidates[j]);
      float sum = 0;
      for (std::size_t k = 0; k < width; ++k)
        sum += std::abs(a.data_block()[k] - b.data_block()[k]);
      // The distance is the mean absolute difference over all features. It is symmetric, so each
      // pair is computed once, and the diagonal stays 0.
      distance(i, j) = distance(j, i) = width > 0 ? sum / width : 0.0f;
    }
  }

  // Farthest first: each step takes the candidate farthest from all chosen.
  std::vector<int> chosen = {0};
  // The start is the most uncertain candidate, as the candidates come sorted by entropy.
  std::vector<unsigned int> output = {candidates[0]};
  for (int step = 1; step < n; ++step)
  {
    int best = 0;
    float bestDistance = -1;
    for (int cand = 0; cand < n; ++cand)
    {
      // A candidate is rated by its closest chosen one. With distances 1 between candidates 0 and
      // 1, 5 between 0 and 2, and 4 between 1 and 2, the order is 0, then 2 at distance 5, then 1
      // at distance 1.
      float nearest = std::numeric_limits<float>::max();
      for (int s : chosen)
        nearest = std::min(nearest, distance(cand, s));
      // The strict comparison lets the earlier candidate win a tie.
      if (nearest > bestDistance)
      {
        bestDistance = nearest;
        best = cand;
      }
    }
    chosen.push_back(best);
    output.push_back(candidates[best]);
  }
  return {output};
}
