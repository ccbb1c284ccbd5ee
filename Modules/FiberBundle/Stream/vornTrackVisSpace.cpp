#include "vornTrackVisSpace.h"

#include "vornBaseGeometry.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>

namespace
{
  using Matrix = vorn::TrackVisSpace::Matrix;
  using Matrix3 = std::array<std::array<double, 3>, 3>;

  /** Per voxel axis: the world axis (0 R-L, 1 A-P, 2 S-I) and its sign. */
  struct Orientation
  {
    int axis[3];
    int sign[3];
  };

  Matrix Identity()
  {
    Matrix m{};
    for (int i = 0; i < 4; ++i)
      m[i][i] = 1;
    return m;
  }

  Matrix Multiply(const Matrix &a, const Matrix &b)
  {
    Matrix m{};
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c)
        for (int k = 0; k < 4; ++k)
          m[r][c] += a[r][k] * b[k][c];
    return m;
  }

  double Determinant(const Matrix3 &m)
  {
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  }

  /** The transposed inverse of a 3x3 matrix with non-zero determinant. */
  Matrix3 InverseTranspose(const Matrix3 &m)
  {
    const double det = Determinant(m);
    Matrix3 cofactor;
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c)
      {
        const int r1 = (r + 1) % 3, r2 = (r + 2) % 3, c1 = (c + 1) % 3, c2 = (c + 2) % 3;
        cofactor[r][c] = (m[r1][c1] * m[r2][c2] - m[r1][c2] * m[r2][c1]) / det;
      }
    return cofactor;
  }

  Matrix3 Linear(const Matrix &m)
  {
    Matrix3 l;
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c)
        l[r][c] = m[r][c];
    return l;
  }

  /** Whether the linear part is finite and its columns span space: the
   *  determinant measured against the column lengths, so that the test does
   *  not depend on the voxel size. */
  bool Spans(const Matrix3 &l)
  {
    double lengths = 1;
    for (int c = 0; c < 3; ++c)
    {
      const double length = std::sqrt(l[0][c] * l[0][c] + l[1][c] * l[1][c] + l[2][c] * l[2][c]);
      if (!(std::isfinite(length) && length > 0))
        return false;
      lengths *= length;
    }
    const double det = Determinant(l);
    return std::isfinite(det) && std::abs(det) / lengths > 1e-6;
  }

  /** Axis directions of a matrix whose columns span space: the orthogonal
   *  factor of its polar decomposition (columns scaled to unit length first),
   *  then per voxel axis in order the world axis of the largest magnitude,
   *  each world axis taken once. This is how other tools read the axis
   *  letters of an oblique matrix. */
  Orientation OrientationOf(const Matrix3 &l)
  {
    Matrix3 x = l;
    for (int c = 0; c < 3; ++c)
    {
      const double length = std::sqrt(x[0][c] * x[0][c] + x[1][c] * x[1][c] + x[2][c] * x[2][c]);
      for (int r = 0; r < 3; ++r)
        x[r][c] /= length;
    }
    // Newton's iteration for the polar factor converges quadratically.
    for (int iteration = 0; iteration < 100; ++iteration)
    {
      const Matrix3 it = InverseTranspose(x);
      double change = 0;
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
        {
          const double next = 0.5 * (x[r][c] + it[r][c]);
          change = std::max(change, std::abs(next - x[r][c]));
          x[r][c] = next;
        }
      if (change < 1e-15)
        break;
    }
    Orientation o;
    for (int c = 0; c < 3; ++c)
    {
      int row = 0;
      for (int r = 1; r < 3; ++r)
        if (std::abs(x[r][c]) > std::abs(x[row][c]))
          row = r;
      o.axis[c] = row;
      o.sign[c] = x[row][c] < 0 ? -1 : 1;
      for (int k = 0; k < 3; ++k)
        x[row][k] = 0;
    }
    return o;
  }

  std::string Letters(const Orientation &o)
  {
    std::string letters;
    for (int c = 0; c < 3; ++c)
      letters += (o.sign[c] > 0 ? "RAS" : "LPI")[o.axis[c]];
    return letters;
  }

  /** The orientation three axis letters name (upper or lower case); false
   *  unless each world axis is named once. */
  bool FromLetters(const char *letters, Orientation &o)
  {
    bool seen[3] = {false, false, false};
    for (int k = 0; k < 3; ++k)
    {
      const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letters[k])));
      const char *positive = std::strchr("RAS", letter);
      const char *negative = std::strchr("LPI", letter);
      if (letter == '\0' || (!positive && !negative))
        return false;
      const int axis = positive ? int(positive - "RAS") : int(negative - "LPI");
      if (seen[axis])
        return false;
      seen[axis] = true;
      o.axis[k] = axis;
      o.sign[k] = positive ? 1 : -1;
    }
    return true;
  }

  /** Maps a voxel index of the grid stored in `from` order to an index of
   *  the grid of `to` order. This is the mapping other TrackVis readers apply
   *  (row i, of stored axis i, reads the index of the matrix's axis that runs
   *  along the same world axis, mirrored within dim[i] where the directions
   *  differ); for mirrored axes it is the geometric one, and files written
   *  with a permuted order read back the same everywhere. */
  Matrix Reorientation(const Orientation &from, const Orientation &to, const std::int16_t dim[3])
  {
    Matrix m{};
    m[3][3] = 1;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        if (to.axis[j] == from.axis[i])
        {
          const int sign = from.sign[i] == to.sign[j] ? 1 : -1;
          m[i][j] = sign;
          m[i][3] = sign < 0 ? dim[i] - 1.0 : 0.0;
        }
    return m;
  }

  Matrix HeaderMatrix(const vorn::TrackVisHeader &header)
  {
    Matrix m;
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c)
        m[r][c] = header.vox_to_ras[r][c];
    return m;
  }


  /** A geometry extent as the header's int16 voxel count: truncated, clamped
   *  to the int16 range, 0 for NaN. */
  std::int16_t ToDim(double extent)
  {
    if (std::isnan(extent))
      return 0;
    const double limited = std::clamp(extent,
                                      double(std::numeric_limits<std::int16_t>::min()),
                                      double(std::numeric_limits<std::int16_t>::max()));
    return static_cast<std::int16_t>(limited);
  }
} // namespace

