#ifndef vornFiberCompression_h
#define vornFiberCompression_h

#include <array>
#include <cstddef>
#include <vector>

namespace vorn
{
  /** The compression of one fiber, as FiberBundle::Compress does it for each:
   *  marks (1) the vertices it drops, greedily, while a vertex lies less than
   *  `error` mm from the line through its two kept neighbours (the nearest
   *  first, the lowest index among equals). The first and the last vertex
   *  always stay. Returns how many were marked. For callers that compress
   *  streamlines one by one as they are made. */
  std::size_t CompressionRemovals(const std::vector<std::array<double, 3>> &vertices,
                                  float error,
                                  std::vector<char> &removedMark);
} // namespace vorn

#endif
