// Subsets of vorn::FiberBundle: new bundles from some of this bundle's fibers
// (or pieces of them), each fiber with the weight of the fiber it comes from
// and this bundle's TrackVis header. This bundle is not changed.

#include "vornFiberBundle.h"

#include "vornException.h"
#include "vornFiberPolyDataAccess.h"
#include "vornLog.h"

#include <itkImage.h>
#include <vtkFloatArray.h>

#include <boost/timer/progress_display.hpp>

#include <cmath>
#include <cstdint>
#include <numeric>
#include <random>

using namespace vorn::fibers;

namespace
{
  // The k-th value must belong to the k-th fiber appended to the result, since position is the
  // only link between the two.
  vtkSmartPointer<vtkFloatArray> WeightArray(const std::vector<float> &values)
  {
    auto weights = vtkSmartPointer<vtkFloatArray>::New();
    weights->SetName("FIBER_WEIGHTS");
    weights->SetNumberOfValues(static_cast<vtkIdType>(values.size()));
    for (std::size_t k = 0; k < values.size(); ++k)
      weights->SetValue(static_cast<vtkIdType>(k), values[k]);
    return weights;
  }

  /** A draw in [0, bound) from the generator's raw 32-bit output by
   *  rejection, so that a seed gives the same sequence with every standard
   *  library (the distributions may draw differently). */
  std::uint32_t Below(std::mt19937 &generator, std::uint32_t bound)
  {
    // Keeps the draw even: `limit` is the largest multiple of `bound` not above 2^32, and draws
    // from there up are repeated, because the modulo would otherwise favour small results. With
    // bound 3 the limit is 4294967295, so just that one value is redrawn. A bound of 0 would
    // divide by zero; the shuffle passes 2 or more.
    const std::uint64_t range = std::uint64_t(1) << 32;
    const std::uint64_t limit = range - range % bound;
    std::uint64_t draw;
    do
      draw = generator();
    while (draw >= limit);
    return static_cast<std::uint32_t>(draw % bound);
  }

  // `weights` needs one entry per fiber in `fibers`, in the same order; callers append to both
  // together.
  vorn::FiberBundle::Pointer MakeResult(const FiberBuilder &fibers,
                                        const std::vector<float> &weights,
                                        vorn::FiberBundle *source)
  {
    auto result = vorn::FiberBundle::New(fibers.PolyData());
    result->SetFiberWeights(WeightArray(weights));
    result->SetTrackVisHeader(source->GetTrackVisHeader());
    return result;
  }
} // namespace

vorn::FiberBundle::Pointer vorn::FiberBundle::FilterByWeights(float weightThreshold, bool invert)
{
  FiberBuilder fibers;
  std::vector<float> weights;
  for (unsigned int i = 0; i < this->GetNumFibers(); ++i)
  {
    const float w = this->GetFiberWeight(i);
    // A weight equal to the threshold counts as below it: at 0.5, a fiber of weight 0.5 is dropped
    // normally and kept with `invert`. A weight that is NaN fails both tests.
    if (invert ? w <= weightThreshold : w > weightThreshold)
    {
      fibers.Append(ReadFiber(m_FiberPolyData, i));
      weights.push_back(w);
    }
  }
  return MakeResult(fibers, weights, this);
}

// Splits each fiber into runs of consecutive points on the wanted side of the mask. No point is
// added at the mask border, so a piece ends at its last accepted vertex. The result is null
// without a mask and also when no run has two points.
vorn::FiberBundle::Pointer vorn::FiberBundle::RemoveFibersOutside(itk::Image<unsigned char, 3> *mask, bool invert)
{
  if (!mask)
  {
    VORN_INFO << "No mask image given. No fibers cut.";
    return nullptr;
  }
  VORN_INFO << "Cutting fibers";
  using MaskType = itk::Image<unsigned char, 3>;
  const auto largest = mask->GetLargestPossibleRegion();
  const auto buffered = mask->GetBufferedRegion();
  auto inMask = [&](const Vec3 &p) {
    itk::Point<float, 3> point;
    for (int c = 0; c < 3; ++c)
      point[c] = static_cast<float>(p[c]);
    itk::ContinuousIndex<double, 3> continuous;
    mask->TransformPhysicalPointToContinuousIndex(point, continuous);
    MaskType::IndexType index;
    for (int c = 0; c < 3; ++c)
    {
      // Halves round up; a point that is no number lies nowhere.
      const double rounded = std::floor(continuous[c] + 0.5);
      // Tested before the cast, as converting NaN or infinity to an integer is undefined.
      if (!std::isfinite(rounded))
        return false;
      index[c] = static_cast<itk::IndexValueType>(rounded);
    }
    // The region tests must come before GetPixel, which does no bounds check of its own.
    return largest.IsInside(index) && buffered.IsInside(index) && mask->GetPixel(index) != 0;
  };

  boost::timer::progress_display progress(m_NumFibers);
  FiberBuilder fibers;
  std::vector<float> weights;
  Polyline piece;
  for (unsigned int i = 0; i < m_NumFibers; ++i)
  {
    ++progress;
    Polyline fiber = ReadFiber(m_FiberPolyData, i);
    if (fiber.size() < 2)
      continue;
    const float weight = this->GetFiberWeight(i);
    // Ends the current run. A run of one point is no line and is discarded, but `piece` is emptied
    // either way. Each piece carries the full weight of its fiber.
    auto close = [&] {
      if (piece.size() >= 2)
      {
        fibers.Append(piece);
        weights.push_back(weight);
      }
      piece.clear();
    };
    for (const Vec3 &p : fiber)
    {
      const Vec3 q{static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])};
      // Points outside the image count as outside the mask, so `invert` keeps them.
      if (inMask(q) != invert)
        piece.push_back(q);
      else
        close();
    }
    // Closes a run that reaches the fiber's end; otherwise the next fiber's points would be joined
    // to it.
    close();
  }
  if (fibers.NumberOfFibers() == 0)
    return nullptr;
  return MakeResult(fibers, weights, this);
}

vorn::FiberBundle::Pointer vorn::FiberBundle::SubsampleFibers(float factor, bool random)
{
  const unsigned int total = this->GetNumFibers();
  const float wanted = std::round(static_cast<float>(total) * factor);
  // The negated comparisons also reject a NaN factor, and they come before the cast to unsigned,
  // which is undefined for values out of range.
  if (!(factor >= 0) || !(wanted <= static_cast<float>(total)))
    vornThrow() << "Subsampling factor must lie between 0 and 1";
  const auto kept = static_cast<unsigned int>(wanted);
  VORN_INFO << "Subsampling fibers with factor " << factor << "(" << kept << "/" << total << ")";

  std::vector<unsigned int> order(total);
  std::iota(order.begin(), order.end(), 0u);
  std::mt19937 generator(random ? std::random_device{}() : 0u);
  // Fisher-Yates shuffle from the back; the first `kept` entries are then the sample, in shuffled
  // order. With the fixed seed 0, the same fiber count gives the same order, so a smaller factor
  // picks a leading part of a larger one's selection.
  for (unsigned int i = total; i > 1; --i)
    std::swap(order[i - 1], order[Below(generator, i)]);

  FiberBuilder fibers;
  std::vector<float> weights;
  for (unsigned int k = 0; k < kept; ++k)
  {
    fibers.Append(ReadFiber(m_FiberPolyData, order[k]));
    weights.push_back(this->GetFiberWeight(order[k]));
  }
  return MakeResult(fibers, weights, this);
}
