#ifndef SphereInterpolator_h
#define SphereInterpolator_h

#include <vnl/vnl_vector_fixed.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

/** Values of a 252-direction ODF in any direction: each direction falls into
 *  a cell of a cube map over the sphere, whose table entry names three ODF
 *  directions around it and their barycentric weights.
 *
 *  With an empty path the table is computed in memory, once per process (the
 *  first interpolator computes it, thread-safely; later ones share it). A
 *  non-empty path names a folder holding the table file, as WriteLookupTable
 *  writes it; when that file is missing, truncated or corrupt,
 *  IsInValidState is false and the interpolator must not be used. */
class SphereInterpolator
{
public:
  using Vector = vnl_vector_fixed<float, 3>;

  /** Cells along each edge of a cube face. */
  static constexpr int Resolution = 64;
  static const char *const FileName; // "SphereInterpolatorLut.bin"

  struct Entry
  {
    std::uint8_t index[3];
    float weight[3];
  };

  explicit SphereInterpolator(const std::string &lutPath);

  /** Whether the lookup tables were loaded (or computed). */
  bool IsInValidState = false;

  /** The three ODF directions around dir and their weights. dir need not be
   *  normalised; a zero or NaN direction gives some entry. */
  const Entry &Lookup(const Vector &dir) const
  {
    const float ax = dir[0] < 0 ? -dir[0] : dir[0];
    const float ay = dir[1] < 0 ? -dir[1] : dir[1];
    const float az = dir[2] < 0 ? -dir[2] : dir[2];
    int face;
    float a, b, m;
    if (ax >= ay && ax >= az)
    {
      face = dir[0] >= 0 ? 0 : 1;
      m = ax;
      a = dir[1];
      b = dir[2];
    }
    else if (ay >= az)
    {
      face = dir[1] >= 0 ? 2 : 3;
      m = ay;
      a = dir[0];
      b = dir[2];
    }
    else
    {
      face = dir[2] >= 0 ? 4 : 5;
      m = az;
      a = dir[0];
      b = dir[1];
    }
    return (*m_Table)[(face * Resolution + Cell(b / m)) * Resolution + Cell(a / m)];
  }

  /** The ODF's value in direction dir. */
  float Interpolate(const float *odf, const Vector &dir) const
  {
    const Entry &e = Lookup(dir);
    return e.weight[0] * odf[e.index[0]] + e.weight[1] * odf[e.index[1]] + e.weight[2] * odf[e.index[2]];
  }

  /** Writes the table file into the folder; false when it cannot be written. */
  static bool WriteLookupTable(const std::string &folder);

private:
  using Table = std::vector<Entry>;

  /** The cell of a face coordinate in [-1, 1]; anything else (NaN included) is clamped. */
  static int Cell(float coordinate)
  {
    const float cell = (coordinate + 1.0f) * 0.5f * Resolution;
    return cell >= Resolution ? Resolution - 1 : cell >= 0 ? static_cast<int>(cell) : 0;
  }

  static std::shared_ptr<const Table> ComputedTable();
  static std::shared_ptr<const Table> ReadTable(const std::string &file);

  std::shared_ptr<const Table> m_Table;
};

#endif
