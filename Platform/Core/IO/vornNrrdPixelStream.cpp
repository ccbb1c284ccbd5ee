#include "vornNrrdPixelStream.h"

#include "vornException.h"
#include "vornInflateStream.h"

#include <fstream>
#include <memory>

namespace
{
  using Ending = vorn::ImageIOGeometryCheck::DataEnding;

  /** How a pull from the data ended. */
  enum class Pulled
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
  Source(const std::string &path, const ImageIOGeometryCheck::NrrdPixels &pixels)
  {
    if (pixels.file != path && !std::ifstream(pixels.file))
      vornThrow() << "Cannot read \"" << path << "\": its data file \"" << pixels.file << "\" cannot be opened";
    if (pixels.compressed)
    {
      // As the completeness check reads it: gzip or zlib, whichever it begins with.
      m_Inflate = std::make_unique<InflateStream>(pixels.file, pixels.offset);
    }
    else
    {
      m_File.open(pixels.file, std::ios::binary);
      if (!m_File || !m_File.seekg(static_cast<std::streamoff>(pixels.offset)))
        vornThrow() << "Cannot read \"" << path << "\": it cannot be opened";
    }
    // Attached pixels must be those of the header that was checked.
    if (pixels.file == path)
      IOCheck::RequireUnchanged(path, pixels.identity);
  }

  /** Fills up to `bytes` of target; `got` tells how many. A damaged stream
   *  sets `damage` (the decompressor's reason) and ends like CutShort. */
  Pulled Pull(void *target, std::size_t bytes, std::size_t &got, std::string &damage)
  {
    if (!m_Inflate)
    {
      m_File.read(static_cast<char *>(target), static_cast<std::streamsize>(bytes));
      got = static_cast<std::size_t>(m_File.gcount());
      return got == bytes ? Pulled::More : Pulled::CutShort;
    }
    got = m_Inflate->Read(target, bytes);
    switch (m_Inflate->GetStatus())
    {
    case InflateStream::Status::Reading:
      return Pulled::More;
    case InflateStream::Status::Complete:
      return Pulled::Ended;
    case InflateStream::Status::Damaged:
      damage = m_Inflate->GetDamage();
      if (damage.empty())
        damage = "the decompressor failed";
      return Pulled::CutShort;
    default:
      return Pulled::CutShort;
    }
  }

  /** After the pixels: the rest of a compressed stream, dropped; `total`
   *  gets the bytes it inflated to in all. */
  Pulled Drain(std::uint64_t &total, std::string &damage)
  {
    const InflateStream::Status status = m_Inflate->ReadToEnd();
    total = m_Inflate->GetBytesOut();
    if (status == InflateStream::Status::Complete)
      return Pulled::Ended;
    if (status == InflateStream::Status::Damaged)
      damage = m_Inflate->GetDamage().empty() ? std::string("the decompressor failed") : m_Inflate->GetDamage();
    return Pulled::CutShort;
  }

private:
  std::ifstream m_File;
  std::unique_ptr<InflateStream> m_Inflate;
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
  const Pulled state = m_Source->Pull(target, bytes, got, damage);
  m_Read += got;
  if (got == bytes && damage.empty())
    return;
  ImageIOGeometryCheck::RefuseNrrdDataEnd(m_Path, m_Read, damage,
                                          state == Pulled::Ended ? Ending::StreamEnds : Ending::CutShort);
}

void vorn::NrrdPixelStream::Finish()
{
  // Raw data may run on past its pixels; a compressed stream must end whole.
  if (!m_Compressed)
    return;
  std::uint64_t total = 0;
  std::string damage;
  if (m_Source->Drain(total, damage) == Pulled::Ended)
    return;
  ImageIOGeometryCheck::RefuseNrrdDataEnd(m_Path, total, damage,
                                          damage.empty() ? Ending::BeforeCheckSum : Ending::CutShort);
}
