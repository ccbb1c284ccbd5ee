#ifndef vornVtkFiberStreamReader_h
#define vornVtkFiberStreamReader_h

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace vorn
{
  /** Reads the fibers of a legacy binary VTK poly data tractogram one at a
   *  time, for files laid out as the toolkit's VTK writers write them: float
   *  points, then line cells whose point ids run on from fiber to fiber
   *  (0, 1, 2, ...), then optionally cell data with the float array
   *  "FIBER_WEIGHTS"; whatever follows is not read. Every other file (ASCII,
   *  XML, other cells, shared or reordered points, other arrays before the
   *  weights) is left to the VTK tractogram reader: Open gives null for it,
   *  and ReadFiber throws NotStreamable where the point ids show it late.
   *  A file that reader refuses is left to it too, so it is refused in its
   *  words. */
  class VtkFiberStreamReader
  {
  public:
    /** Thrown by ReadFiber for a file that turns out not to be of this layout. */
    struct NotStreamable
    {
    };

    /** Whether the path names a VTK tractogram file, as the IO registry matches it. */
    static bool IsVtkFiberFile(const std::string &path);

    /** The reader of the file, or null for a file of another layout. */
    static std::unique_ptr<VtkFiberStreamReader> Open(const std::string &path);

    ~VtkFiberStreamReader();
    VtkFiberStreamReader(const VtkFiberStreamReader &) = delete;
    VtkFiberStreamReader &operator=(const VtkFiberStreamReader &) = delete;

    /** The next fiber's points (x, y, z each) into `points`; false after the last. */
    bool ReadFiber(std::vector<float> &points);

    /** Whether the file has the weight array. */
    bool HasWeights() const { return m_WeightsOffset >= 0; }

    /** The fibers' weights as the VTK reader gives them to the bundle
     *  (a negative weight becomes 0); empty without the array. */
    std::vector<float> ReadWeights();

  private:
    VtkFiberStreamReader() = default;

    std::string m_Path;
    std::FILE *m_Lines = nullptr;  ///< at the next cell's count
    std::FILE *m_Points = nullptr; ///< at the next fiber's first point
    std::vector<char> m_LinesBuffer, m_PointsBuffer;
    std::int64_t m_NumberOfPoints = 0;
    std::int64_t m_NumberOfLines = 0;
    std::int64_t m_LinesSize = 0;
    std::int64_t m_WeightsOffset = -1;
    std::int64_t m_Line = 0;
    std::int64_t m_NextPoint = 0;
    std::int64_t m_ValuesRead = 0; ///< values of the cell list read so far
    std::vector<std::uint32_t> m_Ids;
  };
} // namespace vorn

#endif
