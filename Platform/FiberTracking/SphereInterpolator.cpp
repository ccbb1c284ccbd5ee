/*
 * Builds, stores and loads the cube-map table that replaces a search for the ODF directions around
 * a given direction. The constructor takes the table from ComputedTable or ReadTable, and a null
 * result marks the object invalid. WriteLookupTable and ReadTable share one byte layout: magic,
 * resolution, packed entries, then a hash of all that precedes it. The face numbering and cell
 * order used to fill the table must match those in Lookup, or directions would fetch other cells'
 * entries.
 */
#include "SphereInterpolator.h"

#include "vornTrackingOdfDirections.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

const char *const SphereInterpolator::FileName = "SphereInterpolatorLut.bin";

namespace
{
  const char Magic[8] = {'V', 'S', 'P', 'H', 'L', 'U', 'T', '1'};

  // Writer and reader both hash with this, so changing a constant makes existing table files
  // unreadable. Unsigned overflow wraps by definition, and the cast to unsigned char keeps the
  // result independent of whether char is signed.
  std::uint64_t Fnv1a(const char *data, std::size_t size)
  {
    std::uint64_t hash = 1469598103934665603ull;
    for (std::size_t i = 0; i < size; ++i)
    {
      hash ^= static_cast<unsigned char>(data[i]);
      hash *= 1099511628211ull;
    }
    return hash;
  }

  /** Barycentric weights of d in the triangle (a, b, c); false when the
   *  triangle is degenerate. */
  bool Barycentric(const double *d, const double *a, const double *b, const double *c, double w[3])
  {
    // Solve d = w0 a + w1 b + w2 c by Cramer's rule.
    auto det = [](const double *x, const double *y, const double *z) {
      return x[0] * (y[1] * z[2] - y[2] * z[1]) - x[1] * (y[0] * z[2] - y[2] * z[0]) +
             x[2] * (y[0] * z[1] - y[1] * z[0]);
    };
    const double D = det(a, b, c);
    // The determinant vanishes when the three directions lie in one plane through the origin, as
    // when two of them are opposite.
    if (std::abs(D) < 1e-12)
      return false;
    // The weights need not sum to 1, since a unit vector generally lies off the triangle's plane;
    // the caller normalises them.
    w[0] = det(d, b, c) / D;
    w[1] = det(a, d, c) / D;
    w[2] = det(a, b, d) / D;
    return true;
  }
} // namespace

std::shared_ptr<const SphereInterpolator::Table> SphereInterpolator::ComputedTable()
{
  static const std::shared_ptr<const Table> table = [] {
    const auto &dirs = vorn::TrackingOdfDirections();
    auto result = std::make_shared<Table>(6 * Resolution * Resolution);
    for (int face = 0; face < 6; ++face)
      for (int v = 0; v < Resolution; ++v)
        for (int u = 0; u < Resolution; ++u)
        {
          // Samples the cell's centre: at resolution 64, u = 0 gives -0.984375 and u = 63 gives
          // 0.984375.
          const double a = (u + 0.5) / Resolution * 2 - 1, b = (v + 0.5) / Resolution * 2 - 1;
          // Even faces are the positive side of an axis and odd ones the negative; the face pairs
          // are x, y and z in turn.
          const double s = face % 2 == 0 ? 1 : -1;
          double d[3];
          if (face < 2)
            d[0] = s, d[1] = a, d[2] = b;
          else if (face < 4)
            d[0] = a, d[1] = s, d[2] = b;
          else
            d[0] = a, d[1] = b, d[2] = s;
          const double norm = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
          for (double &x : d)
            x /= norm;
          // The six nearest directions; the first triangle of them, in order of
          // nearness, that holds d gives the weights.
          int nearest[6];
          double best[6];
          // -2 is below any cosine, so the first six directions fill all slots and nearest is
          // fully set before it is read.
          std::fill(best, best + 6, -2.0);
          for (int k = 0; k < 252; ++k)
          {
            double c = d[0] * dirs[k][0] + d[1] * dirs[k][1] + d[2] * dirs[k][2];
            // Insertion into a list sorted by falling cosine. With best 0.9, 0.8, 0.7, 0.6, 0.5,
            // 0.4 and c = 0.75, at ends at 2 and the 0.4 drops out; at = 6 means c is not among
            // the best six.
            int at = 6;
            while (at > 0 && c > best[at - 1])
              --at;
            if (at < 6)
            {
              for (int m = 5; m > at; --m)
              {
                best[m] = best[m - 1];
                nearest[m] = nearest[m - 1];
              }
              best[at] = c;
              nearest[at] = k;
            }
          }
          // If no triangle holds d, the cell keeps the nearest direction at full weight. Direction
          // numbers end at 251, so they fit a byte.
          Entry entry{{static_cast<std::uint8_t>(nearest[0]), static_cast<std::uint8_t>(nearest[0]),
                       static_cast<std::uint8_t>(nearest[0])},
                      {1, 0, 0}};
          bool found = false;
          for (int i = 0; i < 6 && !found; ++i)
            for (int j = i + 1; j < 6 && !found; ++j)
              for (int k = j + 1; k < 6 && !found; ++k)
              {
                double w[3];
                // The small tolerance accepts a d on a triangle's edge despite rounding. The call
                // comes first because w is unset when it returns false.
                if (Barycentric(d, dirs[nearest[i]], dirs[nearest[j]], dirs[nearest[k]], w) && w[0] >= -1e-9 &&
                    w[1] >= -1e-9 && w[2] >= -1e-9)
                {
                  const double sum = w[0] + w[1] + w[2];
                  const int picked[3] = {nearest[i], nearest[j], nearest[k]};
                  for (int m = 0; m < 3; ++m)
                  {
                    entry.index[m] = static_cast<std::uint8_t>(picked[m]);
                    // Clears tiny negative weights, then scales: raw 0.5, 0.5, 0.25 become 0.4,
                    // 0.4, 0.2.
                    entry.weight[m] = static_cast<float>(std::max(0.0, w[m]) / sum);
                  }
                  found = true;
                }
              }
          (*result)[(face * Resolution + v) * Resolution + u] = entry;
        }
    return std::shared_ptr<const Table>(std::move(result));
  }();
  return table;
}

