/*
 * Draws random fiber indices and picks well-spread prototypes from a set of fibers. Both draws
 * take their seed from NextSeed, so an installed source makes them repeatable. For prototypes the
 * data passes from ReadFibers, which flattens poly data lines into float rows, through MdfTable,
 * which compares the rows pairwise, to FarthestFirst, which needs nothing but the table. The seed
 * source is the one state kept between calls.
 */
#include "vornDissectionSampling.h"

#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>
#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>

namespace
{
  // A function-local static is built on first use, so a source can be installed even during static
  // initialisation elsewhere.
  vorn::dissection::SeedSource &Source()
  {
    static vorn::dissection::SeedSource source;
    return source;
  }
} // namespace

void vorn::dissection::SetSeedSource(SeedSource source)
{
  Source() = std::move(source);
}

unsigned int vorn::dissection::NextSeed()
{
  if (Source())
    return Source()();
  std::random_device device("default");
  return device();
}

std::vector<unsigned int> vorn::dissection::RandomDraw(std::size_t total, std::size_t count)
{
  std::vector<unsigned int> indices(total);
  std::iota(indices.begin(), indices.end(), 0u);
  // The generator multiplies its state modulo 2147483647, so a state of 0 would stay 0; the seed
  // is kept within 1 to 2147483646.
  unsigned long seed = NextSeed() % 2147483647ul;
  if (seed == 0)
    seed = 1;
  std::minstd_rand0 generator(static_cast<std::minstd_rand0::result_type>(seed));
  std::shuffle(indices.begin(), indices.end(), generator);
  indices.resize(std::min(count, total));
  return indices;
}

std::vector<unsigned int> vorn::dissection::ShuffledOrder(std::size_t total)
{
  std::vector<unsigned int> indices(total);
  std::iota(indices.begin(), indices.end(), 0u);
  std::mt19937 generator(NextSeed());
  std::shuffle(indices.begin(), indices.end(), generator);
  return indices;
}

// With n = 100 and a subset of 30, k falls from 50 to 30, giving 15 from the subset and 50 from
// the tractogram. Without a subset all 100 come from the tractogram, and a negative n counts as 0.
vorn::dissection::SampleCounts vorn::dissection::CountSample(int n, bool hasSubset, std::size_t subsetSize)
{
  SampleCounts counts;
  const std::size_t requested = n > 0 ? static_cast<std::size_t>(n) : 0;
  std::size_t divisor = 1;
  if (hasSubset)
  {
    std::size_t k = requested / 2;
    if (k > subsetSize)
    {
      k = subsetSize;
      counts.smallSubset = true;
    }
    counts.fromSubset = k >= 2 ? k / 2 : 0;
    divisor = 2;
  }
  counts.fromTractogram = requested / divisor;
  return counts;
}

std::size_t vorn::dissection::PrototypeSubsetSize(int k, std::size_t fibers)
{
  const double s = std::ceil(3.0 * k * std::log(static_cast<double>(k)));
  // For k = 10 the logarithm gives 69.08, hence 70. k = 1 gives 0 and k = 0 gives NaN; both fail
  // the comparison and end at 1.
  std::size_t size = s > 1.0 ? static_cast<std::size_t>(s) : 1;
  return std::min(size, fibers);
}

bool vorn::dissection::ReadFibers(vtkPolyData *polyData, std::size_t count, std::vector<FiberPoints> &fibers)
{
  fibers.clear();
  if (polyData == nullptr || polyData->GetLines() == nullptr)
    return count == 0;
  vtkCellArray *lines = polyData->GetLines();
  if (static_cast<std::size_t>(lines->GetNumberOfCells()) < count)
    return false;
  // Filled apart from the output, so that a mismatch found halfway leaves the caller's vector
  // empty.
  std::vector<FiberPoints> read(count);
  vtkIdType expected = -1;
  for (std::size_t i = 0; i < count; ++i)
  {
    vtkIdType n = 0;
    const vtkIdType *ids = nullptr;
    lines->GetCellAtId(static_cast<vtkIdType>(i), n, ids);
    if (expected < 0)
      expected = n;
    if (n != expected || n == 0)
      return false;
    FiberPoints &fiber = read[i];
    fiber.resize(3 * static_cast<std::size_t>(n));
    for (vtkIdType p = 0; p < n; ++p)
    {
      double point[3];
      polyData->GetPoint(ids[p], point);
      for (int c = 0; c < 3; ++c)
        fiber[3 * p + c] = static_cast<float>(point[c]);
    }
  }
  fibers = std::move(read);
  return true;
}

