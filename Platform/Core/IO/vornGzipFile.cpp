#include "vornGzipFile.h"

#include "vornException.h"
#include "vornWriteBesideTarget.h"

#include <itkMultiThreaderBase.h>

#include <zlib.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <vector>

namespace
{
  // Blocks of this size are deflated apart, each primed with the 32 KiB of
  // data before it, so that the ratio stays close to a serial compression.
  constexpr std::size_t BlockSize = std::size_t(256) << 10;
  constexpr std::size_t WindowSize = std::size_t(32) << 10;

  struct CompressedBlock
  {
    std::vector<unsigned char> bytes;
    uLong crc = 0;
    std::string error;
  };

  /** Raw deflate of one block. Every block but the last ends with a sync
   *  flush (byte-aligned, not final), so the blocks' streams joined in order
   *  are one deflate stream. */
  void DeflateBlock(const unsigned char *data, std::size_t begin, std::size_t end, bool last, CompressedBlock &block)
  {
    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    {
      block.error = "the compressor could not be set up";
      return;
    }
    if (begin > 0)
    {
      const std::size_t window = std::min(WindowSize, begin);
      deflateSetDictionary(&stream, data + begin - window, static_cast<uInt>(window));
    }
    const std::size_t length = end - begin;
    // Room for the worst case plus the sync flush marker.
    block.bytes.resize(deflateBound(&stream, static_cast<uLong>(length)) + 64);
    stream.next_in = const_cast<unsigned char *>(data + begin);
    stream.avail_in = static_cast<uInt>(length);
    stream.next_out = block.bytes.data();
    stream.avail_out = static_cast<uInt>(block.bytes.size());
    const int result = deflate(&stream, last ? Z_FINISH : Z_SYNC_FLUSH);
    if ((last && result != Z_STREAM_END) || (!last && result != Z_OK) || stream.avail_in != 0)
      block.error = "the data could not be compressed";
    block.bytes.resize(block.bytes.size() - stream.avail_out);
    // The room for the worst case is given back at once: only the compressed
    // bytes wait for the write.
    block.bytes.shrink_to_fit();
    deflateEnd(&stream);
    block.crc = crc32(crc32(0L, Z_NULL, 0), data + begin, static_cast<uInt>(length));
  }

  /** The whole of a file, mapped for reading. */
  class MappedFile
  {
  public:
    explicit MappedFile(const std::string &path)
    {
      const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
      if (descriptor < 0)
        vornThrow() << "Cannot read \"" << path << "\": " << std::strerror(errno);
      struct stat status;
      if (fstat(descriptor, &status) != 0)
      {
        const int error = errno;
        close(descriptor);
        vornThrow() << "Cannot read \"" << path << "\": " << std::strerror(error);
      }
      m_Size = static_cast<std::size_t>(status.st_size);
      if (m_Size > 0)
      {
        void *memory = mmap(nullptr, m_Size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, descriptor, 0);
        const int error = errno;
        close(descriptor);
        if (memory == MAP_FAILED)
          vornThrow() << "Cannot read \"" << path << "\": " << std::strerror(error);
        m_Data = static_cast<const unsigned char *>(memory);
      }
      else
        close(descriptor);
    }
    ~MappedFile()
    {
      if (m_Data)
        munmap(const_cast<unsigned char *>(m_Data), m_Size);
    }
    MappedFile(const MappedFile &) = delete;
    MappedFile &operator=(const MappedFile &) = delete;

    const unsigned char *Data() const { return m_Data; }
    std::size_t Size() const { return m_Size; }

  private:
    const unsigned char *m_Data = nullptr;
    std::size_t m_Size = 0;
  };

  void PutLittleEndian32(std::vector<unsigned char> &out, std::uint32_t value)
  {
    for (int i = 0; i < 4; ++i)
      out.push_back(static_cast<unsigned char>(value >> (8 * i)));
  }
} // namespace

