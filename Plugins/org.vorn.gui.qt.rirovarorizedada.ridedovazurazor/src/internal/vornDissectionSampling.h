#ifndef vornDissectionSampling_h
#define vornDissectionSampling_h

#include <cstddef>
#include <functional>
#include <vector>

class vtkPolyData;

namespace vorn
{
  /** The random draws and the prototype selection of the interactive
   *  dissection view, as plain code (no Qt, no data storage). */
  namespace dissection
  {
    /** Where the draws take their seed from: by default one value of
     *  std::random_device ("default"). Tests install a source of their own;
     *  an empty function restores the default. */
    using SeedSource = std::function<unsigned int()>;
    void SetSeedSource(SeedSource source);
    unsigned int NextSeed();

    /** `count` of the indices 0 .. total - 1 in random order: the whole list
     *  is shuffled (std::shuffle) by a minimal-standard generator
     *  (std::minstd_rand0) seeded anew from NextSeed() modulo 2147483647 (0
     *  becomes 1), and its head is returned. A count above total takes all
     *  indices. */
    std::vector<unsigned int> RandomDraw(std::size_t total, std::size_t count);

    /** The indices 0 .. total - 1 shuffled by std::mt19937 seeded from NextSeed(). */
    std::vector<unsigned int> ShuffledOrder(std::size_t total);

    /** How many streamlines a sample of n takes from a start/end subset of
     *  `subsetSize` streamlines (hasSubset) and from the whole tractogram. */
    struct SampleCounts
    {
      std::size_t fromSubset = 0;
      std::size_t fromTractogram = 0;
      bool smallSubset = false; ///< n/2 exceeded the subset: all of it is the base k
    };
    SampleCounts CountSample(int n, bool hasSubset, std::size_t subsetSize);

    /** Size of the prototype subset for k prototypes out of `fibers`:
     *  ceil(3 k ln k) in double precision, at least 1, at most fibers. */
    std::size_t PrototypeSubsetSize(int k, std::size_t fibers);

    /** Fibers as rows of x, y, z per point (single precision). */
    using FiberPoints = std::vector<float>;

    /** The first `count` fibers of the poly data's lines. Returns false, with
     *  nothing filled, when they do not all have the point count of the first
     *  (the distance needs equal counts: resample first) or hold no point. */
    bool ReadFibers(vtkPolyData *polyData, std::size_t count, std::vector<FiberPoints> &fibers);

    /** Minimum average direct-flip distance of two fibers of `points` points:
     *  per point the Euclidean distance (float differences, squared, summed
     *  and rooted in double, stored as float) to the same point of b and to
     *  the mirrored point of b; the smaller of the two single-precision means. */
    float MdfDistance(const float *a, const float *b, std::size_t points);

    /** The full table of MDF distances between the fibers (row i: fiber i to
     *  every fiber), rows computed in parallel by cv::parallel_for_. */
    std::vector<std::vector<float>> MdfTable(const std::vector<FiberPoints> &fibers);

    /** Farthest-first traversal of the table's fibers from fiber 0: each next
     *  one has the largest distance to its nearest selected fiber, the lowest
     *  position on ties. Returns k positions (repeating 0 once every fiber's
     *  nearest distance is 0, as when k exceeds the table). */
    std::vector<unsigned int> FarthestFirst(const std::vector<std::vector<float>> &table, std::size_t k);
  } // namespace dissection
} // namespace vorn

#endif
