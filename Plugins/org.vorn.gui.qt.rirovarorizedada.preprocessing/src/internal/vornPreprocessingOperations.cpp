/*
 * Does the arithmetic and input checking behind gradient editing, shell reduction, cropping and
 * resampling, without touching a widget. The gradient edits pass a small per-vector function to
 * one shared copying loop, so their input stays unchanged and they return a new container. The
 * crop and grid checks answer with a message for the user, and an empty string means the request
 * is acceptable. A resampling grid is computed first and must then pass its check, because a zero
 * factor, spacing or size yields an unusable grid rather than a refusal.
 */
#include "vornPreprocessingOperations.h"

#include "vornNumericTypes.h"

#include <QStringList>

#include <vnl/vnl_inverse.h>

#include <cmath>
#include <functional>
#include <limits>

namespace
{
  using namespace vorn::Preprocessing;

  // Null input gives an empty container, never a null pointer. Keys must run from 0 to Size() - 1,
  // and the result keeps them, so gradient i still belongs to volume i.
  GradientContainer::Pointer Transformed(const GradientContainer *directions,
                                         const std::function<vorn::GradientDirectionType(vorn::GradientDirectionType)> &f)
  {
    auto result = GradientContainer::New();
    if (directions == nullptr)
      return result;
    for (unsigned int i = 0; i < directions->Size(); ++i)
      result->InsertElement(i, f(directions->ElementAt(i)));
    return result;
  }
} // namespace

QString vorn::Preprocessing::AxisName(unsigned int axis)
{
  return QString(QChar('x' + axis));
}

// Six significant digits: 1000000 is shown as 1e+06.
QString vorn::Preprocessing::CellText(double value)
{
  return QString::number(value, 'g', 6);
}

// Writes one line per axis and one column per gradient, scaled to unit length. The gradients
// (1,0,0) and (0,-2,0) give the x line " 1  0" and the y line " 0 -1".
QString vorn::Preprocessing::GradientText(const GradientContainer *directions)
{
  QString text;
  if (directions == nullptr || directions->Size() == 0)
    return text;
  const unsigned int n = directions->Size();
  for (unsigned int axis = 0; axis < 3; ++axis)
    for (unsigned int i = 0; i < n; ++i)
    {
      GradientDirectionType g = directions->ElementAt(i);
      const double length = g.magnitude();
      // A zero gradient stays zero; dividing it would print nan.
      if (length > 0)
        g /= length;
      const double value = g[axis];
      if (value >= 0)
        text += ' ';
      text += QString::number(value, 'g', 6);
      text += (i + 1 < n) ? QChar(' ') : QChar('\n');
    }
  return text;
}

// "y x z" gives {1, 0, 2}. Other tokens, including the empty ones from double spaces, are skipped,
// and order is written only on success.
bool vorn::Preprocessing::ParseAxisOrder(const QString &text, std::array<unsigned int, 3> &order)
{
  std::vector<unsigned int> axes;
  for (const QString &token : text.split(' '))
  {
    if (token == "x")
      axes.push_back(0);
    else if (token == "y")
      axes.push_back(1);
    else if (token == "z")
      axes.push_back(2);
  }
  if (axes.size() != 3)
    return false;
  // Three tokens are not enough: "x x y" would duplicate one component and lose another.
  bool seen[3] = {false, false, false};
  for (unsigned int a : axes)
  {
    if (seen[a])
      return false;
    seen[a] = true;
  }
  order = {{axes[0], axes[1], axes[2]}};
  return true;
}

// Diffusion weighting is the same for g and -g, so negating the whole vector keeps its meaning:
// (-0.5, 0.5, 0) becomes (0.5, -0.5, 0). Vectors with x equal to 0 stay as they are.
vorn::Preprocessing::GradientContainer::Pointer vorn::Preprocessing::HalfSphere(const GradientContainer *directions)
{
  return Transformed(directions, [](GradientDirectionType g) { return g[0] < 0 ? GradientDirectionType(-g) : g; });
}

vorn::Preprocessing::GradientContainer::Pointer vorn::Preprocessing::NegateComponents(const GradientContainer *directions,
                                                                                      const Flags3 &negate)
{
  return Transformed(directions,
                     [&](GradientDirectionType g)
                     {
                       for (unsigned int k = 0; k < 3; ++k)
                         if (negate[k])
                           g[k] = -g[k];
                       return g;
                     });
}

// order[k] names the source of component k, so {1, 0, 2} swaps x and y. Each entry must be below
// 3.
vorn::Preprocessing::GradientContainer::Pointer vorn::Preprocessing::ReorderComponents(
  const GradientContainer *directions, const std::array<unsigned int, 3> &order)
{
  return Transformed(directions,
                     [&](const GradientDirectionType &g)
                     { return GradientDirectionType(g[order[0]], g[order[1]], g[order[2]]); });
}

