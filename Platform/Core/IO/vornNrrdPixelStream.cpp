#include "vornNrrdPixelStream.h"

#include "vornException.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <limits>
#include <vector>

namespace
{
  using Ending = vorn::ImageIOGeometryCheck::DataEnding;

  /** How a pull from the data ended. */
  enum class State
  {
    More,    // the buffer is full; more may follow
    Ended,   // a compressed stream ended whole, its check sums right
    CutShort // the file ended
  };
} // namespace

/** The data from its offset on: the file's bytes, or what its gzip stream
 *  (members one after the other) inflates to. */
class vorn::NrrdPixelStream::Source
{
public:
  Source(const std::string &path, const ImageIOGeometryCheck::NrrdPixels &pixels) : m_Compressed(pixels.compressed)
  {
    m_File.open(pixels.file, std::ios::binary);
    if (!m_File || !m_File.seekg(static_cast<std::streamoff>(pixels.offset)))
      vornThrow() << "Cannot read \"" << path << "\": it cannot be opened";
    if (!m_Compressed)
      return;
    // 16: a gzip stream, as the NRRD encoding says.
    if (inflateInit2(&m_Stream, 15 + 16) != Z_OK)
      vornThrow() << "Cannot read \"" << path << "\": the decompressor could not be set up";
    m_Initialised = true;
    m_In.resize(std::size_t(256) << 10);
  }

  ~Source()
  {
    if (m_Initialised)
      inflateEnd(&m_Stream);
  }

  Source(const Source &) = delete;
  Source &operator=(const Source &) = delete;

  /** Fills up to `bytes` of target; `got` tells how many. A damaged stream
   *  sets `damage` (the decompressor's reason) and ends like CutShort. */
  State Pull(unsigned char *target, std::size_t bytes, std::size_t &got, std::string &damage)
  {
    got = 0;
    if (!m_Compressed)
    {
      m_File.read(reinterpret_cast<char *>(target), static_cast<std::streamsize>(bytes));
      got = static_cast<std::size_t>(m_File.gcount());
      return got == bytes ? State::More : State::CutShort;
    }
    while (got < bytes)
    {
      if (m_Ended)
        return State::Ended;
      Refill();
      m_Stream.next_out = target + got;
      const std::size_t room = std::min<std::size_t>(bytes - got, std::numeric_limits<uInt>::max());
      m_Stream.avail_out = static_cast<uInt>(room);
      const int status = inflate(&m_Stream, Z_NO_FLUSH);
      got += room - m_Stream.avail_out;
      if (status == Z_STREAM_END)
      {
        // Another gzip member may follow; anything else ends the data.
        Refill();
        if (m_Stream.avail_in >= 2 && m_Stream.next_in[0] == 0x1f && m_Stream.next_in[1] == 0x8b)
        {
          inflateReset(&m_Stream);
          continue;
        }
        m_Ended = true;
        return State::Ended;
      }
      if (status == Z_DATA_ERROR || status == Z_NEED_DICT || status == Z_MEM_ERROR || status == Z_STREAM_ERROR)
      {
        damage = m_Stream.msg != nullptr ? m_Stream.msg : "the decompressor failed";
        return State::CutShort;
      }
      // Z_OK or Z_BUF_ERROR: without input left, the stream is cut short.
      if (m_Stream.avail_in == 0 && !m_More && m_Stream.avail_out != 0)
        return State::CutShort;
    }
    return State::More;
  }

private:
  void Refill()
  {
    if (m_Stream.avail_in != 0 || !m_More)
      return;
    m_File.read(reinterpret_cast<char *>(m_In.data()), static_cast<std::streamsize>(m_In.size()));
    const auto read = static_cast<std::size_t>(m_File.gcount());
    m_More = read > 0 && m_File;
    m_Stream.next_in = m_In.data();
    m_Stream.avail_in = static_cast<uInt>(read);
  }

  std::ifstream m_File;
  bool m_Compressed;
  z_stream m_Stream{};
  bool m_Initialised = false;
  bool m_More = true;  // input may follow
  bool m_Ended = false; // the last member ended
  std::vector<unsigned char> m_In;
};

vorn::NrrdPixelStream::NrrdPixelStream(const std::string &path, const ImageIOGeometryCheck::NrrdPixels &pixels)
  : m_Path(path), m_Source(std::make_unique<Source>(path, pixels)), m_Compressed(pixels.compressed)
{
}

vorn::NrrdPixelStream::~NrrdPixelStream() = default;

void vorn::NrrdPixelStream::Read(void *target, std::size_t bytes)
{
  std::size_t got = 0;
  std::string damage;
  const State state = m_Source->Pull(static_cast<unsigned char *>(target), bytes, got, damage);
  m_Read += got;
  if (got == bytes && damage.empty())
    return;
  ImageIOGeometryCheck::RefuseNrrdDataEnd(m_Path, m_Read, damage,
                                          state == State::Ended ? Ending::StreamEnds : Ending::CutShort);
}

void vorn::NrrdPixelStream::Finish()
{
  // Raw data may run on past its pixels; a compressed stream must end whole.
  if (!m_Compressed)
    return;
  std::vector<unsigned char> rest(std::size_t(64) << 10);
  std::uint64_t total = m_Read;
  for (;;)
  {
    std::size_t got = 0;
    std::string damage;
    const State state = m_Source->Pull(rest.data(), rest.size(), got, damage);
    total += got;
    if (!damage.empty())
      ImageIOGeometryCheck::RefuseNrrdDataEnd(m_Path, total, damage, Ending::CutShort);
    if (state == State::Ended)
      return;
    if (state == State::CutShort)
      ImageIOGeometryCheck::RefuseNrrdDataEnd(m_Path, total, "", Ending::BeforeCheckSum);
  }
}
