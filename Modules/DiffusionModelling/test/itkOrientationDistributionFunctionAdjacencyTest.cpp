/*
 * Compares the neighbour lists of GetAdjacentDirections with a brute-force scan of the mesh
 * triangles, and checks their range errors, first-use construction and geometry for 252 and 20242
 * directions. The mesh and the neighbour table are static members of the class template, one set
 * per direction count, so tests running in one process share them. Only the concurrency test cares
 * whether an earlier test has already built the table.
 */
#include "itkOrientationDistributionFunction.h"

#include <vtkCellArray.h>
#include <vtkPolyData.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <future>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace
{
  template <unsigned int N>
  using Odf = itk::OrientationDistributionFunction<float, N>;

  /** Neighbours of direction i the slow way: look for i in every triangle. */
  template <unsigned int N>
  std::vector<int> ScanTriangles(int i)
  {
    // GetPolys is read through the static mesh pointer below, so the mesh has to be built first.
    Odf<N>::ComputeBaseMesh();
    // An edge belongs to two triangles, so a neighbour turns up more than once. The set drops the
    // repeats and yields ascending order, which the comparison with the table needs.
    std::set<int> found;
    vtkCellArray *cells = Odf<N>::m_BaseMesh->GetPolys();
    vtkIdType count;
    const vtkIdType *ids;
    for (cells->InitTraversal(); cells->GetNextCell(count, ids);)
    {
      const int a = static_cast<int>(ids[0]), b = static_cast<int>(ids[1]), c = static_cast<int>(ids[2]);
      if (i == a)
        found.insert({b, c});
      else if (i == b)
        found.insert({a, c});
      else if (i == c)
        found.insert({a, b});
    }
    return {found.begin(), found.end()};
  }

  template <unsigned int N>
  double AngleDeg(int i, int j)
  {
    const auto &d = *Odf<N>::m_Directions;
    const double dot = d(0, i) * d(0, j) + d(1, i) * d(1, j) + d(2, i) * d(2, j);
    // Rounding can push the dot product of nearly equal unit vectors just past 1, where acos
    // returns NaN; the clamp prevents that. The factor is 180 / pi.
    return std::acos(std::min(1.0, std::max(-1.0, dot))) * 57.29577951308232;
  }
} // namespace

TEST(OrientationDistributionFunctionAdjacency, TableEqualsAScanOfTheTriangles)
{
  for (int i = 0; i < 252; ++i)
  {
    const std::vector<int> neighbours = Odf<252>::GetAdjacentDirections(i);
    ASSERT_EQ(neighbours, ScanTriangles<252>(i)) << "direction " << i;
    // The subdivided icosahedron: 5 neighbours at the 12 corners, 6 elsewhere.
    EXPECT_TRUE(neighbours.size() == 5 || neighbours.size() == 6) << "direction " << i;
  }
  ASSERT_NE(Odf<252>::m_AdjacentDirectionIdxs, nullptr);
  EXPECT_EQ(Odf<252>::m_AdjacentDirectionIdxs->size(), 252u);
}

TEST(OrientationDistributionFunctionAdjacency, IndexOutsideTheDirectionsThrows)
{
  EXPECT_THROW(Odf<252>::GetAdjacentDirections(-1), std::out_of_range);
  EXPECT_THROW(Odf<252>::GetAdjacentDirections(252), std::out_of_range);
  EXPECT_THROW(Odf<20242>::GetAdjacentDirections(20242), std::out_of_range);
  EXPECT_NO_THROW(Odf<252>::GetAdjacentDirections(251));
}

TEST(OrientationDistributionFunctionAdjacency, ConcurrentFirstCallsBuildOneTable)
{
  // CTest runs each case in a process of its own, so these are the first calls.
  const bool fresh = Odf<252>::m_AdjacentDirectionIdxs == nullptr;
  std::promise<void> go;
  // Every task waits on this shared future, so the threads are released together by set_value and
  // their first calls can overlap.
  std::shared_future<void> start = go.get_future().share();
  struct Seen
  {
    std::vector<int> neighbours;
    const void *table = nullptr;
  };
  std::vector<std::future<Seen>> results;
  for (int t = 0; t < 8; ++t)
    results.push_back(std::async(std::launch::async, [start, t] {
      start.wait();
      Seen seen;
      // 31 * t runs from 0 to 217, so each thread asks for another direction and all stay below
      // 252.
      seen.neighbours = Odf<252>::GetAdjacentDirections(31 * t);
      seen.table = Odf<252>::m_AdjacentDirectionIdxs;
      return seen;
    }));
  go.set_value();

  std::set<const void *> tables;
  for (int t = 0; t < 8; ++t)
  {
    const Seen seen = results[t].get();
    EXPECT_EQ(seen.neighbours, ScanTriangles<252>(31 * t)) << "thread " << t;
    tables.insert(seen.table);
  }
  // One distinct address means that all eight threads saw the same table.
  EXPECT_EQ(tables.size(), 1u) << (fresh ? "first calls" : "table built before the test");
  EXPECT_EQ(*tables.begin(), Odf<252>::m_AdjacentDirectionIdxs);
}

TEST(OrientationDistributionFunctionAdjacency, DenseSpiralMeshLinksNearDirectionsOnly)
{
  // The spiral's directions lie about sqrt(4 pi / 20242) rad = 1.43 degrees apart.
  const int n = 20242;
  std::size_t fewest = n, most = 0;
  double widest = 0.0;
  for (int i = 0; i < n; ++i)
  {
    const std::vector<int> neighbours = Odf<20242>::GetAdjacentDirections(i);
    fewest = std::min(fewest, neighbours.size());
    most = std::max(most, neighbours.size());
    // Ascending order comes first: adjacent_find detects repeats reliably only in a sorted list,
    // and binary_search below requires one.
    ASSERT_TRUE(std::is_sorted(neighbours.begin(), neighbours.end())) << "direction " << i;
    ASSERT_EQ(std::adjacent_find(neighbours.begin(), neighbours.end()), neighbours.end()) << "direction " << i;
    for (int j : neighbours)
    {
      ASSERT_NE(j, i);
      widest = std::max(widest, AngleDeg<20242>(i, j));
      // Adjacency must be mutual: if j is listed for i, then i is listed for j.
      const std::vector<int> back = Odf<20242>::GetAdjacentDirections(j);
      ASSERT_TRUE(std::binary_search(back.begin(), back.end(), i)) << i << " and " << j;
    }
  }
  EXPECT_GE(fewest, 3u);
  EXPECT_LE(most, 12u);
  EXPECT_LT(widest, 5.0);
}
