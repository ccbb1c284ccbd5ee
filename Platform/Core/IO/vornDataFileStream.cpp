#include "vornDataFileStream.h"

#include "vornException.h"
#include "vornInflateStream.h"

#include <fstream>
#include <memory>
#include <utility>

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

/** The data from its offset on: the file's bytes, or what its compressed
 *  stream inflates to. */
class vorn::DataFileStream::Source
{
public:
  Source(const std::string &path, const std::string &file, std::uint64_t offset, std::uint64_t length, bool compressed)
  {
    if (file != path && !std::ifstream(file))
      vornThrow() << "Cannot read \"" << path << "\": its data file \"" << file << "\" cannot be opened";
    if (compressed)
    {
      // As the completeness check reads it: gzip or zlib, whichever it begins with.
      m_Inflate = std::make_unique<InflateStream>(file, offset, length);
    }
    else
    {
      m_File.open(file, std::ios::binary);
      if (!m_File || !m_File.seekg(static_cast<std::streamoff>(offset)))
        vornThrow() << "Cannot read \"" << path << "\": it cannot be opened";
    }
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
      damage = Damage();
      return Pulled::CutShort;
    default:
      return Pulled::CutShort;
    }
  }

  /** After the pixels: the rest of a compressed stream, dropped; `total`
   *  gets the bytes it inflated to in all. Raw data ends as it is. */
  Pulled Drain(std::uint64_t &total, std::string &damage)
  {
    if (!m_Inflate)
      return Pulled::Ended;
    const InflateStream::Status status = m_Inflate->ReadToEnd();
    total = m_Inflate->GetBytesOut();
    if (status == InflateStream::Status::Complete)
      return Pulled::Ended;
    if (status == InflateStream::Status::Damaged)
      damage = Damage();
    return Pulled::CutShort;
  }

private:
  std::string Damage() const
  {
    return m_Inflate->GetDamage().empty() ? std::string("the decompressor failed") : m_Inflate->GetDamage();
  }

  std::ifstream m_File;
  std::unique_ptr<InflateStream> m_Inflate;
};

vorn::DataFileStream::DataFileStream(const std::string &path,
                                     const std::string &file,
                                     std::uint64_t offset,
                                     std::uint64_t length,
                                     bool compressed,
                                     Refusal refuse)
  : m_Path(path), m_Source(std::make_unique<Source>(path, file, offset, length, compressed)), m_Refuse(std::move(refuse))
{
}

vorn::DataFileStream::~DataFileStream() = default;

void vorn::DataFileStream::Refuse(std::uint64_t got, const std::string &damage, Ending ending)
{
  m_Refuse(got, damage, ending);
  // A refusal that did not throw: the data is refused all the same.
  vornThrow() << "Cannot read \"" << m_Path << "\": its image data cannot be read";
}

void vorn::DataFileStream::Read(void *target, std::size_t bytes)
{
  std::size_t got = 0;
  std::string damage;
  const Pulled state = m_Source->Pull(target, bytes, got, damage);
  m_Read += got;
  if (got == bytes && damage.empty())
    return;
  Refuse(m_Read, damage, state == Pulled::Ended ? Ending::StreamEnds : Ending::CutShort);
}

void vorn::DataFileStream::Finish()
{
  std::uint64_t total = 0;
  std::string damage;
  if (m_Source->Drain(total, damage) == Pulled::Ended)
    return;
  Refuse(total, damage, damage.empty() ? Ending::BeforeCheckSum : Ending::CutShort);
}