vorn::Preprocessing::GradientContainer::Pointer vorn::Preprocessing::TurnedWithGrid(const GradientContainer *directions,
                                                                                    const RotationMatrix &from,
                                                                                    const RotationMatrix &to)
{
  // Undoes the old orientation, then applies the new one: a gradient equal to from * v becomes to
  // * v, keeping its relation to the grid axes. from must be invertible.
  const RotationMatrix turn = to * vnl_inverse(from);
  return Transformed(directions, [&](const GradientDirectionType &g) { return GradientDirectionType(turn * g); });
}

bool vorn::Preprocessing::IsRotation(const RotationMatrix &matrix)
{
  const RotationMatrix product = matrix.transpose() * matrix;
  // The product of an orthonormal matrix with its transpose is the identity. The negated
  // comparison also rejects NaN, which a plain "greater than" test would let through.
  for (unsigned int i = 0; i < 3; ++i)
    for (unsigned int j = 0; j < 3; ++j)
      if (!(std::abs(product(i, j) - (i == j ? 1.0 : 0.0)) < 1e-4))
        return false;
  return true;
}

// Mirrors each gradient along the flipped image axes, which are the columns of direction, not the
// world axes. Length is kept.
vorn::Preprocessing::GradientContainer::Pointer vorn::Preprocessing::ReflectDirections(const GradientContainer *directions,
                                                                                       const DirectionMatrix &direction,
                                                                                       const Flags3 &flipped)
{
  return Transformed(directions,
                     [&](GradientDirectionType g)
                     {
                       for (unsigned int j = 0; j < 3; ++j)
                       {
                         if (!flipped[j])
                           continue;
                         GradientDirectionType d(direction(0, j), direction(1, j), direction(2, j));
                         const double length = d.magnitude();
                         // A zero or NaN column defines no axis, so that flip is skipped before
                         // the division.
                         if (!(length > 0))
                           continue;
                         d /= length;
                         // Subtracts the part along d twice: with d = (1,0,0), (0.6, 0.8, 0)
                         // becomes (-0.6, 0.8, 0).
                         g -= 2.0 * dot_product(g, d) * d;
                       }
                       return g;
                     });
}

vorn::Preprocessing::GradientPointSets vorn::Preprocessing::MakeGradientPointSets(const Image *dwi)
{
  GradientPointSets sets;
  sets.origin = PointSet::New();
  const unsigned int d[3] = {dwi->GetDimension(0), dwi->GetDimension(1), dwi->GetDimension(2)};
  // The axis with the most voxels sets the sphere's scale; on a tie the earlier axis wins.
  unsigned int largest = d[0], axis = 0;
  if (d[1] > largest)
  {
    largest = d[1];
    axis = 1;
  }
  if (d[2] > largest)
  {
    largest = d[2];
    axis = 2;
  }
  sets.pointSize = largest / 50.0;
  const Point3D o = dwi->GetGeometry()->GetOrigin();
  const Vector3D s = dwi->GetGeometry()->GetSpacing();
  // With origin 0, 100 voxels and spacing 2 on the longest axis, the centre lies at 99 and a unit
  // gradient reaches 100 beyond it.
  auto place = [&](const GradientDirectionType &g)
  {
    Point3D p;
    for (unsigned int k = 0; k < 3; ++k)
      p[k] = o[k] + s[k] * (d[k] - 1) / 2.0 + largest * s[axis] * g[k] / 2.0;
    return p;
  };
  const BValueMap map = DiffusionPropertyHelper::GetBValueMap(dwi);
  const GradientContainer *directions = DiffusionPropertyHelper::GetGradientContainer(dwi);
  unsigned int c = 1;
  for (const auto &shell : map)
  {
    PointSet::Pointer points = PointSet::New();
    for (unsigned int k = 0; k < shell.second.size(); ++k)
    {
      const GradientDirectionType g = directions->ElementAt(shell.second[k]);
      // Near-zero gradients would all fall on the centre, so one point in the separate origin set
      // stands for them.
      if (g.magnitude() > eps)
        points->InsertPoint(k, place(g));
      else if (sets.origin->IsEmpty())
        sets.origin->InsertPoint(k, place(g));
    }
    // The baseline shell gets no set and uses up no colour number, so the first weighted shell is
    // drawn with c = 1, blue.
    if (shell.first < eps)
      continue;
    sets.shells.push_back({shell.first, points, {{c > 4 ? 1.0f : 0.0f, float((c >> 1) & 1), float(c & 1)}}});
    ++c;
  }
  return sets;
}