bool vorn::TrackVisSpace::MatrixRecorded(const TrackVisHeader &header)
{
  return header.version != 1 && header.vox_to_ras[3][3] != 0;
}

std::string vorn::TrackVisSpace::AxisCodes(const Matrix &voxelToRas)
{
  const Matrix3 l = Linear(voxelToRas);
  return Spans(l) ? Letters(OrientationOf(l)) : std::string();
}

std::string vorn::TrackVisSpace::CheckHeader(const TrackVisHeader &header, bool applyMatrix)
{
  std::ostringstream problem;
  problem.imbue(std::locale::classic());
  for (int k = 0; k < 3; ++k)
    if (!std::isfinite(header.voxel_size[k]))
    {
      problem << "its voxel size (" << header.voxel_size[0] << ", " << header.voxel_size[1] << ", "
              << header.voxel_size[2] << ") is not finite";
      return problem.str();
    }
  if (!applyMatrix)
    return {};
  // The points are millimetres along the voxel axes; the matrix maps voxels:
  // without a voxel size there is no way between them (other readers divide
  // by it and get no numbers).
  if (!(header.voxel_size[0] > 0 && header.voxel_size[1] > 0 && header.voxel_size[2] > 0))
  {
    problem << "its voxel size (" << header.voxel_size[0] << ", " << header.voxel_size[1] << ", "
            << header.voxel_size[2] << ") is not above 0 on every axis, so its points (millimetres along the voxel "
               "axes) cannot be placed by its vox_to_ras";
    return problem.str();
  }
  if (!MatrixRecorded(header))
    return {};
  const Matrix m = HeaderMatrix(header);
  bool finite = true;
  for (const auto &row : m)
    for (const double value : row)
      finite = finite && std::isfinite(value);
  if (!finite)
    return "its vox_to_ras matrix holds values that are not finite";
  if (!Spans(Linear(m)))
    return "its vox_to_ras matrix cannot be inverted";
  return {};
}

std::array<float, 3> vorn::TrackVisSpace::VoxelSizes(const TrackVisHeader &header, bool &substituted)
{
  substituted = false;
  std::array<float, 3> sizes;
  for (int k = 0; k < 3; ++k)
  {
    sizes[k] = header.voxel_size[k] > 0 ? header.voxel_size[k] : 1.0f;
    substituted = substituted || !(header.voxel_size[k] > 0);
  }
  return sizes;
}

