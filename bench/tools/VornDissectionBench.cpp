// Benchmark tool of bench/dissection_classifier_bench.sh: the streamline
// classifier's learning cycle on a synthetic whole-brain-sized tractogram.
//
//   VornDissectionBench cycle <threads>   times every step of one cycle with
//       1 thread and with <threads>, checks the features against a serial
//       brute-force loop, prints precision and recall of the prediction
//   VornDissectionBench mdf <folder>      writes 10,000 fibers, the merged
//       prototype list and our MDF columns (1 thread, timed) as raw float32
//       for the comparison with DIPY
//   VornDissectionBench prototypes <folder>   the dissection view's prototype
//       step for k = 200: the MDF table of the first 3179 fibers, timed with
//       1 thread and with all cores, the farthest-first selection, and the
//       fibers and table as raw float32 for the comparison with DIPY
//
// The tractogram: 100,000 fibers of 40 points in five synthetic bundles
// (arcs of different centres, radii and planes; each fiber offset and
// jittered, half of them stored end first), fixed seed. Bundle 0 is the
// target; 75 prototypes from all bundles, 50 positive and 50 negative examples.
#include "vornDissectionSampling.h"
#include "vornStreamlineFeatureExtractor.h"

#include <opencv2/core/utility.hpp>

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <omp.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace
{
  // Synthesize divides by PointsPerFiber - 1, so this must be at least 2. The value is also
  // written to counts.txt, where a reader of the raw files finds the fiber length.
  constexpr int PointsPerFiber = 40;
  using Fiber = std::vector<std::array<float, 3>>;

  // The two vectors are parallel: bundle[i] is the ground-truth label, 0 to 4, of fibers[i].
  // Choose hands out pointers into fibers, so a Tractogram must stay alive and must not grow while
  // its Sets are in use.
  struct Tractogram
  {
    std::vector<Fiber> fibers;
    std::vector<int> bundle;
  };

  // Labels go round by i % 5, so any leading run of fibers is balanced: the first 10,000 hold
  // 2,000 of each bundle. One generator supplies every random number in sequence, so adding,
  // removing or reordering a draw changes all the fibers that follow, and with them the
  // benchmark's data.
  Tractogram Synthesize(std::size_t count, unsigned int seed)
  {
    std::mt19937 rng(seed);
    std::normal_distribution<float> jitter(0.0f, 0.3f);
    std::uniform_real_distribution<float> offset(-3.0f, 3.0f);
    std::bernoulli_distribution flip(0.5);
    struct Arc
    {
      float cx, cy, cz, radius, start, sweep;
      int plane; // 0: xy, 1: xz, 2: yz
    };
    const Arc arcs[] = {{0, 0, 0, 25, 0.2f, 2.0f, 0}, {5, -5, 10, 20, 1.0f, 2.5f, 1}, {-10, 5, -5, 30, 0.0f, 1.5f, 2},
                        {8, 8, 0, 15, 2.0f, 2.2f, 0}, {-5, -10, 5, 22, 3.0f, 1.8f, 1}};
    Tractogram t;
    t.fibers.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
    {
      const int b = static_cast<int>(i % 5);
      const Arc &arc = arcs[b];
      // These three offsets are drawn once per fiber and shift it as a whole, dr by changing its
      // radius; jitter is drawn anew for each coordinate of each point.
      const float du = offset(rng), dv = offset(rng), dr = offset(rng);
      Fiber fiber(PointsPerFiber);
      for (int j = 0; j < PointsPerFiber; ++j)
      {
        // Dividing by PointsPerFiber - 1 puts the last point exactly at the end of the sweep: for
        // bundle 0 the angle runs from 0.2 at j = 0 to 2.2 at j = 39.
        const float a = arc.start + arc.sweep * j / (PointsPerFiber - 1);
        const float r = arc.radius + dr;
        const float u = r * std::cos(a) + du + jitter(rng);
        const float v = r * std::sin(a) + dv + jitter(rng);
        // The offset out of the plane reuses du at half size, so it stays within 1.5 of the plane
        // before jitter and needs no further draw.
        const float w = du * 0.5f + jitter(rng);
        std::array<float, 3> p = arc.plane == 0 ? std::array<float, 3>{u, v, w}
                                 : arc.plane == 1 ? std::array<float, 3>{u, w, v}
                                                  : std::array<float, 3>{w, u, v};
        fiber[j] = {p[0] + arc.cx, p[1] + arc.cy, p[2] + arc.cz};
      }
      // Reversal changes only the storage order, not the curve. It makes the features prove that
      // they compare fibers in both directions.
      if (flip(rng))
        std::reverse(fiber.begin(), fiber.end());
      t.fibers.push_back(std::move(fiber));
      t.bundle.push_back(b);
    }
    return t;
  }

  // Cell f of the result is fibers[f], and no points are shared between cells. Index-based
  // results, such as the prediction, depend on this order to find their way back to the labels.
  vorn::FiberBundle::Pointer ToBundle(const std::vector<const Fiber *> &fibers)
  {
    auto points = vtkSmartPointer<vtkPoints>::New();
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    for (const Fiber *fiber : fibers)
    {
      // The cell is opened with its point count, so exactly that many InsertCellPoint calls must
      // follow before the next cell.
      lines->InsertNextCell(static_cast<int>(fiber->size()));
      for (const auto &p : *fiber)
        lines->InsertCellPoint(points->InsertNextPoint(p[0], p[1], p[2]));
    }
    auto polyData = vtkSmartPointer<vtkPolyData>::New();
    polyData->SetPoints(points);
    polyData->SetLines(lines);
    return vorn::FiberBundle::New(polyData.Get());
  }

  // Non-owning pointers into the fibers of one Tractogram. The test list holds every fiber in
  // order, so an index into it is also an index into Tractogram::bundle.
  struct Sets
  {
    std::vector<const Fiber *> prototypes, positives, negatives, test;
  };

  // Draws with replacement from a generator of its own, so the choice is repeatable, a fiber may
  // occur more than once, and the training fibers are also part of the test list. The tractogram
  // needs fibers both inside and outside bundle 0, or the second loop would not end.
  Sets Choose(const Tractogram &t)
  {
    std::mt19937 rng(11);
    std::uniform_int_distribution<std::size_t> any(0, t.fibers.size() - 1);
    Sets s;
    while (s.prototypes.size() < 75)
      s.prototypes.push_back(&t.fibers[any(rng)]);
    while (s.positives.size() < 50 || s.negatives.size() < 50)
    {
      const std::size_t i = any(rng);
      auto &list = t.bundle[i] == 0 ? s.positives : s.negatives;
      // About one draw in five hits bundle 0, so the negatives fill up first. Surplus negatives
      // are dropped here while the loop goes on looking for positives.
      if (list.size() < 50)
        list.push_back(&t.fibers[i]);
    }
    for (const Fiber &fiber : t.fibers)
      s.test.push_back(&fiber);
    return s;
  }

  double Seconds(std::chrono::steady_clock::time_point since)
  {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
  }

  /** Features written independently of the library: plain loops in double. */
  std::vector<float> BruteForce(const std::vector<const Fiber *> &fibers, const std::vector<const Fiber *> &prototypes)
  {
    // Each fiber gets a row of 2p values: columns 0 to p - 1 hold the mean point distance to each
    // prototype, columns p to 2p - 1 the mean distance of the end points. With the 175 merged
    // prototypes a row is 350 wide. Both fibers of a pair must have the same number of points, as
    // n comes from the first one alone.
    const std::size_t p = prototypes.size();
    std::vector<float> features(fibers.size() * 2 * p);
    for (std::size_t f = 0; f < fibers.size(); ++f)
      for (std::size_t k = 0; k < p; ++k)
      {
        const Fiber &a = *fibers[f];
        const Fiber &b = *prototypes[k];
        const int n = static_cast<int>(a.size());
        double direct = 0, flipped = 0, d[2] = {0, 0}, e[2] = {0, 0};
        for (int j = 0; j < n; ++j)
        {
          double dd = 0, ee = 0;
          for (int c = 0; c < 3; ++c)
          {
            // The coordinates are subtracted in float and only the difference is widened; the
            // squares and their sum are then in double.
            dd += double(a[j][c] - b[j][c]) * double(a[j][c] - b[j][c]);
            ee += double(a[j][c] - b[n - 1 - j][c]) * double(a[j][c] - b[n - 1 - j][c]);
          }
          // Each distance is rounded to float before it is added, while the running sums stay in
          // double.
          const double dj = float(std::sqrt(dd)), ej = float(std::sqrt(ee));
          direct += dj;
          flipped += ej;
          if (j == 0)
          {
            d[0] = dj;
            e[0] = ej;
          }
          if (j == n - 1)
          {
            d[1] = dj;
            e[1] = ej;
          }
        }
        // The smaller of the two pairings makes the value independent of storage direction. A
        // fiber that equals the prototype stored end first has flipped = 0 and gets 0, however
        // large direct is; one shifted by 3 in the same order has direct = 120 over 40 points, a
        // mean of 3.
        features[f * 2 * p + k] = float(std::min(direct / n, flipped / n));
        // The pairing is chosen again for the end points alone, so this minimum may come from the
        // other direction than the one above.
        features[f * 2 * p + p + k] = float(std::min((d[0] + d[1]) / 2, (e[0] + e[1]) / 2));
      }
    return features;
  }

  // Seconds per step. Cycle prints the fields through pointers to members, and a new step must be
  // added to Total as well as to the printed rows.
  struct CycleTimes
  {
    double matrices = 0, merge = 0, trainFeatures = 0, testFeatures = 0, index = 0, train = 0, predict = 0;
    double Total() const { return matrices + merge + trainFeatures + testFeatures + index + train + predict; }
  };

  /** The steps of GenerateData, each timed. */
  CycleTimes RunCycle(vorn::StreamlineFeatureExtractor &x, const Sets &s)
  {
    // The bundles are built and set before the clock first starts, so converting the synthetic
    // fibers to VTK is not part of any measured step.
    CycleTimes t;
    x.SetTractogramPrototypes(ToBundle(s.prototypes));
    x.SetTractogramPlus(ToBundle(s.positives));
    x.SetTractogramMinus(ToBundle(s.negatives));
    x.SetTractogramTest(ToBundle(s.test));
    int cycle = 0;
    x.SetActiveCycle(cycle);
    // OpenCV's default generator belongs to the calling thread and keeps its state between runs.
    // Resetting it gives each run the same starting point, so that draws from it do not make the
    // predictions of the two runs differ.
    cv::theRNG().state = 4242;

    auto start = std::chrono::steady_clock::now();
    auto prototypes = x.TractToMatrixFibers(x.m_TractogramPrototypes);
    auto negatives = x.TractToMatrixFibers(x.m_TractogramMinus);
    auto positives = x.TractToMatrixFibers(x.m_TractogramPlus);
    auto test = x.TractToMatrixFibers(x.m_TractogramTest);
    t.matrices = Seconds(start);
    start = std::chrono::steady_clock::now();
    // The merged list supplies the columns of all three feature tables below, so it must exist
    // before any of them, and training and test features must use the same one.
    auto merged = x.MergeTractogram(prototypes, positives, negatives);
    t.merge = Seconds(start);
    start = std::chrono::steady_clock::now();
    x.m_DistancesMinus = x.CalculateDmdf(negatives, merged);
    x.m_DistancesPlus = x.CalculateDmdf(positives, merged);
    t.trainFeatures = Seconds(start);
    start = std::chrono::steady_clock::now();
    x.m_DistancesTest = x.CalculateDmdf(test, merged);
    t.testFeatures = Seconds(start);
    start = std::chrono::steady_clock::now();
    // The entries are fiber indices into the test list; Cycle uses them directly to look up the
    // true bundle.
    x.m_Index = x.GetIndex(x.m_DistancesTest);
    t.index = Seconds(start);
    start = std::chrono::steady_clock::now();
    // Training and prediction take no arguments and work on what the earlier steps stored in x, so
    // the distance tables and the index have to be assigned first.
    x.TrainModel();
    t.train = Seconds(start);
    start = std::chrono::steady_clock::now();
    x.m_Prediction = x.Predict();
    t.predict = Seconds(start);
    return t;
  }

  // Returns 0 when the accuracy, speed and classification checks all hold and 1 otherwise, which
  // main passes on as the exit code.
  int Cycle(int threads)
  {
    const Tractogram t = Synthesize(100000, 2024);
    const Sets s = Choose(t);
    const std::size_t mergedCount = s.prototypes.size() + s.positives.size() + s.negatives.size();
    // Converted to double before multiplying; here 100,000 fibers times 175 prototypes give 17.5
    // million pairs, so 1 s of feature time would print as about 57 ns per pair.
    const double pairs = double(s.test.size()) * mergedCount;

    CycleTimes times[2];
    std::set<unsigned int> positives[2];
    // Declared outside the loop because its m_Index is still needed for the recall after both
    // runs; the second extractor may go at the end of its iteration.
    vorn::StreamlineFeatureExtractor one;
    const int counts[2] = {1, threads};
    for (int r = 0; r < 2; ++r)
    {
      omp_set_num_threads(counts[r]);
      vorn::StreamlineFeatureExtractor local;
      vorn::StreamlineFeatureExtractor &x = r == 0 ? one : local;
      times[r] = RunCycle(x, s);
      // As sets, the predictions of the two runs compare equal whatever order the indices were
      // stored in.
      positives[r] = std::set<unsigned int>(x.m_Prediction[0].begin(), x.m_Prediction[0].end());
    }

    std::printf("%-28s %12s %12s %9s\n", "step", "1 thread (s)", "all (s)", "speed-up");
    auto row = [&](const char *name, double CycleTimes::*field)
    { std::printf("%-28s %12.3f %12.3f %9.2f\n", name, times[0].*field, times[1].*field, times[0].*field / times[1].*field); };
    row("fiber matrices", &CycleTimes::matrices);
    row("merged prototype list", &CycleTimes::merge);
    row("training features", &CycleTimes::trainFeatures);
    row("test features", &CycleTimes::testFeatures);
    row("pre-filter", &CycleTimes::index);
    row("training", &CycleTimes::train);
    row("prediction", &CycleTimes::predict);
    std::printf("%-28s %12.3f %12.3f %9.2f\n", "cycle", times[0].Total(), times[1].Total(),
                times[0].Total() / times[1].Total());
    std::printf("features: %.2f ns per fiber-prototype pair (1 thread), %.2f ns (%d threads)\n",
                1e9 * times[0].testFeatures / pairs, 1e9 * times[1].testFeatures / pairs, threads);

    // Precision and recall over the candidates of the pre-filter.
    std::size_t truePositive = 0, targetCandidates = 0;
    // The comparison adds 1 for a candidate from bundle 0 and 0 otherwise. Recall is measured
    // against these, so target fibers that the pre-filter dropped do not lower it.
    for (unsigned int i : one.m_Index)
      targetCandidates += t.bundle[i] == 0;
    for (unsigned int i : positives[0])
      truePositive += t.bundle[i] == 0;
    // With nothing predicted, or no target among the candidates, the ratio is set to 0 instead of
    // dividing by zero, and the 0.95 check below then fails.
    const double precision = positives[0].empty() ? 0 : double(truePositive) / positives[0].size();
    const double recall = targetCandidates == 0 ? 0 : double(truePositive) / targetCandidates;
    std::printf("candidates %zu, predicted positive %zu: precision %.4f, recall %.4f\n", one.m_Index.size(),
                positives[0].size(), precision, recall);
    std::printf("1 and %d threads predict the same positives: %s\n", threads, positives[0] == positives[1] ? "yes" : "NO");

    // The feature step against the brute-force loop, 1 thread, on 10,000 fibers.
    std::vector<const Fiber *> merged = s.prototypes;
    // Both calculations receive this same list, so column k means the same prototype in each: 0 to
    // 74 are the prototypes, 75 to 124 the negatives and 125 to 174 the positives.
    merged.insert(merged.end(), s.negatives.begin(), s.negatives.end());
    merged.insert(merged.end(), s.positives.begin(), s.positives.end());
    std::vector<const Fiber *> sample(s.test.begin(), s.test.begin() + 10000);
    auto start = std::chrono::steady_clock::now();
    const std::vector<float> brute = BruteForce(sample, merged);
    const double bruteSeconds = Seconds(start);
    omp_set_num_threads(1);
    vorn::StreamlineFeatureExtractor x;
    // Conversion to matrices happens before the clock restarts, so only the distance calculation
    // is compared with the plain loops.
    auto fibers = x.TractToMatrixFibers(ToBundle(sample));
    auto prototypes = x.TractToMatrixFibers(ToBundle(merged));
    start = std::chrono::steady_clock::now();
    auto ours = x.CalculateDmdf(fibers, prototypes);
    const double ourSeconds = Seconds(start);
    double maxDifference = 0;
    const std::size_t width = 2 * merged.size();
    for (std::size_t f = 0; f < ours.size(); ++f)
      for (std::size_t k = 0; k < width; ++k)
        maxDifference = std::max(maxDifference, double(std::abs(ours[f](0, k) - brute[f * width + k])));
    std::printf("features vs brute force (10,000 fibers, 1 thread): max difference %.2e, ours %.3f s, brute force "
                "%.3f s, ratio %.3f\n",
                maxDifference, ourSeconds, bruteSeconds, ourSeconds / bruteSeconds);
    // Failures are collected rather than returned at once, so one run reports every check that
    // failed.
    bool ok = true;
    if (maxDifference > 1e-5)
    {
      std::printf("CHECK FAILED: features differ from the brute force by more than 1e-5\n");
      ok = false;
    }
    if (ourSeconds > bruteSeconds)
    {
      std::printf("CHECK FAILED: the feature step is slower than the brute force\n");
      ok = false;
    }
    if (precision < 0.95 || recall < 0.95)
    {
      std::printf("CHECK FAILED: precision or recall below 0.95\n");
      ok = false;
    }
    return ok ? 0 : 1;
  }

  // The file holds bare values in the machine's byte order, with no header. A reader has to take
  // the shape from counts.txt.
  void WriteRaw(const std::string &path, const std::vector<float> &values)
  {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(values.data()), values.size() * sizeof(float));
    if (!out)
      throw std::runtime_error("cannot write " + path);
  }

  int Mdf(const std::string &folder)
  {
    const Tractogram t = Synthesize(100000, 2024);
    const Sets s = Choose(t);
    std::vector<const Fiber *> merged = s.prototypes;
    merged.insert(merged.end(), s.negatives.begin(), s.negatives.end());
    merged.insert(merged.end(), s.positives.begin(), s.positives.end());
    std::vector<const Fiber *> sample(s.test.begin(), s.test.begin() + 10000);

    omp_set_num_threads(1);
    vorn::StreamlineFeatureExtractor x;
    auto fibers = x.TractToMatrixFibers(ToBundle(sample));
    auto prototypes = x.TractToMatrixFibers(ToBundle(merged));
    const auto start = std::chrono::steady_clock::now();
    auto features = x.CalculateDmdf(fibers, prototypes);
    const double seconds = Seconds(start);

    // Writes out x, y, z point by point and fiber by fiber, so the 10,000 sampled fibers become
    // 10,000 x 40 x 3 = 1,200,000 floats.
    auto flatten = [](const std::vector<const Fiber *> &list)
    {
      std::vector<float> values;
      for (const Fiber *fiber : list)
        for (const auto &p : *fiber)
          values.insert(values.end(), p.begin(), p.end());
      return values;
    };
    std::vector<float> mdf;
    for (const auto &row : features)
      for (std::size_t k = 0; k < merged.size(); ++k)
        mdf.push_back(row(0, k));
    WriteRaw(folder + "/fibers.f32", flatten(sample));
    WriteRaw(folder + "/prototypes.f32", flatten(merged));
    WriteRaw(folder + "/mdf.f32", mdf);
    // The order is fibers, prototypes, points per fiber, seconds. The temporary stream is closed
    // at the end of the statement.
    std::ofstream(folder + "/counts.txt") << sample.size() << " " << merged.size() << " " << PointsPerFiber << " "
                                          << seconds << "\n";
    std::printf("MDF of %zu fibers x %zu prototypes, 1 thread: %.3f s\n", sample.size(), merged.size(), seconds);
    return 0;
  }
  int Prototypes(const std::string &folder)
  {
    const Tractogram t = Synthesize(100000, 2024);
    const std::size_t count = vorn::dissection::PrototypeSubsetSize(200, t.fibers.size());
    std::vector<const Fiber *> subset;
    // Taking the leading fibers keeps the subset balanced, since the bundles alternate.
    for (std::size_t i = 0; i < count; ++i)
      subset.push_back(&t.fibers[i]);
    vorn::FiberBundle::Pointer bundle = ToBundle(subset);
    std::vector<vorn::dissection::FiberPoints> fibers;
    if (!vorn::dissection::ReadFibers(bundle->GetFiberPolyData(), count, fibers))
      throw std::runtime_error("the synthetic fibers differ in point count");

    const int cores = cv::getNumberOfCPUs();
    // This mode sets OpenCV's thread count, not OpenMP's as the other modes do, to switch between
    // the serial and the parallel timing of the table.
    cv::setNumThreads(1);
    auto start = std::chrono::steady_clock::now();
    const auto table = vorn::dissection::MdfTable(fibers);
    const double one = Seconds(start);
    cv::setNumThreads(cores);
    start = std::chrono::steady_clock::now();
    const auto again = vorn::dissection::MdfTable(fibers);
    const double all = Seconds(start);
    start = std::chrono::steady_clock::now();
    const auto selected = vorn::dissection::FarthestFirst(table, 200);
    const double selection = Seconds(start);
    // Compared exactly, without a tolerance: the thread count may change the time but not one bit
    // of any entry's value.
    if (again != table)
      throw std::runtime_error("the table differs between 1 thread and all cores");

    std::vector<float> flat;
    for (const auto &fiber : fibers)
      flat.insert(flat.end(), fiber.begin(), fiber.end());
    WriteRaw(folder + "/fibers.f32", flat);
    std::vector<float> rows;
    // The table is square, so 3179 fibers give 10,106,041 floats, about 40 MB; reserving avoids
    // repeated copying while the rows are appended.
    rows.reserve(count * count);
    for (const auto &row : table)
      rows.insert(rows.end(), row.begin(), row.end());
    WriteRaw(folder + "/table.f32", rows);
    std::ofstream(folder + "/counts.txt") << count << " " << PointsPerFiber << " " << one << "\n";
    std::printf("SFF table of %zu fibers (k = 200): 1 thread %.3f s, %d cores %.3f s, speed-up %.2f; "
                "farthest-first %.3f s, %zu prototypes, %zu distinct\n",
                count, one, cores, all, one / all, selection, selected.size(),
                std::set<unsigned int>(selected.begin(), selected.end()).size());
    // Reached only if the two tables agreed and the files were written, because failures leave by
    // exception.
    return 0;
  }
} // namespace

int main(int argc, char *argv[])
{
  const std::string mode = argc > 1 ? argv[1] : "";
  try
  {
    // Text that is not a number becomes 0 in atoi and is raised to 1 thread, as are negative
    // values. A known mode with the wrong number of arguments falls through to the usage message
    // and exit code 2.
    if (mode == "cycle" && argc == 3)
      return Cycle(std::max(1, std::atoi(argv[2])));
    if (mode == "mdf" && argc == 3)
      return Mdf(argv[2]);
    if (mode == "prototypes" && argc == 3)
      return Prototypes(argv[2]);
  }
  catch (const std::exception &e)
  {
    std::cerr << "VornDissectionBench: " << e.what() << "\n";
    return 1;
  }
  std::cerr << "usage: VornDissectionBench cycle <threads> | mdf <folder> | prototypes <folder>\n";
  return 2;
}
