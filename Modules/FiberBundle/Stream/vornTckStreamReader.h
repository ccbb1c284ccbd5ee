#ifndef vornTckStreamReader_h
#define vornTckStreamReader_h

#include <vtkType.h>

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace vorn
{
  /** Reads the tracks of an MRtrix ".tck" file (single-file layout) block by
   *  block, so that a caller can take them in without holding the whole file:
   *  the text header when constructed, then the point triples in blocks of a
   *  fixed number of triples. The file's x and y are negated into world
   *  coordinates; Float32 and Float64, little- and big-endian data are read.
   *  Three NaNs close a track, three infinities end the data; a point that is
   *  not finite or lies beyond the coordinate limit is refused, naming its
   *  track. The tck reader reads its files through this class; refusals
   *  (unreadable file, broken header) throw, naming the file and the reason. */
  class TckStreamReader
  {
  public:
    /** The file name extension of tck files, without the dot. */
    static const char *FileExtension() { return "tck"; }

    /** Whether the path names a tck file: its extension, matched as the IO
     *  registry matches it (the tck reader's mime type has this one). */
    static bool IsTckFile(const std::string &path);

    /** Triples decoded per block. */
    static constexpr std::size_t BlockTriples = 65536;

    /** Opens the file and reads its header; logs the header as the reader does. */
    explicit TckStreamReader(const std::string &path);
    ~TckStreamReader();

    TckStreamReader(const TckStreamReader &) = delete;
    TckStreamReader &operator=(const TckStreamReader &) = delete;

    /** The largest number of points the data can hold: what the file's size
     *  leaves after the data offset, in whole triples. */
    vtkIdType PointCapacity() const { return m_Capacity; }

    /** The blocks still to read, at most (fewer where the end marker comes first). */
    std::uint64_t BlocksLeft() const { return (m_BytesLeft + this->BlockBytes() - 1) / this->BlockBytes(); }

    /** Decodes the next block (up to BlockTriples triples). Its points go to
     *  coordinates (x, y, z per point) from point index pointCount on, which
     *  is advanced; the point count at every track close is appended to
     *  closes. The room for BlockTriples points from pointCount on is the
     *  caller's to provide. False, with nothing read, once the data have
     *  ended: end marker, end of file, or the size measured at opening (the
     *  file may grow meanwhile). */
    bool ReadBlock(float *coordinates, vtkIdType &pointCount, std::vector<vtkIdType> &closes);

    /** Reads the rest of the data for the bounding box of the points of the
     *  closed, non-empty tracks (x-min, x-max, y-min, ... as the points'
     *  single-precision values; no fiber gives +inf to -inf) and returns how
     *  many such tracks there are; then goes back to the start of the data. */
    std::uint64_t ReadTrackBounds(double bounds[6]);

    /** Goes back to the start of the data: the next block is the first. */
    void Rewind();

    /** Once the data have been read up to their end, throws unless they are
     *  whole: the end-of-data marker found and no last track left open
     *  (unclosedPoints points that no separator closes). A header track count
     *  that differs from the tracks read is warned about, once. */
    void CheckEnd(vtkIdType unclosedPoints) const;

    /** Whether a block is decoded on several threads (the default). A caller
     *  that reads on a thread of its own while others are busy with the
     *  tracks turns it off; native single-precision data are then read
     *  straight into the caller's room, without a raw block of their own. */
    void SetThreadedDecoding(bool threaded) { m_Threaded = threaded; }

    /** The number of tracks closed so far. */
    std::uint64_t TracksRead() const { return m_TracksRead; }

  private:
    /** Throws: a damaged point (as read) in the track being read. */
    template <typename T>
    [[noreturn]] void RefuseDamagedPoint(const T *point) const;

    /** The bytes of a block's triples in the file. */
    std::size_t BlockBytes() const { return 3 * std::size_t(m_ValueBytes) * BlockTriples; }

    std::string m_Path;
    std::ifstream m_File;
    std::uint64_t m_DataOffset = 0;
    std::optional<std::string> m_Count;
    unsigned int m_ValueBytes = 4;
    bool m_BigEndian = false;
    vtkIdType m_Capacity = 0;
    std::uint64_t m_BytesLeft = 0;
    std::uint64_t m_TracksRead = 0;
    bool m_EndMarker = false;
    mutable bool m_CountWarned = false;
    bool m_EndOfFile = false;
    bool m_Threaded = true;
    std::vector<char> m_Buffer; ///< the raw block, where the triples are not decoded in place
  };
} // namespace vorn

#endif