vorn::TrackVisSpace::Matrix vorn::TrackVisSpace::VoxmmToWorld(const TrackVisHeader &header,
                                                             const std::array<float, 3> &sizes,
                                                             bool applyMatrix,
                                                             std::string *voxelOrderNote)
{
  const char *order = header.voxel_order;
  if (!applyMatrix || !MatrixRecorded(header))
  {
    // No matrix: the letters alone turn the millimetres into LPS.
    Matrix m = Identity();
    const char rasLetters[3] = {'R', 'A', 'I'};
    for (int k = 0; k < 3; ++k)
      if (order[k] == rasLetters[k])
        for (int c = 0; c < 4; ++c)
          m[k][c] = -m[k][c];
    return m;
  }

  const Matrix voxelToRas = HeaderMatrix(header);
  const bool spans = Spans(Linear(voxelToRas));
  // A matrix without axis directions is refused by CheckHeader; should one
  // come here, its grid is taken as the stored one.
  Orientation matrixOrientation;
  if (spans)
    matrixOrientation = OrientationOf(Linear(voxelToRas));
  else
    FromLetters("RAS", matrixOrientation);
  Orientation stored = matrixOrientation;
  if (spans && order[0] == '\0')
  {
    // The TrackVis default; other readers assume it as well.
    FromLetters("LPS", stored);
    if (voxelOrderNote)
      *voxelOrderNote = "voxel_order is empty; \"LPS\" is assumed";
  }
  else if (spans && !FromLetters(order, stored))
  {
    stored = matrixOrientation;
    if (voxelOrderNote)
      *voxelOrderNote = "voxel_order \"" + std::string(order, std::find(order, order + 3, '\0')) +
                        "\" names no three axes; the order of vox_to_ras (" + Letters(matrixOrientation) +
                        ") is used";
  }

  Matrix scale = Identity();
  for (int k = 0; k < 3; ++k)
    scale[k][k] = 1.0 / sizes[k];
  Matrix lps = Identity();
  lps[0][0] = -1;
  lps[1][1] = -1;
  return Multiply(lps, Multiply(voxelToRas, Multiply(Reorientation(stored, matrixOrientation, header.dim), scale)));
}

void vorn::TrackVisSpace::FillFromGeometry(const BaseGeometry &geometry, TrackVisHeader &h)
{
  std::memset(&h, 0, sizeof(h));
  std::memcpy(h.id_string, "TRACK", 6);
  const auto spacing = geometry.GetSpacing();
  const auto origin = geometry.GetOrigin();
  for (unsigned int i = 0; i < 3; ++i)
  {
    h.dim[i] = ToDim(geometry.GetExtent(i));
    h.voxel_size[i] = static_cast<float>(spacing[i]);
    h.origin[i] = static_cast<float>(origin[i]);
  }
  // The index-to-world matrix leads to LPS; vox_to_ras to RAS.
  // (Read from the matrix columns and the origin, so that the streaming
  // readers need no VTK library.)
  Matrix indexToWorld = Identity();
  for (unsigned int c = 0; c < 3; ++c)
  {
    const BaseGeometry::VnlVector column = geometry.GetMatrixColumn(c);
    for (unsigned int r = 0; r < 3; ++r)
      indexToWorld[r][c] = column[r];
  }
  for (unsigned int r = 0; r < 3; ++r)
    indexToWorld[r][3] = origin[r];
  Matrix voxelToRas;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
    {
      const double sign = r < 2 ? -1.0 : 1.0;
      voxelToRas[r][c] = sign * indexToWorld[r][c] + 0.0; // no negative zeros
      h.vox_to_ras[r][c] = static_cast<float>(voxelToRas[r][c]);
    }
  const std::string letters = AxisCodes(voxelToRas);
  std::memcpy(h.voxel_order, letters.empty() ? "LPS" : letters.c_str(), 4);
  for (int c = 0; c < 2; ++c)
    for (int r = 0; r < 3; ++r)
    {
      const double length = spacing[c] > 0 ? spacing[c] : 1.0;
      h.image_orientation_patient[3 * c + r] = static_cast<float>(indexToWorld[r][c] / length);
    }
  h.version = 2;
  h.hdr_size = 1000;
}