// Stops at the first bad row with the plan partly filled, so error must be tested before anything
// else is used.
vorn::Preprocessing::ReductionPlan vorn::Preprocessing::PlanReduction(const BValueMap &map,
                                                                      const std::vector<std::pair<QString, QString>> &rows)
{
  ReductionPlan plan;
  plan.original = map;
  bool anyKept = false;
  for (const auto &row : rows)
  {
    const double bValue = row.first.toDouble();
    // Cuts the text to a whole key: "1000.7" becomes 1000, while negative or unreadable text
    // becomes 0.
    const auto b = static_cast<unsigned int>(bValue > 0 ? std::trunc(bValue) : 0);
    plan.selection[b] = plan.original[b];
    bool whole = false;
    // Text such as "2.5" or an empty cell clears the flag, which tells it apart from a real 0.
    const unsigned int count = row.second.trimmed().toUInt(&whole);
    if (!whole)
    {
      plan.error = QString("The number of gradients of b-value %1 must be a whole number, not \"%2\".")
                     .arg(b)
                     .arg(row.second);
      return plan;
    }
    if (count > plan.original[b].size())
    {
      plan.error = QString("b-value %1 has %2 volumes: %3 cannot be kept.").arg(b).arg(plan.original[b].size()).arg(count);
      return plan;
    }
    anyKept = anyKept || count > 0;
    plan.counts.push_back(count);
    // Counts 6 and 30 give "_6_30".
    plan.nameSuffix += "_" + std::to_string(count);
  }
  // Single shells may drop to 0, but not all of them. An empty table is no error here.
  if (!plan.counts.empty() && !anyKept)
    plan.error = "Every b-value would keep 0 gradients: nothing would be left.";
  return plan;
}

QString vorn::Preprocessing::CheckCrop(const Image *image, const Size3 &lower, const Size3 &upper)
{
  for (unsigned int axis = 0; axis < 3; ++axis)
  {
    // At least one voxel must remain: of 10 voxels, 4 + 5 leaves one, while 5 + 5 is refused.
    const unsigned long size = image->GetDimension(axis);
    if (static_cast<unsigned long>(lower[axis]) + upper[axis] >= size)
      return QString("Cropping %1 + %2 of %3 voxels along %4 leaves none.")
        .arg(lower[axis])
        .arg(upper[axis])
        .arg(size)
        .arg(AxisName(axis));
  }
  return QString();
}

// Type 0 takes factors, 1 spacings and 2 sizes. From 100 voxels at spacing 2, factor 2 gives 200
// at 1, spacing 3 gives 66 at 3, and size 50 gives 50 at 4.
bool vorn::Preprocessing::ComputeResampleGrid(const itk::ImageBase<3> *input,
                                              const ResampleRequest &request,
                                              ResampleGrid &grid)
{
  if (request.type < 0 || request.type > 2)
    return false;
  const auto &region = input->GetLargestPossibleRegion();
  const auto S = input->GetSpacing();
  for (unsigned int i = 0; i < 3; ++i)
  {
    const double N = static_cast<double>(region.GetSize()[i]);
    double factor = 0;
    switch (request.type)
    {
      case 0:
        grid.spacing[i] = S[i] / request.values[i];
        factor = request.values[i];
        grid.start[i] = region.GetIndex()[i];
        break;
      case 1:
        grid.spacing[i] = request.values[i];
        factor = S[i] / request.values[i];
        grid.start[i] = region.GetIndex()[i];
        break;
      default:
        factor = static_cast<double>(request.sizes[i]) / N;
        grid.spacing[i] = S[i] / factor;
        grid.start[i] = 0;
        break;
    }
    const double product = N * factor;
    // A requested size is used directly, since rounding in N * factor could truncate it one short.
    // Negative, infinite or NaN products become 0, because converting them to an unsigned integer
    // is undefined.
    grid.size[i] = request.type == 2 ? request.sizes[i]
                                     : (product >= 0 && std::isfinite(product) ? static_cast<itk::SizeValueType>(product) : 0);
  }
  // The outer corner of the first voxel stays: O' = O + D (S' - S) / 2.
  grid.direction = input->GetDirection();
  // An ITK origin is a voxel centre, so it must move when the spacing changes: from 2 to 1 it
  // shifts by -0.5, and the edge stays 1 before the old centre.
  itk::Vector<double, 3> half;
  for (unsigned int i = 0; i < 3; ++i)
    half[i] = (grid.spacing[i] - S[i]) / 2.0;
  grid.origin = input->GetOrigin() + grid.direction * half;
  return true;
}

// Catches what the computation lets through, such as a zero factor, which leads to infinite
// spacing and size 0.
QString vorn::Preprocessing::CheckGrid(const ResampleGrid &grid)
{
  for (unsigned int axis = 0; axis < 3; ++axis)
    if (grid.size[axis] == 0 || !(grid.spacing[axis] > 0) || !std::isfinite(grid.spacing[axis]))
      return QString("The resampled image would have no voxel along %1.").arg(AxisName(axis));
  return QString();
}

int vorn::Preprocessing::InterpolationCode(int index)
{
  return index >= 0 && index <= 3 ? index : 0;
}

// Uses the same numbering and the same fallback as InterpolationCode; the two must change
// together.
std::string vorn::Preprocessing::InterpolationText(int index)
{
  switch (index)
  {
    case 1: return "Linear";
    case 2: return "BSpline";
    case 3: return "WindowedSinc";
    default: return "NearestNeighbour";
  }
}
