/*
 * Reduces a list of fiber lengths to summary statistics and prints these as text with extents,
 * reference geometry and weight quantiles. The two functions do not call each other: the caller
 * computes the statistics first and passes them to the printer, which works out just the weight
 * quantiles itself. Nothing is kept between calls, but printing changes the stream's number format
 * and the order of the caller's weights.
 */
#include "vornFiberBundleSummary.h"

#include "vornBaseGeometry.h"

#include <algorithm>
#include <cmath>

vorn::FiberLengthStatistics vorn::ComputeFiberLengthStatistics(const std::vector<float> &lengths)
{
  FiberLengthStatistics s;
  const std::size_t n = lengths.size();
  if (n == 0)
    return s;
  double sum = 0;
  for (std::size_t i = 0; i < n; ++i)
  {
    const float length = lengths[i];
    sum += length;
    if (i == 0)
    {
      // The first length seeds both extremes; starting from the struct's 0 would hold the minimum
      // at 0 for positive lengths.
      s.min = length;
      s.max = length;
    }
    else
    {
      s.min = std::min(s.min, length);
      s.max = std::max(s.max, length);
    }
  }
  const double mean = sum / static_cast<double>(n);
  s.mean = static_cast<float>(mean);

  std::vector<float> sorted = lengths;
  // Works on a copy because the input is const, and puts just element n / 2 in its sorted place,
  // which is cheaper than a full sort. For lengths 1, 2, 3, 4 the median is element 2, so 3 and
  // not 2.5.
  std::nth_element(sorted.begin(), sorted.begin() + n / 2, sorted.end());
  double squares = 0;
  for (const float length : lengths)
    squares += (mean - length) * (mean - length);
  // One fiber is handled apart because n - 1 would be 0. Lengths 2, 4, 6 have mean 4 and squares
  // summing to 8, so the result is sqrt(8 / 2) = 2.
  s.stdev = n == 1 ? 0.0f : static_cast<float>(std::sqrt(squares / static_cast<double>(n - 1)));
  s.median = sorted[n / 2];
  return s;
}

void vorn::PrintFiberBundleSummary(std::ostream &os,
                                   itk::Indent indent,
                                   unsigned int numberOfFibers,
                                   const FiberLengthStatistics &lengths,
                                   long long numberOfPoints,
                                   const BaseGeometry *geometry,
                                   const TrackVisHeader &h,
                                   std::vector<float> *weights)
{
  os << indent << "Number of fibers: " << numberOfFibers << std::endl;
  os << indent << "Min. fiber length: " << lengths.min << std::endl;
  os << indent << "Max. fiber length: " << lengths.max << std::endl;
  os << indent << "Mean fiber length: " << lengths.mean << std::endl;
  os << indent << "Median fiber length: " << lengths.median << std::endl;
  os << indent << "STDEV fiber length: " << lengths.stdev << std::endl;
  os << indent << "Number of points: " << numberOfPoints << std::endl;

  if (geometry)
  {
    os << indent << "Extent x: " << geometry->GetExtentInMM(0) << "mm" << std::endl;
    os << indent << "Extent y: " << geometry->GetExtentInMM(1) << "mm" << std::endl;
    os << indent << "Extent z: " << geometry->GetExtentInMM(2) << "mm" << std::endl;
    os << indent << "Diagonal: " << geometry->GetDiagonalLength() << "mm" << std::endl;
  }

  os << "\nReference geometry:" << std::endl;
  // Drops any fixed or scientific format the caller had set; the lines above still print in that
  // format.
  os << std::defaultfloat;
  os << indent << "Size: [" << h.dim[0] << " " << h.dim[1] << " " << h.dim[2] << "]" << std::endl;
  os << indent << "Voxel size: [" << h.voxel_size[0] << " " << h.voxel_size[1] << " " << h.voxel_size[2] << "]"
     << std::endl;
  os << indent << "Origin: [" << h.origin[0] << " " << h.origin[1] << " " << h.origin[2] << "]" << std::endl;
  os << indent << "Matrix: " << std::endl;
  os << std::scientific;
  for (int r = 0; r < 4; ++r)
  {
    // The rows form one nested bracket list: the first opens with two brackets, the others with a
    // space and one, so the columns line up.
    os << indent << (r == 0 ? "[[" : " [");
    for (int c = 0; c < 4; ++c)
      os << (c ? ", " : "") << h.vox_to_ras[r][c];
    os << (r == 3 ? "]]" : "]") << std::endl;
  }
  // Ends the scientific format used for the matrix, which would otherwise carry over to the
  // weights and to the caller's later output.
  os << std::defaultfloat;

  if (weights)
  {
    os << "\nFiber weight statistics" << std::endl;
    // The first, last and quantile reads below rely on ascending order. Afterwards the entries no
    // longer match fibers by index.
    std::sort(weights->begin(), weights->end());
    // An empty array has no statistics: the heading stands alone.
    if (!weights->empty())
    {
      const std::vector<float> &w = *weights;
      const std::size_t n = w.size();
      // Takes an existing element without interpolation: for 10 weights the 25% quantile is index
      // 2 (2.5 cut off), the third smallest. The median is index 5, the upper of the two middle
      // ones. A single weight is printed on every line.
      auto quantile = [&](double q) { return w[std::min(n - 1, static_cast<std::size_t>(n * q))]; };
      os << indent << "Min: " << w.front() << std::endl;
      os << indent << "1% quantile: " << quantile(0.01) << std::endl;
      os << indent << "5% quantile: " << quantile(0.05) << std::endl;
      os << indent << "25% quantile: " << quantile(0.25) << std::endl;
      os << indent << "Median: " << quantile(0.5) << std::endl;
      os << indent << "75% quantile: " << quantile(0.75) << std::endl;
      os << indent << "95% quantile: " << quantile(0.95) << std::endl;
      os << indent << "99% quantile: " << quantile(0.99) << std::endl;
      os << indent << "Max: " << w.back() << std::endl;
    }
  }
  else
  {
    os << "\n\nNo fiber weight array found." << std::endl;
  }
}