std::shared_ptr<const SphereInterpolator::Table> SphereInterpolator::ReadTable(const std::string &file)
{
  std::ifstream in(file, std::ios::binary);
  if (!in)
    return nullptr;
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t entries = 6u * Resolution * Resolution;
  // Entries are packed in the file, 15 bytes each with 4-byte floats, without the padding an Entry
  // may have in memory.
  const std::size_t entrySize = 3 + 3 * sizeof(float);
  const std::size_t payload = sizeof(Magic) + sizeof(std::uint32_t) + entries * entrySize;
  // The exact size is checked first, so the copies below stay within bytes.
  if (bytes.size() != payload + sizeof(std::uint64_t) || std::memcmp(bytes.data(), Magic, sizeof(Magic)) != 0)
    return nullptr;
  std::uint32_t resolution = 0;
  std::memcpy(&resolution, bytes.data() + sizeof(Magic), sizeof(resolution));
  std::uint64_t hash = 0;
  std::memcpy(&hash, bytes.data() + payload, sizeof(hash));
  if (resolution != Resolution || hash != Fnv1a(bytes.data(), payload))
    return nullptr;
  auto table = std::make_shared<Table>(entries);
  const char *p = bytes.data() + sizeof(Magic) + sizeof(std::uint32_t);
  for (Entry &entry : *table)
  {
    float sum = 0;
    for (int m = 0; m < 3; ++m)
    {
      entry.index[m] = static_cast<std::uint8_t>(p[m]);
      std::memcpy(&entry.weight[m], p + 3 + m * sizeof(float), sizeof(float));
      // Bounding the index keeps lookups inside a 252-value ODF, and the negated range test also
      // refuses NaN weights.
      if (entry.index[m] >= 252 || !(entry.weight[m] >= 0 && entry.weight[m] <= 1))
        return nullptr;
      sum += entry.weight[m];
    }
    if (std::abs(sum - 1) > 1e-3f)
      return nullptr;
    p += entrySize;
  }
  return table;
}

SphereInterpolator::SphereInterpolator(const std::string &lutPath)
{
  // A non-empty path never falls back to computing: an unreadable file leaves the table null.
  m_Table = lutPath.empty() ? ComputedTable() : ReadTable((std::filesystem::path(lutPath) / FileName).string());
  IsInValidState = m_Table != nullptr;
}

bool SphereInterpolator::WriteLookupTable(const std::string &folder)
{
  const std::shared_ptr<const Table> table = ComputedTable();
  std::string bytes(Magic, sizeof(Magic));
  const std::uint32_t resolution = Resolution;
  bytes.append(reinterpret_cast<const char *>(&resolution), sizeof(resolution));
  for (const Entry &entry : *table)
  {
    // Indices and weights are appended separately to leave padding out, and in native byte order,
    // as ReadTable copies them back.
    bytes.append(reinterpret_cast<const char *>(entry.index), 3);
    bytes.append(reinterpret_cast<const char *>(entry.weight), 3 * sizeof(float));
  }
  const std::uint64_t hash = Fnv1a(bytes.data(), bytes.size());
  bytes.append(reinterpret_cast<const char *>(&hash), sizeof(hash));
  // Written beside the target and renamed, so a reader never sees half a table.
  const std::filesystem::path target = std::filesystem::path(folder) / FileName;
  const std::filesystem::path partial = target.string() + ".part";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    // The flush brings out write errors still held in the buffer, and the enclosing block closes
    // the file before the rename.
    if (!out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())) || !out.flush())
    {
      std::error_code ignored;
      std::filesystem::remove(partial, ignored);
      return false;
    }
  }
  std::error_code error;
  // The error_code overload reports a failed rename as false instead of throwing, after the
  // partial file has been removed.
  std::filesystem::rename(partial, target, error);
  if (!error)
    return true;
  std::error_code ignored;
  std::filesystem::remove(partial, ignored);
  return false;
}