namespace
{
  /** Writes `prefix` as it is, then the gzip member of data[0, size) into
   *  `target`; a target that could not be written completely is removed. */
  void WriteGzipped(const std::string &prefix, const unsigned char *data, std::size_t size, const std::string &target)
  {
    const std::size_t blocks = std::max<std::size_t>(1, (size + BlockSize - 1) / BlockSize);
    std::vector<CompressedBlock> compressed(blocks);
    auto deflateOne = [&](itk::SizeValueType b) {
      const std::size_t begin = b * BlockSize;
      const std::size_t end = std::min(size, begin + BlockSize);
      DeflateBlock(data, begin, end, b + 1 == blocks, compressed[b]);
    };
    if (blocks == 1)
      deflateOne(0);
    else
      itk::MultiThreaderBase::New()->ParallelizeArray(0, blocks, deflateOne, nullptr);

    uLong crc = crc32(0L, Z_NULL, 0);
    for (std::size_t b = 0; b < blocks; ++b)
    {
      if (!compressed[b].error.empty())
        vornThrow() << "Cannot write \"" << target << "\": " << compressed[b].error;
      const std::size_t begin = b * BlockSize;
      const std::size_t length = std::min(size, begin + BlockSize) - begin;
      crc = crc32_combine(crc, compressed[b].crc, static_cast<z_off_t>(length));
    }

    // gzip member header: deflate, no name, no time, Unix.
    const unsigned char header[10] = {0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 0, 3};
    std::vector<unsigned char> trailer;
    PutLittleEndian32(trailer, static_cast<std::uint32_t>(crc));
    PutLittleEndian32(trailer, static_cast<std::uint32_t>(size & 0xffffffffu));

    std::FILE *file = std::fopen(target.c_str(), "wb");
    if (!file)
      vornThrow() << "Cannot write \"" << target << "\": " << std::strerror(errno);
    bool written = std::fwrite(prefix.data(), 1, prefix.size(), file) == prefix.size();
    written = written && std::fwrite(header, 1, sizeof(header), file) == sizeof(header);
    for (std::size_t b = 0; written && b < blocks; ++b)
      written =
        std::fwrite(compressed[b].bytes.data(), 1, compressed[b].bytes.size(), file) == compressed[b].bytes.size();
    written = written && std::fwrite(trailer.data(), 1, trailer.size(), file) == trailer.size();
    int error = written ? 0 : errno;
    if (std::fclose(file) != 0 && written)
    {
      written = false;
      error = errno;
    }
    if (!written)
    {
      std::remove(target.c_str());
      vornThrow() << "Cannot write \"" << target << "\": " << std::strerror(error ? error : EIO);
    }
  }
} // namespace

void vorn::GzipFile(const std::string &source, const std::string &target)
{
  MappedFile input(source);
  WriteGzipped(std::string(), input.Data(), input.Size(), target);
}

void vorn::GzipNrrdFile(const std::string &source, const std::string &target)
{
  MappedFile input(source);
  const char *text = reinterpret_cast<const char *>(input.Data());
  const std::size_t size = input.Size();
  // The header: "NRRD000<n>" and field lines up to the first empty line.
  const std::string_view all(text, size);
  const std::size_t end = all.find("\n\n");
  if (all.substr(0, 7) != "NRRD000" || end == std::string_view::npos)
    vornThrow() << "Cannot compress \"" << source << "\": it is no NRRD file with its data attached";
  std::string header(text, end + 1);
  const std::size_t encoding = header.find("\nencoding: raw\n");
  if (encoding == std::string::npos || header.find("\ndata file:") != std::string::npos ||
      header.find("\ndatafile:") != std::string::npos)
    vornThrow() << "Cannot compress \"" << source << "\": its data is not raw and attached";
  header.replace(encoding, 15, "\nencoding: gzip\n");
  header += '\n';
  WriteGzipped(header, input.Data() + end + 2, size - end - 2, target);
}

bool vorn::IsCompressedNiftiPath(const std::string &path)
{
  static const std::string suffix = ".nii.gz";
  if (path.size() < suffix.size())
    return false;
  return std::equal(suffix.begin(), suffix.end(), path.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                    [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

vorn::CompressionStep vorn::NiftiCompressionStep(const std::string &path)
{
  return IsCompressedNiftiPath(path) ? CompressionStep::WholeFile : CompressionStep::None;
}

vorn::CompressionStep vorn::NrrdCompressionStep(const std::string &path)
{
  const std::string extension = std::filesystem::path(path).extension().string();
  return extension == ".nhdr" || extension == ".NHDR" ? CompressionStep::None : CompressionStep::NrrdData;
}

void vorn::WriteBesideTargetCompressed(const std::string &path, CompressionStep step,
                                       const std::function<void(const std::string &)> &write)
{
  if (step == CompressionStep::WholeFile && (path.size() < 3 || path.compare(path.size() - 3, 3, ".gz") != 0))
    vornThrow() << "Cannot write \"" << path << "\" compressed: its name does not end in \".gz\"";
  WriteBesideTarget(path, [&](const std::string &stagedPath) {
    // A target that is no regular file (a pipe, a device) gets the stream
    // directly: compressed by the IO for WholeFile, plain for NrrdData
    // (whose callers turned the IO's compression off).
    if (step == CompressionStep::None || stagedPath == path)
    {
      write(stagedPath);
      return;
    }
    std::string plain;
    if (step == CompressionStep::WholeFile)
      plain = stagedPath.substr(0, stagedPath.size() - 3);
    else
    {
      const std::filesystem::path staged(stagedPath);
      plain = (staged.parent_path() / (staged.stem().string() + ".plain" + staged.extension().string())).string();
    }
    write(plain);
    if (step == CompressionStep::WholeFile)
      GzipFile(plain, stagedPath);
    else
      GzipNrrdFile(plain, stagedPath);
    std::remove(plain.c_str());
  });
}