// Comparing against b in reverse too makes the result independent of the direction in which a
// fiber is stored. The point count must be above 0, as it divides both sums.
float vorn::dissection::MdfDistance(const float *a, const float *b, std::size_t points)
{
  float direct = 0.0f;
  float flipped = 0.0f;
  for (std::size_t p = 0; p < points; ++p)
  {
    const float *pa = a + 3 * p;
    const float *pb = b + 3 * p;
    const float *pf = b + 3 * (points - 1 - p);
    double d = 0.0;
    double f = 0.0;
    for (int c = 0; c < 3; ++c)
    {
      const double dd = pa[c] - pb[c];
      const double df = pa[c] - pf[c];
      d += dd * dd;
      f += df * df;
    }
    direct += static_cast<float>(std::sqrt(d));
    flipped += static_cast<float>(std::sqrt(f));
  }
  const auto count = static_cast<float>(points);
  return std::min(direct / count, flipped / count);
}

namespace
{
  /** Computes whole rows of the table; each call writes only its own rows. */
  class MdfRows : public cv::ParallelLoopBody
  {
  public:
    MdfRows(const std::vector<vorn::dissection::FiberPoints> &fibers,
            std::size_t points,
            std::vector<std::vector<float>> &table)
      : m_Fibers(fibers), m_Points(points), m_Table(table)
    {
    }
    void operator()(const cv::Range &range) const override
    {
      for (int i = range.start; i < range.end; ++i)
      {
        std::vector<float> &row = m_Table[i];
        const float *a = m_Fibers[i].data();
        for (std::size_t j = 0; j < m_Fibers.size(); ++j)
          row[j] = vorn::dissection::MdfDistance(a, m_Fibers[j].data(), m_Points);
      }
    }

  private:
    // Held by reference: the fibers and the table must outlive the parallel call, which returns
    // after its rows are done.
    const std::vector<vorn::dissection::FiberPoints> &m_Fibers;
    std::size_t m_Points;
    std::vector<std::vector<float>> &m_Table;
  };
} // namespace

std::vector<std::vector<float>> vorn::dissection::MdfTable(const std::vector<FiberPoints> &fibers)
{
  const std::size_t count = fibers.size();
  std::vector<std::vector<float>> table(count, std::vector<float>(count, 0.0f));
  if (count == 0)
    return table;
  // The first fiber's length stands for the whole set; a shorter one would be read past its end,
  // hence the equal counts ReadFibers enforces.
  const std::size_t points = fibers.front().size() / 3;
  cv::parallel_for_(cv::Range(0, static_cast<int>(count)), MdfRows(fibers, points, table), -1);
  return table;
}

std::vector<unsigned int> vorn::dissection::FarthestFirst(const std::vector<std::vector<float>> &table, std::size_t k)
{
  std::vector<unsigned int> selected;
  if (table.empty() || k == 0)
    return selected;
  selected.push_back(0);
  // Holds the distance from each fiber to its nearest selected one. For fibers at 0, 1 and 5 on a
  // line it starts as 0, 1, 5; position 2 is taken, it becomes 0, 1, 0, and position 1 follows.
  std::vector<float> nearest = table[0];
  while (selected.size() < k)
  {
    unsigned int best = 0;
    float bestDistance = -std::numeric_limits<float>::infinity();
    for (std::size_t c = 0; c < nearest.size(); ++c)
      if (nearest[c] > bestDistance)
      {
        bestDistance = nearest[c];
        best = static_cast<unsigned int>(c);
      }
    selected.push_back(best);
    const std::vector<float> &row = table[best];
    for (std::size_t c = 0; c < nearest.size(); ++c)
      nearest[c] = std::min(nearest[c], row[c]);
  }
  return selected;
}
