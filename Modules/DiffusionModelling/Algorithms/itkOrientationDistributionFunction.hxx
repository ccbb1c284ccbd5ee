#ifndef itkOrientationDistributionFunction_hxx
#define itkOrientationDistributionFunction_hxx

#include "itkOrientationDistributionFunction.h"
#include "itkPointShell.h"
#include "vornDiffusionModellingVtk.h"
#include "vornSpiralDirections.h"

#include <itkDiffusionTensor3D.h>
#include <itkMacro.h>
#include <vnl/vnl_matrix_fixed.h>
#include <vnl/vnl_vector_fixed.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace itk
{
  template <typename T, unsigned int N>
  const typename OrientationDistributionFunction<T, N>::DirectionsType *OrientationDistributionFunction<T, N>::m_Directions =
    nullptr;
  template <typename T, unsigned int N>
  vtkPolyData *OrientationDistributionFunction<T, N>::m_BaseMesh = nullptr;
  template <typename T, unsigned int N>
  std::mutex OrientationDistributionFunction<T, N>::m_MutexBaseMesh;
  template <typename T, unsigned int N>
  const std::vector<std::vector<int>> *OrientationDistributionFunction<T, N>::m_AdjacentDirectionIdxs = nullptr;
  template <typename T, unsigned int N>
  std::mutex OrientationDistributionFunction<T, N>::m_MutexAdjacentDirections;
  template <typename T, unsigned int N>
  typename OrientationDistributionFunction<T, N>::AngularRangeCacheType
    *OrientationDistributionFunction<T, N>::m_AngularRangeIdxs = nullptr;
  template <typename T, unsigned int N>
  std::mutex OrientationDistributionFunction<T, N>::m_MutexAngularRange;

  template <typename T, unsigned int N>
  OrientationDistributionFunction<T, N>::OrientationDistributionFunction()
  {
    this->Fill(T(0));
    m_EigenValues.Fill(T(0));
    m_EigenVectors.Fill(T(0));
  }

  template <typename T, unsigned int N>
  OrientationDistributionFunction<T, N>::OrientationDistributionFunction(const Superclass &values) : Superclass(values)
  {
    m_EigenValues.Fill(T(0));
    m_EigenVectors.Fill(T(0));
  }

  template <typename T, unsigned int N>
  auto OrientationDistributionFunction<T, N>::InitializeDirections() -> const DirectionsType *
  {
    // A function-local static makes the first caller set the table, also when
    // two threads arrive at once; the table is never changed or freed.
    static const DirectionsType *const directions = m_Directions =
      PointShell<N, DirectionsType>::DistributePointShell();
    return directions;
  }

  template <typename T, unsigned int N>
  void OrientationDistributionFunction<T, N>::ComputeBaseMesh()
  {
    std::lock_guard<std::mutex> lock(m_MutexBaseMesh);
    if (m_BaseMesh != nullptr)
      return;
    // The triangulation is VTK's: the companion is loaded now.
    m_BaseMesh = vorn::DiffusionModellingVtk::Get().sphereMesh(InitializeDirections()->data_block(), N);
  }

  template <typename T, unsigned int N>
  std::vector<int> OrientationDistributionFunction<T, N>::GetAdjacentDirections(int index)
  {
    // The mesh has a lock of its own, released before ours is taken.
    ComputeBaseMesh();
    const std::vector<std::vector<int>> *table;
    {
      std::lock_guard<std::mutex> lock(m_MutexAdjacentDirections);
      if (m_AdjacentDirectionIdxs == nullptr)
      {
        // One pass over the triangles: each corner gets its two partners.
        // Looking up every direction in every triangle instead costs about
        // N * 2N steps, some 10^9 for the dense sampling.
        auto *built = new std::vector<std::vector<int>>(N);
        const std::vector<int> corners = vorn::DiffusionModellingVtk::Get().meshTriangles(m_BaseMesh);
        for (std::size_t t = 0; t + 2 < corners.size(); t += 3)
          for (std::size_t k = 0; k < 3; ++k)
            for (std::size_t other = 1; other < 3; ++other)
              (*built)[static_cast<std::size_t>(corners[t + k])].push_back(corners[t + (k + other) % 3]);
        for (std::vector<int> &neighbours : *built)
        {
          std::sort(neighbours.begin(), neighbours.end());
          neighbours.erase(std::unique(neighbours.begin(), neighbours.end()), neighbours.end());
        }
        m_AdjacentDirectionIdxs = built;
      }
      table = m_AdjacentDirectionIdxs;
    }
    // The table never changes once built, so it is read without the lock.
    if (index < 0 || static_cast<std::size_t>(index) >= table->size())
      throw std::out_of_range("GetAdjacentDirections: direction " + std::to_string(index) + " is not one of the " +
                              std::to_string(N) + " directions");
    return (*table)[static_cast<std::size_t>(index)];
  }

  template <typename T, unsigned int N>
  const std::vector<std::vector<int>> &OrientationDistributionFunction<T, N>::NeighbourLists(double minAngle,
                                                                                            double maxAngle) const
  {
    // One set of lists per angle window: callers with other windows (glyph
    // scaling, the GFA filter) must not see each other's lists. Entries are
    // never removed, so the reference stays valid after the lock is released.
    std::lock_guard<std::mutex> lock(m_MutexAngularRange);
    if (m_AngularRangeIdxs == nullptr)
      m_AngularRangeIdxs = new AngularRangeCacheType;
    auto found = m_AngularRangeIdxs->find({minAngle, maxAngle});
    if (found != m_AngularRangeIdxs->end())
      return found->second;

    const DirectionsType &dirs = *InitializeDirections();
    std::vector<std::vector<int>> lists(N);
    for (unsigned int i = 0; i < N; ++i)
      for (unsigned int j = 0; j < N; ++j)
      {
        // A direction's angle to itself is 0, not the few 1e-7 degrees that
        // rounding of its unit length gives; else it would count as its own
        // neighbour and every curvature around a minimum would be 0.
        const double dot = dirs(0, i) * dirs(0, j) + dirs(1, i) * dirs(1, j) + dirs(2, i) * dirs(2, j);
        const double angle = i == j ? 0.0 : std::acos(dot) * 57.29577951308232;
        if (maxAngle > angle && angle > minAngle)
          lists[i].push_back(static_cast<int>(j));
      }
    return m_AngularRangeIdxs->emplace(std::make_pair(minAngle, maxAngle), std::move(lists)).first->second;
  }

  template <typename T, unsigned int N>
  T OrientationDistributionFunction<T, N>::GetPrincipleCurvature(double minAngle, double maxAngle, int mode) const
  {
    const std::vector<std::vector<int>> &lists = NeighbourLists(minAngle, maxAngle);

    int extreme = -1;
    T c;
    if (mode == 0)
    {
      // >= so that the last index of the maximum wins.
      c = -std::numeric_limits<T>::max();
      for (unsigned int i = 0; i < N; ++i)
        if ((*this)[i] >= c)
        {
          c = (*this)[i];
          extreme = static_cast<int>(i);
        }
    }
    else
    {
      c = std::numeric_limits<T>::max();
      for (unsigned int i = 0; i < N; ++i)
        if ((*this)[i] < c)
        {
          c = (*this)[i];
          extreme = static_cast<int>(i);
        }
    }
    if (extreme < 0)
    {
      RangeError e(__FILE__, __LINE__);
      e.SetDescription("GetPrincipleCurvature: the ODF has no extreme value (all values are NaN)");
      throw e;
    }

    const std::vector<int> &neighbours = lists[extreme];
    if (neighbours.empty())
      return T(0);
    T b = (*this)[neighbours.front()];
    for (int j : neighbours)
      if ((*this)[j] < b)
        b = (*this)[j];
    return c > b ? c / b - T(1) : b / c - T(1);
  }

  template <typename T, unsigned int N>
  void OrientationDistributionFunction<T, N>::InitFromEllipsoid(TensorType tensor)
  {
    m_EigenAnalysisDone = false;
    bool zero = true;
    for (unsigned int k = 0; k < 6; ++k)
      zero = zero && tensor[k] == T(0);
    if (zero)
    {
      this->Fill(T(0));
      return;
    }

    tensor.ComputeEigenAnalysis(m_EigenValues, m_EigenVectors);
    m_EigenAnalysisDone = true;
    if (m_EigenValues[0] <= T(0) || m_EigenValues[1] <= T(0) || m_EigenValues[2] <= T(0))
    {
      this->Fill(T(0));
      return;
    }

    // Divide by a power of two near the eigenvalues' geometric mean so the
    // squares below stay in range whatever the tensor's units.
    int minExponent = std::ilogb(m_EigenValues[0]), maxExponent = minExponent;
    for (unsigned int k = 1; k < 3; ++k)
    {
      const int e = std::ilogb(m_EigenValues[k]);
      minExponent = std::min(minExponent, e);
      maxExponent = std::max(maxExponent, e);
    }
    const float exponentSum = static_cast<float>(minExponent) + static_cast<float>(maxExponent);
    const double scale = std::ldexp(1.0, static_cast<int>(std::floor(exponentSum * 0.5f)));
    double lambda[3];
    for (unsigned int k = 0; k < 3; ++k)
      lambda[k] = m_EigenValues[k] / scale;

    // Columns of M are the eigenvectors; its inverse by cofactors (zero when singular).
    vnl_matrix_fixed<double, 3, 3> m;
    for (unsigned int i = 0; i < 3; ++i)
      for (unsigned int k = 0; k < 3; ++k)
        m(i, k) = m_EigenVectors(k, i);
    vnl_matrix_fixed<double, 3, 3> inverse(0.0);
    const double det = m(0, 0) * (m(1, 1) * m(2, 2) - m(1, 2) * m(2, 1)) -
                       m(0, 1) * (m(1, 0) * m(2, 2) - m(1, 2) * m(2, 0)) +
                       m(0, 2) * (m(1, 0) * m(2, 1) - m(1, 1) * m(2, 0));
    if (det != 0.0)
      for (unsigned int i = 0; i < 3; ++i)
        for (unsigned int j = 0; j < 3; ++j)
        {
          // inverse(i, j) = cofactor(j, i) / det
          const unsigned int r0 = (j + 1) % 3, r1 = (j + 2) % 3, c0 = (i + 1) % 3, c1 = (i + 2) % 3;
          inverse(i, j) = (m(r0, c0) * m(r1, c1) - m(r0, c1) * m(r1, c0)) / det;
        }

    const DirectionsType &dirs = *InitializeDirections();
    for (unsigned int d = 0; d < N; ++d)
    {
      const vnl_vector_fixed<double, 3> u(dirs(0, d), dirs(1, d), dirs(2, d));
      vnl_vector_fixed<double, 3> w = inverse * u;
      const double length = w.magnitude();
      if (length > 0.0)
        w /= length;
      double k = 0.0;
      for (unsigned int i = 0; i < 3; ++i)
        k += (w[i] / lambda[i]) * (w[i] / lambda[i]);
      const T r = static_cast<T>(scale / std::sqrt(k));
      (*this)[d] = (r < T(0) || r > T(1) || std::isnan(r)) ? T(0) : r;
    }
  }
} // namespace itk

#endif
