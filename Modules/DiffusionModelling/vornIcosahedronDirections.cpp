#include "vornIcosahedronDirections.h"

#include "vornException.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

namespace
{
  // The twelve corners, oriented as the toolkit's ODF files have always been.
  // Each is also a direction of the set, so they stay exactly as stored here.
  const double Vertices[12][3] = {
    {0.9756767550, -0.1778161376, -0.1282040992},  {0.6231965669, 0.4366423972, 0.6488215902},
    {0.5505632701, 0.7580253719, -0.3496821716},   {0.4375940377, -0.5980610515, 0.6714420578},
    {-0.3200730132, 0.0780540032, 0.9441720388},   {0.3200724178, -0.0780541019, -0.9441722325},
    {0.2502538949, -0.9161616154, -0.3130828686},  {-0.4375932291, 0.5980613132, -0.6714423516},
    {-0.6231952788, -0.4366431954, -0.6488222903}, {-0.2502532652, 0.9161619708, 0.3130823318},
    {-0.9756765815, 0.1778171060, 0.1282040764},   {-0.5505634949, -0.7580246815, 0.3496833144}};

  // Faces as ordered corner triples (a, b, c); their order fixes the order of the set.
  const int Faces[20][3] = {{0, 1, 2},  {3, 4, 1},  {5, 0, 2},  {6, 3, 0},   {7, 5, 2},  {8, 6, 5},  {9, 7, 2},
                            {10, 8, 7}, {1, 9, 2},  {4, 10, 9}, {1, 0, 3},   {4, 3, 11}, {0, 5, 6},  {3, 6, 11},
                            {5, 7, 8},  {6, 8, 11}, {7, 9, 10}, {8, 10, 11}, {9, 1, 4},  {10, 4, 11}};

  // A grid point is known by its non-zero corner weights, sorted by corner, so a
  // point on an edge or corner has one identity in every face that holds it.
  using Identity = std::vector<std::pair<int, unsigned int>>;

  Identity IdentityOf(const std::array<std::pair<int, unsigned int>, 3> &weights)
  {
    Identity id;
    for (const auto &w : weights)
      if (w.second != 0)
        id.push_back(w);
    std::sort(id.begin(), id.end());
    return id;
  }
} // namespace

vnl_matrix<double> vorn::IcosahedronDirections(unsigned int frequency)
{
  if (frequency == 0)
    vornThrow() << "IcosahedronDirections: the subdivision frequency must be at least 1";
  const unsigned int n = frequency;
  vnl_matrix<double> directions(3, 10 * n * n + 2);
  std::set<Identity> seen;
  unsigned int count = 0;
  for (const auto &face : Faces)
  {
    const int a = face[0], b = face[1], c = face[2];
    for (unsigned int r = 0; r <= n; ++r)
      for (unsigned int s = 0; s <= n - r; ++s)
      {
        const unsigned int q = n - r - s;
        if (!seen.insert(IdentityOf({{{a, q}, {b, s}, {c, r}}})).second)
          continue;
        double p[3];
        for (int k = 0; k < 3; ++k)
          p[k] = q * Vertices[a][k] + s * Vertices[b][k] + r * Vertices[c][k];
        const double length = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        for (int k = 0; k < 3; ++k)
          directions(k, count) = p[k] / length;
        ++count;
      }
  }
  return directions;
}
